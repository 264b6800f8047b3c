#include "Document/Utf8StreamDecoder.h"
#include "Document/MarkdownFile.h"
#include "Document/TextCodec.h"

#include "DocumentTestSupport.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using testing::writeBytes;

struct Case
{
    const char* name;
    QByteArray bytes;
    bool streams; // read as it comes in, else left to the whole-bytes decoding
};

// The chunks cut through marks, multi-byte characters and CR LF pairs.
const Case kCases[] = {
    { "empty", QByteArray(), true },
    { "plain", QByteArray("# Title\n\nSome text.\n"), true },
    { "multibyte", QByteArray("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\x97\xA5\n"), true },
    { "utf8 mark", QByteArray("\xEF\xBB\xBF# Title\n"), true },
    { "only a mark", QByteArray("\xEF\xBB\xBF"), true },
    { "crlf", QByteArray("one\r\ntwo\r\nthree\r\n"), true },
    { "mixed endings", QByteArray("one\r\ntwo\nthree\rfour\r\n"), true },
    { "latin1", QByteArray("caf\xE9 cr\xE8me\n"), false },
    { "cut character at the end", QByteArray("ab\xE2\x82"), false },
    { "half a mark", QByteArray("\xEF\xBB"), false },
    { "utf16 mark", QByteArray("\xFF\xFE#\0 \0T\0\n\0", 10), false },
    { "utf16 without mark", QByteArray("#\0 \0T\0i\0t\0l\0e\0\n\0", 16), false },
    { "nul in utf8", QByteArray("a\0b\n", 4), false },
};

// Whatever the chunk size, the decoder gives TextCodec::decode's reading of a file it streams,
// and gives up on the others.
TEST(Utf8StreamDecoderTest, ReadsLikeTheWholeBytesDecodingInAnyChunks)
{
    for (const Case& c : kCases) {
        for (const qsizetype chunk : { 1, 2, 3, 5, 64 }) {
            SCOPED_TRACE(::testing::Message() << c.name << ", chunks of " << chunk);
            Utf8StreamDecoder decoder(c.bytes.size());
            for (qsizetype at = 0; at < c.bytes.size(); at += chunk)
                decoder.add(
                    QByteArrayView(c.bytes).sliced(at, std::min(chunk, c.bytes.size() - at)));
            const std::optional<DecodedText> streamed = decoder.finish();
            ASSERT_EQ(streamed.has_value(), c.streams);
            if (streamed) {
                EXPECT_EQ(*streamed, TextCodec::decode(c.bytes));
            }
        }
    }
}

// Reading a file gives the same version (digest, stamp, text and format) whether its bytes were
// decoded as they came in or whole; a file larger than a chunk streams too.
TEST(Utf8StreamDecoderTest, FileReadsKeepTheirVersion)
{
    QTemporaryDir folder;
    QByteArray large;
    while (large.size() < 3 * (1 << 20))
        large += "A line of text with an \xC3\xA9 and an \xE2\x82\xAC in it.\r\n";
    std::vector<std::pair<QString, QByteArray>> files { { "large", large } };
    for (const Case& c : kCases)
        files.emplace_back(QString::fromLatin1(c.name), c.bytes);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder.filePath(name + QStringLiteral(".md"));
        writeBytes(path, bytes);
        const auto read = MarkdownFile::read(path);
        const auto contents = MarkdownFile::readContents(path);
        ASSERT_TRUE(contents && *contents);
        const MarkdownFile::Version whole = MarkdownFile::version(**contents);
        if (!whole.decoded) {
            EXPECT_FALSE(read.has_value());
            continue;
        }
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ((*read)->version(), whole);
        EXPECT_EQ((*read)->version()->digest,
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
        EXPECT_EQ((*read)->source(), whole.decoded);
    }
}

} // namespace
} // namespace wendroft
