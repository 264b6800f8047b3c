/*
 * Checks how the assistant's settings are put together from a defaults file, a keychain item and
 * an environment variable. The fixture gives each test its own file and item and unsets the
 * variable. Tests then reach the key by two routes: through ApiKeyStore, which remembers what it
 * last learnt, and through the KeychainItem beneath it, which plays another program changing the
 * key unnoticed. load() answers from memory, while loadFresh() and stored() ask the keychain
 * first.
 */
#include "AI/Core/AISettings.h"

#include "AI/Core/LLMTestSupport.h"
#include "Support/UserDefaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

const char* const kKeyVariable = "OPENROUTER_API_KEY";

// Settings from a defaults file of their own and a keychain item of their own in the session's
// real Secret Service; the key variable is restored afterwards.
class AISettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no D-Bus session: run through tools/test";
        // The value and the fact of being set are saved separately, because qgetenv() gives an
        // empty array both for an unset variable and for an empty one.
        m_savedVariable = qgetenv(kKeyVariable);
        m_hadVariable = qEnvironmentVariableIsSet(kKeyVariable);
        qunsetenv(kKeyVariable);
    }
    void TearDown() override
    {
        (void)QCoro::waitFor(item.remove());
        if (m_hadVariable)
            qputenv(kKeyVariable, m_savedVariable);
        else
            qunsetenv(kKeyVariable);
    }

    // At once, with the key last learnt; fresh, after asking the keychain.
    AISettings load() const { return AISettings::load(defaults, keys); }
    // Waits in an event loop for the keychain's answer, so it also brings the key that load()
    // returns up to date.
    AISettings loadFresh() { return QCoro::waitFor(AISettings::loadFresh(defaults, keys)); }
    bool store(const QString& key) { return QCoro::waitFor(keys.store(key)); }
    std::optional<QString> stored() { return QCoro::waitFor(keys.read()); }

    // The order of these members matters: defaults takes its path from dir, and keys is built from
    // item.
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.ini")) };
    // A random part in the service name keeps runs apart from each other and from the key the
    // application stores.
    KeychainItem item { QStringLiteral("com.qorv.wendroft.test.")
            + QUuid::createUuid().toString(QUuid::WithoutBraces),
        QStringLiteral("api-key") };
    ApiKeyStore keys { item };

private:
    QByteArray m_savedVariable;
    bool m_hadVariable = false;
};

TEST_F(AISettingsTest, NothingStoredGivesTheDefaults)
{
    const AISettings settings = load();
    EXPECT_EQ(settings.baseURL, QStringLiteral("https://openrouter.ai/api/v1"));
    EXPECT_EQ(settings.model, QStringLiteral("openrouter/free"));
    EXPECT_EQ(settings.apiKey, QString());
    EXPECT_TRUE(settings.freeOnly);
}

// A no-break space counts as blank, so a base URL of blanks alone falls back to the default. A
// line break does not: "model\n" is kept whole, while "  vendor/model \t" loses both ends.
TEST_F(AISettingsTest, StoredValuesLoseSpacesAndTabsButKeepLineBreaks)
{
    struct Case
    {
        const char* name;
        QVariant baseURL;
        QVariant model;
        QString expectedBaseURL;
        QString expectedModel;
    };
    const Case cases[] = {
        { "BlankBaseURLGivesDefault", QStringLiteral(" \t\u00A0 "), QStringLiteral("m"),
            QStringLiteral("https://openrouter.ai/api/v1"), QStringLiteral("m") },
        { "SurroundingSpacesGo", QStringLiteral("  https://h.example/v1\t"),
            QStringLiteral("  vendor/model \t"), QStringLiteral("https://h.example/v1"),
            QStringLiteral("vendor/model") },
        { "LineBreakStays", QStringLiteral("https://h.example/v1"), QStringLiteral("model\n"),
            QStringLiteral("https://h.example/v1"), QStringLiteral("model\n") },
        { "BlankModelGivesDefault", QStringLiteral("https://h.example/v1"), QStringLiteral("  "),
            QStringLiteral("https://h.example/v1"), QStringLiteral("openrouter/free") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are set anew in each round, so nothing is left over from the case before.
        defaults.setValue(Settings::kAssistantBaseURL.key, c.baseURL);
        defaults.setValue(Settings::kAssistantModel.key, c.model);
        const AISettings settings = load();
        EXPECT_EQ(settings.baseURL, c.expectedBaseURL);
        EXPECT_EQ(settings.model, c.expectedModel);
    }
}

// Only a real boolean false turns it off. The text "no" and the number 0 are not booleans, so the
// setting stays at its default of true.
TEST_F(AISettingsTest, FreeOnlyIsTrueUnlessABooleanSaysOtherwise)
{
    defaults.setValue(Settings::kAssistantFreeOnly.key, false);
    EXPECT_FALSE(load().freeOnly);
    defaults.setValue(Settings::kAssistantFreeOnly.key, QStringLiteral("no"));
    EXPECT_TRUE(load().freeOnly);
    defaults.setValue(Settings::kAssistantFreeOnly.key, 0);
    EXPECT_TRUE(load().freeOnly);
}

// The key from the variable is passed on untrimmed, blanks included. Once a key is stored, load()
// gives it at once without a fresh read, and the variable no longer counts although it is still
// set.
TEST_F(AISettingsTest, StoredKeyWinsOverTheEnvironment)
{
    qputenv(kKeyVariable, " sk-env ");
    EXPECT_EQ(loadFresh().apiKey, QStringLiteral(" sk-env "));
    EXPECT_TRUE(AISettings::keyComesFromEnvironment(keys));

    ASSERT_TRUE(store(QStringLiteral("sk-stored")));
    EXPECT_EQ(load().apiKey, QStringLiteral("sk-stored"));
    EXPECT_EQ(loadFresh().apiKey, QStringLiteral("sk-stored"));
    EXPECT_FALSE(AISettings::keyComesFromEnvironment(keys));
}

// Settings wanted at once never wait for the keychain: they carry the key last learnt, and a
// fresh read (as every turn makes) learns a key another program stored and announces it.
TEST_F(AISettingsTest, ImmediateSettingsCarryTheLastKnownKeyUntilAFreshRead)
{
    qputenv(kKeyVariable, "sk-env");
    // Written straight to the item, so the key store has not heard of it and still answers with
    // the variable's key.
    ASSERT_TRUE(QCoro::waitFor(item.write(QStringLiteral("sk-elsewhere"))));
    QSignalSpy changed(&keys, &ApiKeyStore::changed);
    EXPECT_FALSE(keys.hasAnswered());
    EXPECT_EQ(load().apiKey, QStringLiteral("sk-env"));

    // The read has begun but not ended. No event loop runs before the next load(), so the
    // keychain's answer cannot have arrived and the old key must still be given.
    QCoro::Task<AISettings> reading = AISettings::loadFresh(defaults, keys);
    EXPECT_FALSE(reading.isReady());
    EXPECT_EQ(load().apiKey, QStringLiteral("sk-env"));
    EXPECT_EQ(QCoro::waitFor(std::move(reading)).apiKey, QStringLiteral("sk-elsewhere"));
    EXPECT_EQ(load().apiKey, QStringLiteral("sk-elsewhere"));
    EXPECT_EQ(changed.count(), 1);

    // A second change behind the store's back. load() keeps giving the old key until stored() asks
    // the keychain, which announces the change once; reading the same key again announces nothing.
    ASSERT_TRUE(QCoro::waitFor(item.write(QStringLiteral("sk-changed"))));
    EXPECT_EQ(load().apiKey, QStringLiteral("sk-elsewhere"));
    EXPECT_EQ(stored(), QStringLiteral("sk-changed"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(stored(), QStringLiteral("sk-changed"));
    EXPECT_EQ(changed.count(), 2);
}

// An item that exists but holds no text must not hide the variable's key.
TEST_F(AISettingsTest, EmptyKeychainItemCountsAsNoKey)
{
    ASSERT_TRUE(QCoro::waitFor(item.write(QString())));
    qputenv(kKeyVariable, "sk-env");
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(loadFresh().apiKey, QStringLiteral("sk-env"));
}

TEST_F(AISettingsTest, EmptyVariableGivesAnEmptyKeyNotFromTheEnvironment)
{
    qputenv(kKeyVariable, "");
    EXPECT_EQ(loadFresh().apiKey, QString());
    EXPECT_FALSE(AISettings::keyComesFromEnvironment(keys));
}

// Keys also lose line breaks at their ends, unlike the model name. Reading through the item shows
// that the trimmed key is what the keychain itself holds.
TEST_F(AISettingsTest, KeyIsStoredTrimmedReplacedAndDeletedWhenBlank)
{
    ASSERT_TRUE(store(QStringLiteral(" \tsk-one\u00A0\n")));
    EXPECT_EQ(keys.key(), QStringLiteral("sk-one"));
    EXPECT_EQ(stored(), QStringLiteral("sk-one"));
    ASSERT_TRUE(store(QStringLiteral("sk-two")));
    EXPECT_EQ(QCoro::waitFor(item.read()), QStringLiteral("sk-two"));

    // Blank text deletes the item rather than storing an empty key, hence NotFound. Storing an
    // empty key when none is left still counts as success.
    EXPECT_TRUE(store(QStringLiteral(" \n ")));
    EXPECT_EQ(keys.key(), std::nullopt);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(item.read()), std::unexpected(KeychainError::NotFound));
    EXPECT_TRUE(store(QString()));
}

TEST_F(AISettingsTest, KeyNeverReachesTheDefaultsFile)
{
    ASSERT_TRUE(store(QStringLiteral("sk-secret-value")));
    // Gives the defaults something to write, and sync() puts it on disk, so the file exists and
    // can be opened below.
    defaults.setValue(Settings::kAssistantModel.key, QStringLiteral("m"));
    defaults.sync();
    (void)loadFresh();
    QFile file(dir.filePath(QStringLiteral("defaults.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("sk-secret-value"));
}

// A fresh process whose session bus leads nowhere: storing fails and says so.
TEST(AISettingsWithoutKeychain, StoringTheKeyReportsTheFailure)
{
    // The "threadsafe" style starts the test program anew for the statement, so no bus connection
    // made by earlier tests is inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaves with 0 only if store() returned false and no key is remembered afterwards;
    // a key kept in memory alone would give 1.
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wendroft-bus");
            ApiKeyStore keys(KeychainItem(
                QStringLiteral("com.qorv.wendroft.test.nostore"), QStringLiteral("api-key")));
            const bool stored = QCoro::waitFor(keys.store(QStringLiteral("sk-x")));
            std::exit(stored || keys.key() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// These two names are where a stored key is looked up. With either changed, a key saved under the
// old names would no longer be found.
TEST(AISettings, KeyLivesInTheAssistantsKeychainItem)
{
    const KeychainItem item = AISettings::apiKeyItem();
    EXPECT_EQ(item.service(), QStringLiteral("com.qorv.wendroft.ai"));
    EXPECT_EQ(item.account(), QStringLiteral("api-key"));
}

// Blanks go first, or the trailing one would hide the slashes before it. A line break is not a
// blank here, so it stays, and text made of slashes alone ends up empty.
TEST(AISettings, TrimmingSlashRemovesBlanksThenEveryTrailingSlash)
{
    EXPECT_EQ(trimmingSlash(QStringLiteral(" \thttps://h.example/v1/// ")),
        QStringLiteral("https://h.example/v1"));
    EXPECT_EQ(trimmingSlash(QStringLiteral("https://h.example/v1\n")),
        QStringLiteral("https://h.example/v1\n"));
    EXPECT_EQ(trimmingSlash(QStringLiteral("///")), QString());
}

} // namespace
} // namespace wendroft
