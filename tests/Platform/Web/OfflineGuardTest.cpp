/*
 * Checks that pages of a guarded profile cannot reach the network or local files, while the
 * program's own, data and blob content still loads. The first tests cover how the shared rules are
 * handed out and which schemes pass. The rest load a probe page that tries eleven requests and
 * writes each outcome to window.results, while a loopback TCP server counts the connections that
 * arrive. An unguarded profile serves as the control: it shows that the server does see the probe,
 * which gives the later count of zero its meaning.
 */
#include "Platform/Web/OfflineGuard.h"

#include "Support/Drain.h"
#include "WebWaits.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include <gtest/gtest.h>

#include <memory>

namespace wendroft {
namespace {

// Runs first in its process (ctest starts each test alone): the list does not exist yet.
TEST(OfflineGuard, CallsDuringTheFirstAttemptShareOneListInCallOrder)
{
    // Each callback adds its own number, so the vector shows the order of the answers as well as
    // the rules handed out.
    std::vector<std::pair<int, OfflineRules*>> answers;
    OfflineGuard::list([&](OfflineRules* rules) { answers.emplace_back(1, rules); });
    OfflineGuard::list([&](OfflineRules* rules) { answers.emplace_back(2, rules); });
    EXPECT_TRUE(answers.empty()); // answered from the event loop, not during the call

    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, testing::kWebWaitMs));
    EXPECT_EQ(answers[0].first, 1);
    EXPECT_EQ(answers[1].first, 2);
    ASSERT_NE(answers[0].second, nullptr);
    EXPECT_EQ(answers[1].second, answers[0].second);

    // Once the first attempt has ended, the callback runs inside the call, so later can be checked
    // with no wait.
    OfflineRules* later = nullptr;
    OfflineGuard::list([&](OfflineRules* rules) { later = rules; });
    EXPECT_EQ(later, answers[0].second); // answered before list() returned
}

TEST(OfflineRules, AllowsOnlyOwnDataBlobAndAboutSchemes)
{
    struct Case
    {
        const char* url;
        bool allowed;
    };
    // The less obvious rows: QUrl lower-cases the scheme, so the upper-case URL is allowed; the
    // longer scheme that merely begins with the own one is refused, so a prefix match would not
    // do; the last URL has no scheme at all and is refused too.
    const Case cases[] = {
        { "wendroft-drawio://preview/render.html", true },
        { "WENDROFT-DRAWIO://app/index.html", true },
        { "data:image/png;base64,AAAA", true },
        { "blob:wendroft-drawio://preview/5f0e", true },
        { "about:blank", true },
        { "http://127.0.0.1/", false },
        { "https://example.org/x.js", false },
        { "ws://127.0.0.1:80/", false },
        { "wss://example.org/", false },
        { "file:///etc/passwd", false },
        { "ftp://example.org/", false },
        { "qrc:/i18n/en.json", false },
        { "chrome://gpu", false },
        { "filesystem:http://x/y", false },
        { "wendroft-drawio-evil://x/", false },
        { "//127.0.0.1/", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(OfflineRules::allows(QUrl(QString::fromUtf8(c.url))), c.allowed);
    }
}

// One page per profile; a page must go before its profile.
struct Browser
{
    // Declared before page, so it is set up first and, without the destructor's help, would also
    // be destroyed last. The Browser owns the profile passed to its constructor.
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<QWebEnginePage> page;

    explicit Browser(QWebEngineProfile* p)
        : profile(p)
        , page(std::make_unique<QWebEnginePage>(p))
    { }
    ~Browser() { page.reset(); }

    // The answer may come after a time-out, so it lands in storage of its own.
    QVariant evaluate(const QString& script)
    {
        auto answer = std::make_shared<std::optional<QVariant>>();
        page->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
        // A time-out gives an invalid QVariant, which callers read as 0 through toInt() or as an
        // empty map through toMap().
        return QTest::qWaitFor([&] { return answer->has_value(); }, testing::kWebWaitMs)
            ? **answer
            : QVariant();
    }
};

// Tries every way out that a rendered document could take, and reports how each ended.
QString probePage(quint16 port, const QUrl& localFile)
{
    // Host and port fill %1 and the file URL fills %2. Both go into one arg() call, which replaces
    // them in a single pass, so a percent sign within the file URL is not taken for a placeholder.
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    return QStringLiteral(R"(<!DOCTYPE html><html><head></head><body><script>
window.results = {};
function done(name, outcome) { window.results[name] = outcome; }
function image(name, url) {
  const i = new Image();
  i.onload = () => done(name, 'loaded'); i.onerror = () => done(name, 'error'); i.src = url;
}
function script(name, url) {
  const s = document.createElement('script');
  s.onload = () => done(name, 'loaded'); s.onerror = () => done(name, 'error'); s.src = url;
  document.head.appendChild(s);
}
function xhr(name, url) {
  const r = new XMLHttpRequest();
  r.onload = () => done(name, 'loaded'); r.onerror = () => done(name, 'error');
  try { r.open('GET', url); r.send(); } catch (e) { done(name, 'error'); }
}
function socket(name, url) {
  try {
    const w = new WebSocket(url);
    w.onopen = () => done(name, 'loaded'); w.onerror = () => done(name, 'error');
  } catch (e) { done(name, 'error'); }
}
image('httpImage', 'http://%1/a.png');
script('httpsScript', 'https://%1/b.js');
xhr('httpXhr', 'http://%1/c');
fetch('http://%1/d').then(() => done('httpFetch', 'loaded'), () => done('httpFetch', 'error'));
socket('ws', 'ws://%1/e');
socket('wss', 'wss://%1/f');
image('fileImage', '%2');
xhr('fileXhr', '%2');
image('ownImage', 'wendroft-drawio://preview/pixel.svg');
image('dataImage', 'data:image/svg+xml,' + encodeURIComponent(
  '<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"/>'));
script('blobScript', URL.createObjectURL(new Blob(['window.blobRan = 1;'], {type: 'text/javascript'})));
</script></body></html>)")
        .arg(address, localFile.toString());
}

// The number of names the probe page reports: eight that must fail and three that must load.
// runProbe() waits for exactly this count, so a probe added to the page without raising it here
// makes the wait run out.
constexpr int kProbes = 11;

// Serves the probe page and one image under the program's own scheme.
class ProbeServer : public QWebEngineUrlSchemeHandler
{
public:
    // Set in SetUp() once the server listens, because the text contains its port.
    QByteArray page;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // The job is the buffer's parent, so the data lives as long as the reply needs it and is
        // freed with the job.
        auto* body = new QBuffer(job);
        // Every other path gets the image, which is how the page's pixel.svg request is answered.
        if (job->requestUrl().path() == QLatin1String("/probe.html")) {
            body->setData(page);
            job->reply("text/html", body);
        } else {
            body->setData(R"(<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"/>)");
            job->reply("image/svg+xml", body);
        }
    }
};

class OfflinePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_localFile = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("local.png")));
        // A real image that can be read, so that an error from the file probes cannot be put down
        // to a missing or broken file.
        QImage pixel(1, 1, QImage::Format_ARGB32);
        pixel.fill(Qt::red);
        ASSERT_TRUE(pixel.save(m_localFile.toLocalFile()));
        // With no port given the system picks a free one, so tests running side by side do not
        // collide.
        ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] { ++m_connections; });
        m_probe.page = probePage(m_server.serverPort(), m_localFile).toUtf8();
    }

    QVariantMap runProbe(Browser& browser, const QUrl& origin)
    {
        // The handler must be on the profile before the load. The data page needs it as well,
        // since its ownImage probe asks for the own scheme.
        browser.profile->installUrlSchemeHandler(
            QByteArray(OfflineRules::kOwnScheme.data()), &m_probe);
        // setHtml() turns the text into a data URL, which gives the page that origin; only the
        // scheme of the passed URL matters here.
        if (origin.scheme() == QLatin1String("data"))
            browser.page->setHtml(QString::fromUtf8(m_probe.page));
        else
            browser.page->load(origin);
        // Before the page's script has run there is no results object, and the count is then 0
        // instead of a script error.
        const QString count
            = QStringLiteral("window.results ? Object.keys(window.results).length : 0");
        // On a time-out the map comes back empty, so the caller's size check fails before any
        // single outcome is looked at.
        if (!QTest::qWaitFor(
                [&] { return browser.evaluate(count).toInt() == kProbes; }, testing::kWebWaitMs))
            return {};
        return browser.evaluate(QStringLiteral("window.results")).toMap();
    }

    QTemporaryDir m_dir;
    QUrl m_localFile;
    QTcpServer m_server;
    ProbeServer m_probe;
    int m_connections = 0;
};

TEST_F(OfflinePage, UnguardedProfileReachesTheLoopbackServer)
{
    // Shows that the probe would be seen by the server if nothing stopped it.
    Browser browser(new QWebEngineProfile);
    // No rules and no scheme handler are installed here; one connection from any of the probes is
    // enough.
    browser.page->setHtml(QString::fromUtf8(m_probe.page));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_connections > 0; }, testing::kWebWaitMs));
}

TEST_F(OfflinePage, GuardedProfileLetsNoRequestOut)
{
    // Declared outside the loop, so the rules outlive each profile made from them.
    OfflineRules rules;
    QSet<QString> blockedSchemes;
    QObject::connect(&rules, &OfflineRules::requestBlocked,
        [&](const QUrl& url) { blockedSchemes.insert(url.scheme()); });
    // The probe runs once from the own scheme and once from a data page, as the origin can change
    // what the engine lets a page ask for.
    const QUrl origins[] = { QUrl(QStringLiteral("wendroft-drawio://preview/probe.html")),
        QUrl(QStringLiteral("data:text/html")) };
    for (const QUrl& origin : origins) {
        SCOPED_TRACE(origin.scheme().toStdString());
        bool navigated = false; // outlives the page, which may still report while it goes
        Browser browser(rules.makeProfile(nullptr));
        ASSERT_TRUE(browser.profile->isOffTheRecord());
        const QVariantMap results = runProbe(browser, origin);
        // Stops here if the probe timed out, since an empty map would fail each name below without
        // saying why.
        ASSERT_EQ(results.size(), kProbes);
        for (const char* name : { "httpImage", "httpsScript", "httpXhr", "httpFetch", "ws", "wss",
                 "fileImage", "fileXhr" }) {
            SCOPED_TRACE(name);
            EXPECT_EQ(results.value(QString::fromUtf8(name)).toString(), QStringLiteral("error"));
        }
        for (const char* name : { "ownImage", "dataImage", "blobScript" }) {
            SCOPED_TRACE(name);
            EXPECT_EQ(results.value(QString::fromUtf8(name)).toString(), QStringLiteral("loaded"));
        }

        // A top-level navigation is a request like any other.
        QObject::connect(
            browser.page.get(), &QWebEnginePage::loadFinished, [&] { navigated = true; });
        // The slot was connected only after the probe, so the first load cannot set the flag. It
        // ignores the success argument: a blocked navigation finishes too, and only its end is
        // awaited.
        browser.page->load(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())));
        ASSERT_TRUE(QTest::qWaitFor([&] { return navigated; }, testing::kWebWaitMs));
    }

    // The pages are gone and every probe has its answer: a connection that got out waits to be
    // taken from the server's backlog.
    m_server.waitForNewConnection(0);
    ASSERT_TRUE(test::flushPostedEvents());
    EXPECT_EQ(m_connections, 0);
    // Shows that the count of zero comes from requests the rules turned away, not from probes that
    // were not sent. The set gathers schemes over both origins.
    for (const char* scheme : { "http", "https", "ws", "wss", "file" })
        EXPECT_TRUE(blockedSchemes.contains(QString::fromUtf8(scheme))) << scheme;
}

} // namespace
} // namespace wendroft
