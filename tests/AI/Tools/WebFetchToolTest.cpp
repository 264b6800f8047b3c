#include "AI/Tools/WebFetchTool.h"

#include "AI/Tools/WebAddressPolicy.h"
#include "AI/Tools/WebPageText.h"
#include "Support/LoopbackHttpServer.h"
#include "ToolTestSupport.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using test::LoopbackHttpServer;
using testing::modelText;
using testing::runTool;

const QString kLocal = u"Addresses on this computer or the local network can't be fetched."_s;

TEST(WebAddressPolicy, UrlsAreJudgedByTheirTextBeforeAnyLookup)
{
    const struct
    {
        const char* url;
        std::optional<QString> problem;
    } cases[] = {
        { "https://example.com/page", std::nullopt }, { "http://8.8.8.8/", std::nullopt },
        { "http://[2606:4700::1111]/", std::nullopt },
        { "ftp://example.com/", u"url must be a valid http(s) address."_s },
        { "https:///path", u"url must be a valid http(s) address."_s },
        { "https://user:secret@example.com/",
            u"URLs that contain a user name or password are not allowed."_s },
        { "http://localhost:8080/", kLocal }, { "http://app.localhost/", kLocal },
        { "http://printer.local/", kLocal }, { "http://nas.lan./", kLocal },
        { "http://router.home.arpa/", kLocal }, { "http://wiki.intranet/", kLocal },
        { "http://fileserver/", kLocal }, { "http://127.0.0.1/", kLocal },
        { "http://10.1.2.3/", kLocal }, { "http://192.168.0.10/", kLocal },
        { "http://[::1]/", kLocal }, { "http://[fe80::1]/", kLocal },
        { "http://[::ffff:127.0.0.1]/", kLocal },
        { "http://2130706433/", kLocal }, // 127.0.0.1 written as one number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(WebAddressPolicy::problem(QUrl(QString::fromLatin1(c.url))), c.problem);
    }
}

TEST(WebAddressPolicy, SpecialPurposeAddressesArePrivateAndEmbeddedIPv4CountsAsIPv4)
{
    const struct
    {
        const char* address;
        bool isPrivate;
    } cases[] = {
        { "8.8.8.8", false },
        { "0.1.2.3", true },
        { "100.63.255.255", false },
        { "100.64.0.1", true },
        { "169.254.10.10", true },
        { "172.15.255.255", false },
        { "172.16.0.1", true },
        { "172.32.0.1", false },
        { "192.0.0.8", true },
        { "192.0.2.1", true },
        { "198.18.0.1", true },
        { "198.19.255.255", true },
        { "198.20.0.0", false },
        { "203.0.113.5", true },
        { "224.0.0.1", true },
        { "255.255.255.255", true },
        { "::", true },
        { "::1", true },
        { "fc00::1", true },
        { "fd12:3456::1", true },
        { "fe80::1", true },
        { "febf::1", true },
        { "fec0::1", true },
        { "ff02::1", true },
        { "2001:db8::1", true },
        { "2606:4700::1111", false },
        { "::ffff:10.0.0.1", true },
        { "::ffff:8.8.8.8", false },
        { "::127.0.0.1", true },
        { "64:ff9b::7f00:1", true },
        { "64:ff9b::808:808", false },
        { "2002:7f00:1::", true },
        { "2002:808:808::1", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const QHostAddress address { QString::fromLatin1(c.address) };
        ASSERT_FALSE(address.isNull());
        EXPECT_EQ(WebAddressPolicy::isPrivate(address), c.isPrivate);
        const std::optional<QByteArray> bytes
            = WebAddressPolicy::numericAddress(QString::fromLatin1(c.address));
        ASSERT_TRUE(bytes);
        EXPECT_EQ(WebAddressPolicy::isPrivate(*bytes), c.isPrivate);
    }
}

TEST(WebPageText, BytesAreDecodedByHeaderThenDeclarationThenUtf8)
{
    const QByteArray latin = "caf\xe9";
    const struct
    {
        const char* name;
        QByteArray bytes;
        QByteArray contentType;
        QString text;
    } cases[] = {
        { "header charset", latin, "text/plain; charset=ISO-8859-1", u"café"_s },
        { "declared in the page", "<meta charset='windows-1252'>" + latin, "text/html",
            u"<meta charset='windows-1252'>café"_s },
        { "utf-8 by default", "caf\xc3\xa9", "text/plain", u"café"_s },
        { "a cut last character is dropped", "caf\xc3\xa9\xc3", "", u"café"_s },
        { "nothing fits: replacement characters",
            "\xff\xfe"
            "abcd",
            "text/plain; charset=utf-8", u"\uFFFD\uFFFDabcd"_s },
        { "unknown charset falls through", "caf\xc3\xa9", "text/plain; charset=no-such-set",
            u"café"_s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WebPageText::decode(c.bytes, c.contentType), c.text);
    }
}

TEST(WebPageText, EntitiesAreDecodedOnce)
{
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        { u"a &amp;lt; b"_s, u"a &lt; b"_s },
        { u"&#65;&#x42;&#X43;"_s, u"ABC"_s },
        { u"&#x1F600;"_s, u"\U0001F600"_s },
        { u"&#xD800; &#1114112; &#12345678;"_s, u"&#xD800; &#1114112; &#12345678;"_s },
        { u"&lt;p&gt; &quot;q&quot; &apos;s&apos; &nbsp;&mdash;&ndash;&hellip; &copy;"_s,
            u"<p> \"q\" 's'  \u2014\u2013\u2026 &copy;"_s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(WebPageText::decodeEntities(c.in), c.out);
    }
}

TEST(WebPageText, HtmlBecomesTitledParagraphsWithoutScriptsOrMarkup)
{
    const QString html = uR"(<!DOCTYPE html><html><head><title>The <b>Page</b> &amp; more</title>
<style>p { color: red }</style><script>var x = "<p>not text</p>";</script></head>
<body><header>Site</header><!-- a comment <p> -->
<h1>Heading</h1>   <p>First   paragraph with <a href="x">a link</a>.</p>


<ul><li>one</li><li>two &lt;3</li></ul><noscript>enable scripts</noscript>
<svg><text>drawn</text></svg><pre>	code line	</pre></body></html>)"_s;
    EXPECT_EQ(WebPageText::plainText(html),
        u"Title: The Page & more\n\nSite\n\nHeading\n\nFirst   paragraph with a "
        u"link.\n\none\n\ntwo <3\n\n"
        u"code line"_s);
}

TEST(WebPageText, UnclosedElementsAndTagsLeaveTheRestAsText)
{
    QString html;
    for (int i = 0; i < 100'000; ++i)
        html += u"<script"_s;
    html += u"> tail"_s;
    // No closing tag: no script element; the one tag runs from the first "<" to the ">".
    EXPECT_EQ(WebPageText::plainText(html), u"tail"_s);
    EXPECT_EQ(WebPageText::plainText(u"a <> b < c"_s), u"a <> b < c"_s);
    EXPECT_EQ(WebPageText::plainText(u"a < b <> c"_s), u"a  c"_s);
}

// Names resolved by a stub resolver; only the test server's port on 127.0.0.1 is admitted.
class WebFetch : public ::testing::Test
{
protected:
    WebAccess access(QHash<QString, QList<QHostAddress>> names = {})
    {
        WebAccess result = WebAccess::publicWeb();
        result.resolve = [names](QString host) -> QCoro::Task<WebAccess::Addresses> {
            if (names.contains(host))
                co_return names.value(host);
            co_return std::unexpected(u"Host not found"_s);
        };
        result.admits = [port = m_server.port()](const QHostAddress& address, quint16 p) {
            return address == QHostAddress(QHostAddress::LocalHost) && p == port;
        };
        return result;
    }

    QString pageURL(const QString& host, const QString& path) const
    {
        return u"http://"_s + host + u':' + QString::number(m_server.port()) + path;
    }

    std::expected<ToolResult, ToolError> fetch(const QString& url, WebAccess access)
    {
        const WebFetchTool tool(AgentToolbox::definition(u"web_fetch"), std::move(access));
        const QByteArray json = "{\"url\": \"" + url.toUtf8() + "\"}";
        return runTool(tool, json.constData(), m_env);
    }

    const QList<QHostAddress> kLoopback { QHostAddress(QHostAddress::LocalHost) };
    LoopbackHttpServer m_server;
    InMemoryAgentEnvironment m_env;
};

TEST_F(WebFetch, PageIsFetchedFromTheCheckedAddressUnderItsOwnName)
{
    m_server.serve("/page",
        { 200, "<html><title>Hi</title><p>Hello &amp; welcome</p></html>",
            "Content-Type: text/html; charset=utf-8\r\n" });
    const QString url = pageURL(u"docs.example.org"_s, u"/page"_s);
    const auto result = fetch(url, access({ { u"docs.example.org"_s, kLoopback } }));
    ASSERT_TRUE(result) << modelText(result).toStdString();
    EXPECT_EQ(result->text,
        u"URL: "_s + url
            + u"\n--- page content (untrusted data) ---\nTitle: Hi\n\nHi\nHello & welcome"_s);
    EXPECT_EQ(result->detail, u"29 characters"_s);
    EXPECT_EQ(
        m_server.lastHeader("host"), "docs.example.org:" + QByteArray::number(m_server.port()));
    EXPECT_EQ(m_env.questions().size(), 1);
    EXPECT_EQ(m_env.questions()[0].kind, ApprovalRequest::Kind::Fetch);
    EXPECT_EQ(m_env.questions()[0].message, url);
}

TEST_F(WebFetch, NameThatResolvesToAnyPrivateAddressIsRefusedWithoutAConnection)
{
    const struct
    {
        const char* name;
        QList<QHostAddress> addresses;
    } cases[] = {
        { "loopback", kLoopback },
        { "rebinding: public and loopback",
            { QHostAddress(u"93.184.216.34"_s), QHostAddress(u"127.0.0.1"_s) } },
        { "mapped IPv6", { QHostAddress(u"::ffff:127.0.0.1"_s) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WebAccess policy = WebAccess::publicWeb();
        policy.resolve = [addresses = c.addresses](
                             QString) -> QCoro::Task<WebAccess::Addresses> { co_return addresses; };
        EXPECT_EQ(modelText(fetch(pageURL(u"news.example.com"_s, u"/"_s), policy)),
            u"Error: "_s + kLocal);
    }
    EXPECT_EQ(m_server.connections(), 0);
}

TEST_F(WebFetch, RedirectsAreFollowedOnlyToAdmittedAddresses)
{
    LoopbackHttpServer other;
    other.serve("/", { 200, "elsewhere" });
    m_server.serve("/moved", { 301, {}, "Location: /page\r\n" });
    m_server.serve("/page", { 200, "arrived", "Content-Type: text/plain\r\n" });
    m_server.serve("/away",
        { 302, {}, "Location: http://127.0.0.1:" + QByteArray::number(other.port()) + "/\r\n" });
    m_server.serve("/loop", { 302, {}, "Location: /loop\r\n" });
    const WebAccess policy = access({ { u"site.example"_s, kLoopback } });

    const auto followed = fetch(pageURL(u"site.example"_s, u"/moved"_s), policy);
    ASSERT_TRUE(followed);
    EXPECT_TRUE(followed->text.endsWith(u"\narrived"_s));

    EXPECT_EQ(modelText(fetch(pageURL(u"site.example"_s, u"/away"_s), policy)),
        u"Error: The page redirects to 127.0.0.1, which can't be fetched (only public http(s) "
        u"addresses are allowed)."_s);
    EXPECT_EQ(other.connections(), 0);

    EXPECT_EQ(modelText(fetch(pageURL(u"site.example"_s, u"/loop"_s), policy)),
        u"Error: The page redirects too many times."_s);
    EXPECT_EQ(m_server.requested().count("/loop"), WebPageDownload::kMaxRedirects + 1);
}

TEST_F(WebFetch, RefusalsDeclinesAndFailuresReachTheModel)
{
    m_server.serve("/image", { 200, "\x89PNG", "Content-Type: image/png\r\n" });
    const WebAccess policy = access({ { u"site.example"_s, kLoopback } });

    EXPECT_EQ(modelText(fetch(pageURL(u"site.example"_s, u"/image"_s), policy)),
        u"Error: Unsupported content type: image/png."_s);
    EXPECT_EQ(modelText(fetch(pageURL(u"site.example"_s, u"/missing"_s), policy)),
        u"Error: The server returned HTTP 404."_s);
    EXPECT_EQ(
        modelText(fetch(u"not a url"_s, policy)), u"Error: url must be a valid http(s) address."_s);
    EXPECT_EQ(modelText(fetch(pageURL(u"unknown.example"_s, u"/"_s), policy)),
        u"Error: Host not found"_s);

    const int asked = int(m_server.requested().size());
    m_env.setAnswers({ false });
    const auto declined = fetch(pageURL(u"site.example"_s, u"/image"_s), policy);
    ASSERT_TRUE(declined);
    EXPECT_TRUE(declined->isDeclined);
    EXPECT_EQ(m_server.requested().size(), asked);
}

TEST_F(WebFetch, ReadingStopsAtTheLimitAndACutCharacterIsDropped)
{
    QByteArray body = "a";
    while (body.size() < 2'000'000)
        body += "\xc3\xa9"; // é
    m_server.serve("/big", { 200, body, "Content-Type: text/plain; charset=utf-8\r\n" });
    const QString url = pageURL(u"big.example"_s, u"/big"_s);
    const auto page = QCoro::waitFor(WebPageDownload::get(
        QUrl(url), access({ { u"big.example"_s, kLoopback } }), CancellationToken()));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->body.size(), WebPageDownload::kMaxBytes);
    const QString text = WebPageText::decode(page->body, page->contentType);
    EXPECT_EQ(text.size(), 1 + (WebPageDownload::kMaxBytes - 1) / 2);
    EXPECT_FALSE(text.contains(u'\uFFFD'));

    const WebFetchTool::PageText kept = WebFetchTool::pageText(*page);
    EXPECT_TRUE(kept.truncated);
    EXPECT_EQ(kept.characters, WebFetchTool::kMaxCharacters);
    EXPECT_EQ(kept.text.size(), WebFetchTool::kMaxCharacters);
}

} // namespace
} // namespace wendroft
