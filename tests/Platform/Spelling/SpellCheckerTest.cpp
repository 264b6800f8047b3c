#include "Platform/Spelling/SpellChecker.h"

#include "Platform/Spelling/SpellDocument.h"
#include "Support/TextPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// Each test opens its own checker over a fresh personal word list, with the English dictionary
// that the setup installs.
class SpellCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("ENCHANT_CONFIG_DIR", home.path().toUtf8());
        checker = std::make_unique<SpellChecker>();
        if (!checker->setLanguage(QStringLiteral("en_US")))
            GTEST_SKIP() << "no en_US dictionary installed";
    }
    void TearDown() override { qunsetenv("ENCHANT_CONFIG_DIR"); }

    QTemporaryDir home;
    std::unique_ptr<SpellChecker> checker;
};

TEST_F(SpellCheckerTest, FindsMisspelledWordsInsideTheRangeOnly)
{
    const QString text = QStringLiteral("One sentance, 42 times: don't speling naive wrld.");
    const std::vector<TextRange> expected { { 4, 8 }, { 30, 7 } };
    EXPECT_EQ(checker->misspelledRanges(text, { 0, 44 }), expected);
    const std::vector<TextRange> tail { { 44, 4 } };
    EXPECT_EQ(checker->misspelledRanges(text, { 38, 100 }), tail);
}

TEST_F(SpellCheckerTest, GuessesIncludeTheIntendedWord)
{
    EXPECT_TRUE(checker->guesses(QStringLiteral("speling")).contains(QStringLiteral("spelling")));
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("spelling")));
}

TEST_F(SpellCheckerTest, IgnoredWordsCountOnlyInTheirDocument)
{
    SpellDocument document;
    document.ignore(QStringLiteral("wendroftish"));
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("wendroftish"), &document));
    EXPECT_FALSE(checker->isCorrect(QStringLiteral("wendroftish")));
    EXPECT_TRUE(
        checker->misspelledRanges(QStringLiteral("a wendroftish b"), { 0, 15 }, &document).empty());
}

TEST_F(SpellCheckerTest, LearnedWordsStayInThePersonalWordList)
{
    checker->learn(QStringLiteral("glimbergate"));
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("glimbergate")));
    checker.reset();
    SpellChecker reopened;
    ASSERT_TRUE(reopened.setLanguage(QStringLiteral("en_US")));
    EXPECT_TRUE(reopened.isCorrect(QStringLiteral("glimbergate")));
}

TEST_F(SpellCheckerTest, UnknownLanguageIsRefusedAndTheDictionaryKept)
{
    const auto result = checker->setLanguage(QStringLiteral("xx_NOWHERE"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), SpellCheckerError::NoDictionary);
    EXPECT_EQ(checker->language(), QStringLiteral("en_US"));
    EXPECT_FALSE(checker->isCorrect(QStringLiteral("wrld")));
}

} // namespace
} // namespace wendroft
