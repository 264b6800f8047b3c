/*
 * Stores, reads and removes secrets through KeychainItem, against the session's Secret Service and
 * against a bus address where nothing answers. The helpers turn each coroutine into a plain call
 * by running the event loop until it finishes; one test holds the tasks itself to look at them
 * before that. The fixture's item has a random service name and is removed after each test, so
 * runs do not see each other's secrets.
 */
#include "Platform/Keychain/KeychainItem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

std::expected<QString, KeychainError> read(const KeychainItem& item)
{
    return QCoro::waitFor(item.read());
}

std::expected<void, KeychainError> write(const KeychainItem& item, const QString& text)
{
    return QCoro::waitFor(item.write(text));
}

std::expected<void, KeychainError> remove(const KeychainItem& item)
{
    return QCoro::waitFor(item.remove());
}

// Runs against the session's real Secret Service, under a service name of its own.
class KeychainItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no D-Bus session: run through tools/test";
    }
    // Runs after a skipped test too, where no store may answer, so the result is ignored.
    void TearDown() override { (void)remove(item); }

    KeychainItem item { QStringLiteral("com.qorv.wendroft.test.")
            + QUuid::createUuid().toString(QUuid::WithoutBraces),
        QStringLiteral("api-key") };
};

TEST_F(KeychainItemTest, WrittenTextReadsBackAndAWriteReplacesIt)
{
    ASSERT_TRUE(write(item, QStringLiteral("sk-first")));
    EXPECT_EQ(read(item), QStringLiteral("sk-first"));
    ASSERT_TRUE(write(item, QStringLiteral("sk-second é")));
    EXPECT_EQ(read(item), QStringLiteral("sk-second é"));
}

TEST_F(KeychainItemTest, RemovedOrNeverWrittenItemIsNotFoundAndRemovingItAgainSucceeds)
{
    // The service name is new for each test, so nothing can have been stored under it yet.
    EXPECT_EQ(read(item), std::unexpected(KeychainError::NotFound));
    ASSERT_TRUE(write(item, QStringLiteral("sk-gone")));
    EXPECT_TRUE(remove(item));
    EXPECT_EQ(read(item), std::unexpected(KeychainError::NotFound));
    EXPECT_TRUE(remove(item));
}

// The store answers over D-Bus: a call gives control back at once and its answer arrives through
// the event loop, so nothing waits inside the call, however long the store takes.
TEST_F(KeychainItemTest, CallsReturnBeforeTheStoreAnswers)
{
    QCoro::Task<std::expected<void, KeychainError>> writing
        = item.write(QStringLiteral("sk-later"));
    // The event loop has not run since the call, so an answer cannot have been handled yet. A
    // ready task would mean that the call itself had waited or failed at once.
    EXPECT_FALSE(writing.isReady());
    EXPECT_TRUE(QCoro::waitFor(std::move(writing)));
    QCoro::Task<std::expected<QString, KeychainError>> reading = item.read();
    EXPECT_FALSE(reading.isReady());
    EXPECT_EQ(QCoro::waitFor(std::move(reading)), QStringLiteral("sk-later"));
}

TEST_F(KeychainItemTest, ItemsOfOtherAccountsStayApart)
{
    // Same service, different account: a lookup by service alone would find "mine".
    const KeychainItem other(item.service(), QStringLiteral("other"));
    ASSERT_TRUE(write(item, QStringLiteral("mine")));
    EXPECT_EQ(read(other), std::unexpected(KeychainError::NotFound));
}

// Runs in a fresh process whose session bus address leads nowhere, so no store can answer.
TEST(KeychainItemWithoutStore, WritingFailsInsteadOfFallingBackToAFile)
{
    // This style starts the test program anew for the child instead of only forking it, so no bus
    // connection opened by an earlier test is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if the write fails, the read fails and the read's error is not
    // NotFound: a store that cannot be reached must not look like one without the item.
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wendroft-bus");
            const KeychainItem item(
                QStringLiteral("com.qorv.wendroft.test.nostore"), QStringLiteral("api-key"));
            const bool failed = !write(item, QStringLiteral("sk-nowhere")) && !read(item)
                && read(item).error() != KeychainError::NotFound;
            std::exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Searches the home folder for the secret once the child has ended. The Hidden filter matters,
    // since it also leads into dot folders, where settings are usually kept. Files that cannot be
    // opened are passed over.
    QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains("sk-nowhere")) << file.fileName().toStdString();
        }
    }
}

} // namespace
} // namespace wendroft
