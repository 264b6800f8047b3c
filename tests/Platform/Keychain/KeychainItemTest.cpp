#include "Platform/Keychain/KeychainItem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// Runs against the session's real Secret Service, under a service name of its own.
class KeychainItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no D-Bus session: run through tools/test";
    }
    void TearDown() override { (void)item.remove(); }

    KeychainItem item { QStringLiteral("com.qorv.wendroft.test.")
            + QUuid::createUuid().toString(QUuid::WithoutBraces),
        QStringLiteral("api-key") };
};

TEST_F(KeychainItemTest, WrittenTextReadsBackAndAWriteReplacesIt)
{
    ASSERT_TRUE(item.write(QStringLiteral("sk-first")));
    EXPECT_EQ(item.read(), QStringLiteral("sk-first"));
    ASSERT_TRUE(item.write(QStringLiteral("sk-second é")));
    EXPECT_EQ(item.read(), QStringLiteral("sk-second é"));
}

TEST_F(KeychainItemTest, RemovedOrNeverWrittenItemIsNotFoundAndRemovingItAgainSucceeds)
{
    EXPECT_EQ(item.read(), std::unexpected(KeychainError::NotFound));
    ASSERT_TRUE(item.write(QStringLiteral("sk-gone")));
    EXPECT_TRUE(item.remove());
    EXPECT_EQ(item.read(), std::unexpected(KeychainError::NotFound));
    EXPECT_TRUE(item.remove());
}

TEST_F(KeychainItemTest, ItemsOfOtherAccountsStayApart)
{
    const KeychainItem other(item.service(), QStringLiteral("other"));
    ASSERT_TRUE(item.write(QStringLiteral("mine")));
    EXPECT_EQ(other.read(), std::unexpected(KeychainError::NotFound));
}

// Runs in a fresh process whose session bus address leads nowhere, so no store can answer.
TEST(KeychainItemWithoutStore, WritingFailsInsteadOfFallingBackToAFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wendroft-bus");
            const KeychainItem item(
                QStringLiteral("com.qorv.wendroft.test.nostore"), QStringLiteral("api-key"));
            const bool failed = !item.write(QStringLiteral("sk-nowhere")) && !item.read()
                && item.read().error() != KeychainError::NotFound;
            std::exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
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
