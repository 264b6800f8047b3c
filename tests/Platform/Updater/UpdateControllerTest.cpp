/*
 * Runs the update controller against a loopback server that serves a signed feed and a release
 * archive. A test publishes a feed, builds a controller that claims version 0.1, and calls
 * check(), which starts one check, waits for it to end and returns which signals arrived. The
 * server's list of requested paths shows what was fetched and what was left alone. Settings and
 * downloads live in a temporary folder, so each test starts clean.
 */
#include "Platform/Updater/UpdateController.h"
#include "Platform/Updater/FeedSigner.h"
#include "Platform/Updater/SignedFeed.h"
#include "Support/Drain.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft::test {
namespace {

using Origin = UpdateController::Origin;

// What one check came to.
struct Outcome
{
    // Each field stays empty or false until its signal arrives, so a test can also tell that a
    // signal did not come.
    std::optional<UpdateOffer> found;
    bool upToDate = false;
    std::optional<UpdateError> failed;
    std::optional<QString> downloaded;
    std::optional<UpdateError> downloadFailed;
};

// A release publisher with its feed on a loopback server, and a program at version 0.1.
class UpdateControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // Automatic checking counts as on when nothing is stored, so it is switched off here and
        // each check is started by the test.
        m_defaults.setValue(Settings::kAutomaticallyChecks.key, false);
        m_server.serve("/wendroft-0.2.tar.gz", { 200, m_release });
    }

    UpdateController::Configuration configuration(bool byPackageManager = false) const
    {
        // Filled by position: feed address, public key, running version, package manager flag and
        // download folder.
        return { m_server.url(QStringLiteral("/feed.json")), m_signer.publicKey(),
            QStringLiteral("0.1"), byPackageManager, updates() };
    }

    QString updates() const { return m_folder.filePath(QStringLiteral("Updates")); }

    void publish(const QString& version)
    {
        // The download is the same archive whatever version is named; the version is read from the
        // feed and not from the archive's name.
        m_server.serve("/feed.json",
            { 200,
                m_signer.signedFeed(
                    version, m_server.url(QStringLiteral("/wendroft-0.2.tar.gz")), m_release) });
    }

    // Starts a check and waits until the controller could start another.
    static Outcome check(UpdateController& controller, Origin origin = Origin::User)
    {
        Outcome outcome;
        // Receiver for the connections below. They end when it is destroyed on return, before
        // outcome is, so a later check on the same controller cannot write into a dead local.
        QObject context;
        QObject::connect(&controller, &UpdateController::updateFound, &context,
            [&](const UpdateOffer& offer, Origin) { outcome.found = offer; });
        QObject::connect(&controller, &UpdateController::noUpdateFound, &context,
            [&](Origin) { outcome.upToDate = true; });
        QObject::connect(&controller, &UpdateController::checkFailed, &context,
            [&](const UpdateError& error, Origin) { outcome.failed = error; });
        // The download signals can be collected here too, because the controller does not accept a
        // new check until an automatic download has ended.
        QObject::connect(&controller, &UpdateController::downloaded, &context,
            [&](const UpdateOffer&, const QString& path) { outcome.downloaded = path; });
        QObject::connect(&controller, &UpdateController::downloadFailed, &context,
            [&](const UpdateError& error) { outcome.downloadFailed = error; });
        EXPECT_TRUE(controller.canCheck());
        controller.checkForUpdates(origin);
        // The check must be under way at once; otherwise the wait below would end immediately with
        // an empty outcome.
        EXPECT_FALSE(controller.canCheck());
        // Waiting runs the event loop, which the network replies need. After 20 seconds the
        // expectation fails and whatever has arrived is returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return controller.canCheck(); }, 20000));
        return outcome;
    }

    // Declared first because the settings path is built from it; it is also destroyed after the
    // members that follow.
    QTemporaryDir m_folder;
    UserDefaults m_defaults { m_folder.filePath(QStringLiteral("settings.ini")) };
    FeedSigner m_signer;
    LoopbackHttpServer m_server;
    // 16 bytes repeated 1000 times, so 16000 bytes.
    const QByteArray m_release = QByteArray("release archive\n").repeated(1000);
};

TEST_F(UpdateControllerTest, SignedFeedOffersOnlyANewerRelease)
{
    // Versions are compared by number against 0.1: "0.1.1" and a bare "1" are newer, "0.1.0" is
    // the same version, and "0.0.9" is older.
    const struct
    {
        const char* version;
        bool offered;
    } cases[] = { { "0.2", true }, { "0.1.1", true }, { "1", true }, { "0.1", false },
        { "0.1.0", false }, { "0.0.9", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        publish(QString::fromLatin1(c.version));
        UpdateController controller(configuration(), m_defaults);
        const Outcome outcome = check(controller);
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.found.has_value(), c.offered);
        // A release that is not newer is a normal result, reported as up to date and not as a
        // failure.
        EXPECT_EQ(outcome.upToDate, !c.offered);
        if (outcome.found) {
            EXPECT_EQ(outcome.found->version, QString::fromLatin1(c.version));
            EXPECT_EQ(outcome.found->size, m_release.size());
            EXPECT_EQ(
                outcome.found->download, m_server.url(QStringLiteral("/wendroft-0.2.tar.gz")));
        }
    }
}

TEST_F(UpdateControllerTest, FeedThatDoesNotVerifyIsRefused)
{
    const QUrl download = m_server.url(QStringLiteral("/wendroft-0.2.tar.gz"));
    const QByteArray release = FeedSigner::payload(QStringLiteral("0.2"), download, m_release);
    // Differs from the release only in its version, to be sent with the signature made for the
    // other payload.
    const QByteArray other = FeedSigner::payload(QStringLiteral("9.0"), download, m_release);
    const FeedSigner stranger;
    // Complete but for the digest. It is signed with the right key below, so it is refused for its
    // content and not for its signature.
    const QByteArray withoutDigest = R"({"version":"0.2","url":"http://127.0.0.1/x","size":3})";
    // The kinds separate two failures: a signature that is there but wrong, even by one missing
    // byte of 64, is BadSignature, while a feed without a needed field or without JSON is
    // MalformedFeed.
    const struct
    {
        const char* name;
        QByteArray feed;
        UpdateError::Kind kind;
    } cases[] = {
        { "signed by another key", FeedSigner::feed(release, stranger.sign(release)),
            UpdateError::Kind::BadSignature },
        { "payload changed after signing", FeedSigner::feed(other, m_signer.sign(release)),
            UpdateError::Kind::BadSignature },
        { "signature cut short", FeedSigner::feed(release, m_signer.sign(release).left(63)),
            UpdateError::Kind::BadSignature },
        { "no signature", QByteArray(R"({"payload":")") + release.toBase64() + "\"}",
            UpdateError::Kind::MalformedFeed },
        { "not JSON", "<html>update</html>", UpdateError::Kind::MalformedFeed },
        { "signed release without its digest",
            FeedSigner::feed(withoutDigest, m_signer.sign(withoutDigest)),
            UpdateError::Kind::MalformedFeed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.serve("/feed.json", { 200, c.feed });
        UpdateController controller(configuration(), m_defaults);
        const Outcome outcome = check(controller);
        EXPECT_FALSE(outcome.found);
        EXPECT_FALSE(outcome.upToDate);
        ASSERT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.failed->kind, c.kind) << toString(outcome.failed->kind).toStdString();
    }
    EXPECT_FALSE(m_server.requested().contains("/wendroft-0.2.tar.gz"));
}

TEST_F(UpdateControllerTest, UnreachableFeedReportsTheFailure)
{
    // Port 0 lets the system pick a free port. Closing the socket again leaves an address where a
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    // One address with no server behind it, and one where the server answers but has nothing at
    // that path. Both must count as Unreachable.
    const QUrl feeds[] = { QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port)),
        m_server.url(QStringLiteral("/missing.json")) };
    for (const QUrl& feed : feeds) {
        SCOPED_TRACE(feed.toString().toStdString());
        UpdateController::Configuration unreachable = configuration();
        unreachable.feed = feed;
        UpdateController controller(unreachable, m_defaults);
        const Outcome outcome = check(controller);
        ASSERT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.failed->kind, UpdateError::Kind::Unreachable);
        EXPECT_FALSE(outcome.failed->detail.isEmpty());
        EXPECT_FALSE(outcome.found);
    }
}

TEST_F(UpdateControllerTest, WithoutAFeedAndItsKeyNoCheckCanStart)
{
    // Each case leaves the controller without a usable feed and key. An Ed25519 key has 32 bytes,
    // so 31 are refused, and the ftp case has a good key so that only the scheme can be the
    // reason.
    const struct
    {
        const char* name;
        QUrl feed;
        QByteArray key;
    } cases[] = {
        { "nothing configured", QUrl(), QByteArray() },
        { "no key", m_server.url(QStringLiteral("/feed.json")), QByteArray() },
        { "key of the wrong length", m_server.url(QStringLiteral("/feed.json")),
            QByteArray(31, 'k') },
        { "not a web address", QUrl(QStringLiteral("ftp://127.0.0.1/feed.json")),
            m_signer.publicKey() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateController::Configuration configured = configuration();
        configured.feed = c.feed;
        configured.publicKey = c.key;
        UpdateController controller(configured, m_defaults);
        EXPECT_FALSE(controller.canCheck());
        // Called although canCheck() is false, to show that the call itself does nothing. Events
        // are flushed afterwards so that a check that had started could show itself.
        controller.checkForUpdates(Origin::User);
        ASSERT_TRUE(test::flushPostedEvents());
    }
    // Two of the cases name this server's own feed address, so a check started by them would
    // appear here.
    EXPECT_TRUE(m_server.requested().isEmpty());

    // The settings hold the feed and key; nothing is built in.
    EXPECT_TRUE(UpdateController::configuration(m_defaults).feed.isEmpty());
    m_defaults.setValue(
        Settings::kUpdateFeed.key, m_server.url(QStringLiteral("/feed.json")).toString());
    // A feed without a key is not used: the address stays empty until both are stored.
    EXPECT_TRUE(UpdateController::configuration(m_defaults).feed.isEmpty());
    // Stored as base64 text, since the raw key is bytes; it must come back decoded, as compared
    // below.
    m_defaults.setValue(
        Settings::kUpdatePublicKey.key, QString::fromLatin1(m_signer.publicKey().toBase64()));
    const UpdateController::Configuration stored = UpdateController::configuration(m_defaults);
    EXPECT_EQ(stored.feed, m_server.url(QStringLiteral("/feed.json")));
    EXPECT_EQ(stored.publicKey, m_signer.publicKey());
}

TEST_F(UpdateControllerTest, CanCheckIsFalseExactlyWhileACheckRuns)
{
    // The running version, so the check ends without an offer or a download.
    publish(QStringLiteral("0.1"));
    UpdateController controller(configuration(), m_defaults);
    QSignalSpy changes(&controller, &UpdateController::canCheckChanged);
    check(controller);
    // One change when the check starts and one when it ends, with no repeats between them.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).toBool(), false);
    EXPECT_EQ(changes.at(1).at(0).toBool(), true);
}

TEST_F(UpdateControllerTest, AutomaticDownloadKeepsOnlyAFileThatMatchesTheSignedDigest)
{
    publish(QStringLiteral("0.2"));
    UpdateController controller(configuration(), m_defaults);
    // With this on, an automatic check goes straight to the download, so it reports a downloaded
    // file and no found update.
    controller.setAutomaticallyDownloads(true);
    const Outcome verified = check(controller, Origin::Automatic);
    EXPECT_FALSE(verified.found);
    ASSERT_TRUE(verified.downloaded);
    EXPECT_EQ(
        *verified.downloaded, QDir(updates()).filePath(QStringLiteral("wendroft-0.2.tar.gz")));
    QFile file(*verified.downloaded);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), m_release);
    // The folder has to be empty again, because the cases below check that nothing remains in it.
    ASSERT_TRUE(QFile::remove(*verified.downloaded));

    // The feed still carries the digest of the real archive. The first case has the right size, so
    // only the digest can tell; the others have 16004 and 15999 bytes in place of 16000.
    const struct
    {
        const char* name;
        QByteArray served;
    } wrong[] = { { "same size, other bytes", QByteArray(m_release.size(), 'x') },
        { "longer", m_release + "tail" }, { "shorter", m_release.chopped(1) } };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.name);
        m_server.serve("/wendroft-0.2.tar.gz", { 200, w.served });
        // The same controller is used each time, so a failed download must leave it ready for the
        // next check.
        const Outcome outcome = check(controller, Origin::Automatic);
        EXPECT_FALSE(outcome.downloaded);
        ASSERT_TRUE(outcome.downloadFailed);
        EXPECT_EQ(outcome.downloadFailed->kind, UpdateError::Kind::DigestMismatch);
        // Hidden files are listed too, so a partial download left under a dotted name would also
        // fail the test.
        EXPECT_TRUE(QDir(updates()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(UpdateControllerTest, CopyInstalledByThePackageManagerIsOnlyToldOfTheRelease)
{
    publish(QStringLiteral("0.2"));
    UpdateController controller(configuration(true), m_defaults);
    // Turned on to show that it has no effect for a copy the package manager installed: the
    // outcome is an offer and no file.
    controller.setAutomaticallyDownloads(true);
    EXPECT_TRUE(controller.onlyNotifies());
    const Outcome outcome = check(controller, Origin::Automatic);
    ASSERT_TRUE(outcome.found);
    EXPECT_FALSE(outcome.downloaded);
    // Even a direct request to download is ignored: the controller stays ready and the server has
    // seen the feed request alone.
    controller.download(*outcome.found);
    ASSERT_TRUE(test::flushPostedEvents());
    EXPECT_TRUE(controller.canCheck());
    EXPECT_EQ(m_server.requested(), QList<QByteArray> { "/feed.json" });
}

TEST_F(UpdateControllerTest, AutomaticFlagsAreKeptInTheSettings)
{
    UpdateController controller(configuration(), m_defaults);
    // False because SetUp() stored it; the download flag is false with nothing stored.
    EXPECT_FALSE(controller.automaticallyChecks());
    EXPECT_FALSE(controller.automaticallyDownloads());
    controller.setAutomaticallyChecks(true);
    controller.setAutomaticallyDownloads(true);
    // A second controller on the same settings sees both values, so the settings hold them and not
    // the first controller.
    const UpdateController later(configuration(), m_defaults);
    EXPECT_TRUE(later.automaticallyChecks());
    EXPECT_TRUE(later.automaticallyDownloads());
    // With the stored values gone, the existing controller answers with the defaults, on for
    // checks and off for downloads, so it reads the settings at each call.
    m_defaults.remove(Settings::kAutomaticallyChecks.key);
    m_defaults.remove(Settings::kAutomaticallyDownloads.key);
    EXPECT_TRUE(later.automaticallyChecks());
    EXPECT_FALSE(later.automaticallyDownloads());
}

} // namespace
} // namespace wendroft::test
