#include "Support/NativePath.h"

#include <gtest/gtest.h>

namespace wendroft {

using namespace Qt::StringLiterals;
namespace {

// Names as they may lie on a Linux disk: each comes back from its string as the same bytes, and
// the text shown for it marks every byte that is not UTF-8.
TEST(NativePath, EveryNameComesBackAsItsOwnBytesAndShowsItsStrayBytes)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString shown;
    };
    const QString mark(QChar(0xFFFD));
    const Case cases[] = {
        { "ascii", "/docs/notes.md", u"/docs/notes.md"_s },
        { "utf8", "/docs/caf\xc3\xa9 \xe4\xb8\xad.md", u"/docs/café 中.md"_s },
        { "emoji", "/docs/\xf0\x9f\x98\x80.md", u"/docs/😀.md"_s },
        { "latin1", "/docs/caf\xe9.md", u"/docs/caf"_s + mark + u".md"_s },
        { "latin1 folder", "/d\xfc/a.md", u"/d"_s + mark + u"/a.md"_s },
        { "utf8 then stray", "/\xc3\xa9\xe9.md", u"/é"_s + mark + u".md"_s },
        { "cut sequence", "/a\xc3", u"/a"_s + mark },
        { "overlong slash", "/a\xc0\xaf", u"/a"_s + mark + mark },
        { "encoded surrogate", "/\xed\xb3\xa9", u"/"_s + mark + mark + mark },
        { "past U+10FFFF", "/\xf4\x90\x80\x80", u"/"_s + mark + mark + mark + mark },
        { "the replacement character itself", "/\xef\xbf\xbd.md", u"/"_s + mark + u".md"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = NativePath::decode(c.bytes);
        EXPECT_EQ(NativePath::encode(path), c.bytes);
        EXPECT_EQ(NativePath::shown(path), c.shown);
        EXPECT_EQ(NativePath::fromUrl(NativePath::url(path)), path);
        // A file URL as another program writes it, the bytes percent-encoded.
        const QUrl written = QUrl::fromEncoded("file://" + c.bytes.toPercentEncoding("/"));
        EXPECT_EQ(NativePath::fromUrl(written), path);
    }
    // Two names that differ only in a stray byte stay two paths.
    EXPECT_NE(NativePath::decode("/caf\xe9.md"), NativePath::decode("/caf\xe8.md"));
    EXPECT_NE(NativePath::decode("/caf\xe9.md"), NativePath::decode("/caf\xef\xbf\xbd.md"));
    EXPECT_EQ(NativePath::fromUrl(QUrl(u"https://example.com/a.md"_s)), QString());
}

} // namespace
} // namespace wendroft
