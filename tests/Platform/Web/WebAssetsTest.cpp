/*
 * Checks which file, if any, WebAssets returns for a URL or a relative path, and the content type
 * and status that go with it. The routing tests share a folder in which some names are packed,
 * some loose and one is packed but unreadable, so each body shows where it came from. An absent
 * optional means not served, while a present but empty one is a real, empty file.
 */
#include "Platform/Web/WebAssets.h"

#include "WebAssetFixture.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using testing::WebFolderFixture;

class WebAssetsRouting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.addPlain(QStringLiteral("index.html"), "<p>packed index</p>");
        m_folder.addCompressed(QStringLiteral("js/app.js"), QByteArray("app();").repeated(50));
        m_folder.addPlain(QStringLiteral("empty.css"), QByteArray());
        // Named in the index but unreadable: the loose file of the same name must not stand in.
        m_folder.addEntry(QStringLiteral("loose.js"), "x", 1, false, 0, 1'000'000);
        // Not named in the index, so the loose file may answer, unlike loose.js above, whose index
        // entry claims a million bytes that the data file does not hold.
        m_folder.write(QStringLiteral("drawio/only-loose.js"), "window.onlyLoose = 1;");
        m_folder.writePack();
        // Built after writePack(), so that it finds the index and data on disk.
        m_assets = std::make_unique<WebAssets>(m_folder.path());
    }

    WebFolderFixture m_folder;
    std::unique_ptr<WebAssets> m_assets;
};

TEST_F(WebAssetsRouting, AnswersEachHostFromItsOwnPlaces)
{
    ASSERT_TRUE(m_assets->hasPack());
    struct Case
    {
        const char* url;
        // Keeps the empty stylesheet, a present body of no bytes, apart from a refusal, which is
        // nullopt.
        std::optional<QByteArray> body;
    };
    // The same 300 bytes that SetUp() compressed, 6 characters 50 times, so a match means they
    // were inflated in full.
    const QByteArray app = QByteArray("app();").repeated(50);
    // The app host looks in the pack and then among the loose draw.io files, with index.html for
    // an empty path. The preview host reaches the same files under drawio/, and otherwise only the
    // render page's own. secret.txt and drawio.index.json exist but are refused. Dot segments are
    // refused even when they lead back to a servable file, as in katex/fonts/../katex.min.css, and
    // so are their percent-encoded forms.
    const Case cases[] = {
        { "wendroft-drawio://app", QByteArray("<p>packed index</p>") },
        { "wendroft-drawio://app/", QByteArray("<p>packed index</p>") },
        { "wendroft-drawio://app/js/app.js", app },
        { "wendroft-drawio://app/empty.css", QByteArray() },
        { "wendroft-drawio://app/only-loose.js", QByteArray("window.onlyLoose = 1;") },
        { "wendroft-drawio://app/loose.js", std::nullopt },
        { "wendroft-drawio://app/missing.js", std::nullopt },
        { "wendroft-drawio://app/../secret.txt", std::nullopt },
        { "wendroft-drawio://app/%2E%2E/secret.txt", std::nullopt },
        { "wendroft-drawio://preview/drawio/js/app.js", app },
        { "wendroft-drawio://preview/drawio/only-loose.js", QByteArray("window.onlyLoose = 1;") },
        { "wendroft-drawio://preview/render.html", QByteArray("<p>render</p>") },
        { "wendroft-drawio://preview/mermaid.min.js", QByteArray("window.mermaidLoaded = 1;") },
        { "wendroft-drawio://preview/katex/katex.min.css", QByteArray(".katex{}") },
        { "wendroft-drawio://preview/katex/fonts/../katex.min.css", std::nullopt },
        { "wendroft-drawio://preview/katex/../secret.txt", std::nullopt },
        { "wendroft-drawio://preview/katex/%2E%2E/secret.txt", std::nullopt },
        { "wendroft-drawio://preview/katex/", std::nullopt },
        { "wendroft-drawio://preview/secret.txt", std::nullopt },
        { "wendroft-drawio://preview/drawio.index.json", std::nullopt },
        { "wendroft-drawio://preview/", std::nullopt },
        { "wendroft-drawio://other/render.html", std::nullopt },
        { "wendroft-drawio:render.html", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(m_assets->body(QUrl(QString::fromUtf8(c.url))), c.body);
    }
}

TEST_F(WebAssetsRouting, UnreadablePackFallsBackToLooseFiles)
{
    // Overwrites the good index that SetUp() wrote. A new WebAssets is built below because
    // m_assets was made while that index was still valid.
    m_folder.write(QStringLiteral("drawio.index.json"), "not json");
    m_folder.write(QStringLiteral("drawio/js/app.js"), "loose app");
    const WebAssets assets(m_folder.path());
    EXPECT_FALSE(assets.hasPack());
    EXPECT_EQ(assets.asset(QStringLiteral("js/app.js")), QByteArray("loose app"));
    // The packed index.html has different text, so this shows that the whole pack is passed over,
    // not just one entry.
    EXPECT_EQ(assets.asset(QStringLiteral("index.html")), QByteArray("<p>loose index</p>"));
}

TEST(WebAssets, NoFolderServesNothing)
{
    // Braces are needed: with parentheses this line would declare a function instead of an object.
    const WebAssets assets { QString() };
    EXPECT_FALSE(assets.hasFolder());
    EXPECT_EQ(
        assets.body(QUrl(QStringLiteral("wendroft-drawio://preview/render.html"))), std::nullopt);
    EXPECT_EQ(assets.asset(QStringLiteral("index.html")), std::nullopt);
}

TEST(WebAssets, ReadStaysInsideItsFolder)
{
    WebFolderFixture folder;
    // The root is the drawio folder, one level below secret.txt, so the ../ path names a file that
    // exists but lies outside.
    const QString root = folder.path() + QStringLiteral("/drawio");
    EXPECT_EQ(WebAssets::read(QStringLiteral("loose.js"), root), QByteArray("window.loose = 1;"));
    // There is no folder x; the dot segments cancel out and the path still ends inside the root,
    // so it is read.
    EXPECT_EQ(
        WebAssets::read(QStringLiteral("./x/../loose.js"), root), QByteArray("window.loose = 1;"));
    EXPECT_EQ(WebAssets::read(QStringLiteral("../secret.txt"), root), std::nullopt);
    EXPECT_EQ(WebAssets::read(QStringLiteral("../drawio-other/x"), root), std::nullopt);
    EXPECT_EQ(WebAssets::read(QStringLiteral(""), root), std::nullopt);
    EXPECT_EQ(WebAssets::read(QStringLiteral("missing.js"), root), std::nullopt);
}

TEST(WebAssets, ContentTypeFollowsTheExtension)
{
    struct Case
    {
        const char* path;
        const char* type;
    };
    // Letter case does not matter, and only the last extension counts, so app.min.js is a script.
    // A path without an extension counts as HTML, an unknown extension as plain bytes. Text types
    // name a charset; images, fonts and wasm do not.
    const Case cases[] = {
        { "/index.html", "text/html; charset=utf-8" },
        { "/page.HTM", "text/html; charset=utf-8" },
        { "/LICENSE", "text/html; charset=utf-8" },
        { "/", "text/html; charset=utf-8" },
        { "/js/app.min.js", "application/javascript; charset=utf-8" },
        { "/a.css", "text/css; charset=utf-8" },
        { "/a.json", "application/json; charset=utf-8" },
        { "/a.xml", "text/xml; charset=utf-8" },
        { "/a.txt", "text/plain; charset=utf-8" },
        { "/a.svg", "image/svg+xml" },
        { "/a.PNG", "image/png" },
        { "/a.gif", "image/gif" },
        { "/a.jpg", "image/jpeg" },
        { "/a.jpeg", "image/jpeg" },
        { "/favicon.ico", "image/x-icon" },
        { "/f.ttf", "font/ttf" },
        { "/f.woff", "font/woff" },
        { "/f.woff2", "font/woff2" },
        { "/m.wasm", "application/wasm" },
        { "/archive.zip", "application/octet-stream" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QUrl url(QStringLiteral("wendroft-drawio://app"));
        url.setPath(QString::fromUtf8(c.path));
        EXPECT_EQ(WebAssets::mimeType(url), QByteArray(c.type));
    }
}

TEST(WebAssets, ResponsesCarryTheContentTypeWithOrWithoutBody)
{
    const QUrl script(QStringLiteral("wendroft-drawio://app/js/a.js"));
    // The type comes from the URL alone, so a 404 carries it as well.
    const AssetResponse missing = WebAssets::response(script, std::nullopt);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.contentType, QByteArray("application/javascript; charset=utf-8"));

    // An empty body is still a body: only nullopt leads to 404.
    const AssetResponse empty = WebAssets::response(script, QByteArray());
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body.isEmpty());
}

} // namespace
} // namespace wendroft
