/*
 * Checks that settings keep their values and kinds in the file, and that this file stays
 * compatible with the one an earlier build wrote. The first two tests use plain keys; the others
 * go through forEachSetting, which hands each typed setting to a visitor with its value in the
 * earlier file and its fallback. From that one table the tests read the earlier file, read an
 * empty store, and write a new file that must match the earlier one byte for byte.
 */
#include "Support/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <vector>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(UserDefaults, ValuesSurviveAReopenWithTheirKinds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.ini"));
    {
        // The writer lives in its own scope, so it is gone before the file is opened again and the
        // values below must come from the disk.
        UserDefaults defaults(path);
        defaults.setValue(Settings::kLanguage.key, QStringLiteral("de"));
        defaults.setValue(Settings::kPreferredLanguages.key, QStringList { QStringLiteral("de") });
        defaults.setValue(Settings::kAutosave.key, true);
        defaults.setValue(Settings::kBodySize.key, 17.5);
        defaults.sync();
    }
    const UserDefaults reopened(path);
    EXPECT_EQ(reopened.string(Settings::kLanguage.key), QStringLiteral("de"));
    EXPECT_EQ(reopened.stringList(Settings::kPreferredLanguages.key),
        QStringList { QStringLiteral("de") });
    EXPECT_EQ(reopened.boolean(Settings::kAutosave.key), true);
    EXPECT_EQ(reopened.number(Settings::kBodySize.key), 17.5);
}

TEST(UserDefaults, MissingOrMistypedValuesReadAsAbsent)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    // Text under a key that is meant for a number: the typed reads must report no value rather
    // than a converted one such as 0 or false.
    defaults.setValue(Settings::kBodySize.key, QStringLiteral("large"));
    EXPECT_EQ(defaults.number(Settings::kBodySize.key), std::nullopt);
    EXPECT_EQ(defaults.boolean(Settings::kBodySize.key), std::nullopt);
    EXPECT_EQ(defaults.string(Settings::kAssistantModel.key), std::nullopt);
    defaults.remove(Settings::kBodySize.key);
    EXPECT_FALSE(defaults.contains(Settings::kBodySize.key));
}

// A settings file as an earlier build wrote it, with a value for every setting that differs from
// the setting's fallback.
QString earlierFile()
{
    // Without the variable the path starts at /Support, and the copy that the reading test asserts
    // fails.
    return qEnvironmentVariable("WENDROFT_TEST_DATA")
        + QStringLiteral("/Support/settings/Wendroft.ini");
}

QByteArray bytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One row of the table. The value type is a parameter, so a visitor must be a generic lambda that
// compiles for bool, double, QString and QStringList.
template <typename T> struct Entry
{
    // Held by reference, so the setting must outlive the row.
    const Setting<T>& setting;
    T inEarlierFile;
    T fallback;
};

// Every setting: what the earlier file holds and what a missing entry reads as.
template <typename Visit> void forEachSetting(Visit&& visit)
{
    // A new setting needs a row here, a value in the earlier file and a higher count in the test
    // that reads that file.
    const std::vector<Entry<bool>> flags {
        { Settings::kRestoreSession, false, true },
        { Settings::kDidShowWelcome, true, false },
        { Settings::kSpellCheck, true, false },
        { Settings::kAutosave, false, true },
        { Settings::kSidebarVisible, false, true },
        { Settings::kOutlineVisible, true, false },
        { Settings::kAssistantVisible, true, false },
        { Settings::kReduceMotion, true, false },
        { Settings::kIncreaseContrast, true, false },
        { Settings::kAutomaticallyChecks, false, true },
        { Settings::kAutomaticallyDownloads, true, false },
        { Settings::kAssistantFreeOnly, false, true },
    };
    const std::vector<Entry<double>> numbers {
        { Settings::kBodySize, 18.5, 16 },
        { Settings::kContentWidth, 1040, 760 },
    };
    // The session is JSON kept as a plain string; its quotes, commas and brackets must come back
    // unchanged.
    const std::vector<Entry<QString>> texts {
        { Settings::kLanguage, QStringLiteral("de"), {} },
        { Settings::kAppearance, QStringLiteral("dark"), QStringLiteral("system") },
        { Settings::kLastSession,
            QStringLiteral(R"([{"file":"/home/user/notes/a.md","files":["/home/user/notes/a.md",)"
                           R"("/home/user/notes/b, c.md"],"root":"/home/user/notes"}])"),
            {} },
        { Settings::kUpdateFeed, QStringLiteral("https://updates.example/feed.json"), {} },
        { Settings::kUpdatePublicKey,
            QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="), {} },
        { Settings::kAssistantBaseURL, QStringLiteral("https://models.example/api/v1"), {} },
        { Settings::kAssistantModel, QStringLiteral("vendor/model:free"), {} },
    };
    // One path contains a comma and a space and another a percent escape, so splitting the stored
    // list at commas or decoding its entries would show up as a difference. The order of the
    // entries counts too.
    const std::vector<Entry<QStringList>> lists {
        { Settings::kPreferredLanguages, { QStringLiteral("de") }, {} },
        { Settings::kRecentFiles,
            { QStringLiteral("/home/user/notes/b, c.md"),
                QStringLiteral("file:///home/user/caf%E9.md"),
                QStringLiteral("/home/user/notes/a.md") },
            {} },
    };
    for (const auto& entry : flags)
        visit(entry);
    for (const auto& entry : numbers)
        visit(entry);
    for (const auto& entry : texts)
        visit(entry);
    for (const auto& entry : lists)
        visit(entry);
}

TEST(Settings, AFileAnEarlierBuildWroteReadsTheSame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Wendroft.ini"));
    // The test opens a copy, which keeps the shared test data out of reach of the settings object.
    ASSERT_TRUE(QFile::copy(earlierFile(), path));
    const UserDefaults defaults(path);
    int count = 0;
    forEachSetting([&](const auto& entry) {
        SCOPED_TRACE(entry.setting.key.toStdString());
        // stored gives only what the file holds, while value may fall back. Checking both shows
        // that the value came from the file.
        EXPECT_EQ(defaults.stored(entry.setting), entry.inEarlierFile);
        EXPECT_EQ(defaults.value(entry.setting), entry.inEarlierFile);
        ++count;
    });
    // 12 flags, 2 numbers, 7 texts and 2 lists. The count catches a row that was dropped from the
    // table.
    EXPECT_EQ(count, 23);
}

TEST(Settings, MissingEntriesReadAsTheFallbacksEarlierBuildsUsed)
{
    QTemporaryDir dir;
    const UserDefaults defaults(dir.filePath(QStringLiteral("Wendroft.ini")));
    forEachSetting([&](const auto& entry) {
        SCOPED_TRACE(entry.setting.key.toStdString());
        // Nothing was written to this path, so stored must be empty while value still answers with
        // the fallback.
        EXPECT_FALSE(defaults.stored(entry.setting).has_value());
        EXPECT_EQ(defaults.value(entry.setting), entry.fallback);
    });
}

TEST(Settings, TypedWritesMakeTheFileAnEarlierBuildWrote)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Wendroft.ini"));
    {
        UserDefaults defaults(path);
        forEachSetting(
            [&](const auto& entry) { defaults.setValue(entry.setting, entry.inEarlierFile); });
        defaults.sync();
    }
    // The whole file is compared, so the order of keys, the quoting and the number format must
    // match, not just the values read back.
    EXPECT_EQ(bytes(path), bytes(earlierFile()));
}

} // namespace
} // namespace wendroft
