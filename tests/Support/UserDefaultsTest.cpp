#include "Support/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(UserDefaults, ValuesSurviveAReopenWithTheirKinds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.ini"));
    {
        UserDefaults defaults(path);
        defaults.setValue(QStringLiteral("app.language"), QStringLiteral("de"));
        defaults.setValue(QStringLiteral("AppleLanguages"), QStringList { QStringLiteral("de") });
        defaults.setValue(QStringLiteral("file.autosave"), true);
        defaults.setValue(QStringLiteral("editor.bodySize"), 17.5);
        defaults.sync();
    }
    const UserDefaults reopened(path);
    EXPECT_EQ(reopened.string(QStringLiteral("app.language")), QStringLiteral("de"));
    EXPECT_EQ(reopened.stringList(QStringLiteral("AppleLanguages")),
        QStringList { QStringLiteral("de") });
    EXPECT_EQ(reopened.boolean(QStringLiteral("file.autosave")), true);
    EXPECT_EQ(reopened.number(QStringLiteral("editor.bodySize")), 17.5);
}

TEST(UserDefaults, MissingOrMistypedValuesReadAsAbsent)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    defaults.setValue(QStringLiteral("editor.bodySize"), QStringLiteral("large"));
    EXPECT_EQ(defaults.number(QStringLiteral("editor.bodySize")), std::nullopt);
    EXPECT_EQ(defaults.boolean(QStringLiteral("editor.bodySize")), std::nullopt);
    EXPECT_EQ(defaults.string(QStringLiteral("ai.model")), std::nullopt);
    defaults.remove(QStringLiteral("editor.bodySize"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("editor.bodySize")));
}

} // namespace
} // namespace wendroft
