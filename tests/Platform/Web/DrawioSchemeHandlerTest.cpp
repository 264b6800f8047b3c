/*
 * Loads a page in the web engine under the program's own scheme and checks what its requests get
 * back. A web folder and pack go to disk first, then a profile made by OfflineRules gets the
 * scheme handler, then the page loads. The page notes each request's outcome in window.results,
 * which the test polls and compares by status, content type and length.
 */
#include "Platform/Web/DrawioSchemeHandler.h"

#include "Platform/Web/OfflineGuard.h"
#include "WebAssetFixture.h"
#include "WebWaits.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using testing::WebFolderFixture;

// The render page of the fixture: loads a script from the pack and asks for a few more files.
constexpr char kProbePage[] = R"(<!DOCTYPE html><html><head>
<script src="drawio/js/app.js"></script></head><body><script>
window.results = {};
function ask(name, url) {
  const r = new XMLHttpRequest();
  r.onload = () => { window.results[name] = r.status + ' ' + r.getResponseHeader('Content-Type')
                     + ' ' + r.responseText.length; };
  r.onerror = () => { window.results[name] = 'error'; };
  r.open('GET', url); r.send();
}
ask('appIndex', 'wendroft-drawio://app/');
ask('empty', 'wendroft-drawio://app/empty.css');
ask('katex', 'katex/katex.min.css');
ask('escape', 'katex/%2E%2E/secret.txt');
ask('secret', 'secret.txt');
ask('missing', 'drawio/missing.js');
</script></body></html>)";

TEST(DrawioSchemeHandler, ServesThePageItsScriptsAndNothingElse)
{
    WebFolderFixture folder;
    folder.write(QStringLiteral("render.html"), kProbePage);
    // Each repeated line adds one to appRan, so the counter reaches 40 only if the whole script
    // was inflated and run.
    const QByteArray app = QByteArray("window.appRan = (window.appRan || 0) + 1;\n").repeated(40);
    folder.addCompressed(QStringLiteral("js/app.js"), app);
    folder.addPlain(QStringLiteral("index.html"), "<p>packed index</p>");
    folder.addPlain(QStringLiteral("empty.css"), QByteArray());
    folder.writePack();

    OfflineRules rules;
    int blocked = 0;
    QObject::connect(&rules, &OfflineRules::requestBlocked, [&] { ++blocked; });
    std::unique_ptr<QWebEngineProfile> profile(rules.makeProfile(nullptr));
    DrawioSchemeHandler handler(std::make_shared<WebAssets>(folder.path()));
    profile->installUrlSchemeHandler(QByteArray(DrawioSchemeHandler::kScheme.data()), &handler);
    auto page = std::make_unique<QWebEnginePage>(profile.get());

    bool loaded = false;
    QObject::connect(page.get(), &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    page->load(WebAssets::previewURL());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, testing::kWebWaitMs));

    QVariantMap results;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The answer comes later, from the event loop, so one poll can return on the map that
            // an earlier poll's answer filled in.
            page->runJavaScript(
                QStringLiteral("[window.appRan, window.results]"), [&](const QVariant& v) {
                    const QVariantList list = v.toList();
                    if (list.size() == 2 && list[0].toInt() == 40)
                        results = list[1].toMap();
                });
            return results.size() == 6;
        },
        testing::kWebWaitMs));
    // The 19 characters are 3 for the opening tag, 12 for the text and 4 for the closing tag. The
    // loose index.html would give 18, so the pack answered.
    EXPECT_EQ(results.value(QStringLiteral("appIndex")).toString(),
        QStringLiteral("200 text/html; charset=utf-8 19"));
    EXPECT_EQ(results.value(QStringLiteral("empty")).toString(),
        QStringLiteral("200 text/css; charset=utf-8 0"));
    EXPECT_EQ(results.value(QStringLiteral("katex")).toString(),
        QStringLiteral("200 text/css; charset=utf-8 8"));
    // secret.txt does exist in the folder, so its two errors are refusals; missing.js is in
    // neither the pack nor the folder.
    for (const char* name : { "escape", "secret", "missing" })
        EXPECT_EQ(results.value(QString::fromUtf8(name)).toString(), QStringLiteral("error"))
            << name;
    // The rules reported no block, so the errors above came from the handler's side.
    EXPECT_EQ(blocked, 0);
    // The page goes while loaded and results still exist: its callbacks refer to both, and both
    // were declared after it.
    page.reset();
}

} // namespace
} // namespace wendroft
