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

// An English document with a French and a German paragraph: each paragraph is checked in its
// own language, so the other languages' correct words are not marked and their misspellings are.
TEST_F(SpellCheckerTest, EachParagraphIsCheckedInItsOwnLanguage)
{
    for (const char* tag : { "fr_FR", "de_DE" }) {
        if (!checker->availableLanguages().contains(QString::fromLatin1(tag)))
            GTEST_SKIP() << tag << " dictionary not installed";
    }
    const QString english
        = QStringLiteral("The weather was mild this mornnig, so we walked along the river.");
    const QString french = QStringLiteral(
        "Nous avons pris le petit déjeuner sur la terrasse avant de partir en promenade dans la "
        "forêt voisinne.");
    const QString german = QStringLiteral(
        "Am Nachmittag haben wir im Garten gesessen und einen langen Brief an unsere Großmuter "
        "geschrieben.");
    const QString text = english + u'\n' + french + QChar(QChar::ParagraphSeparator) + german;
    const auto misspelled = [&] {
        QStringList words;
        for (const TextRange range : checker->misspelledRanges(text, { 0, int(text.size()) }))
            words << text.mid(range.location, range.length);
        return words;
    };

    // Without identification every paragraph is English.
    EXPECT_TRUE(misspelled().contains(QStringLiteral("déjeuner")));
    EXPECT_TRUE(misspelled().contains(QStringLiteral("Nachmittag")));

    checker->setIdentifiesLanguage(true);
    EXPECT_EQ(misspelled(),
        (QStringList {
            QStringLiteral("mornnig"), QStringLiteral("voisinne"), QStringLiteral("Großmuter") }));
    EXPECT_TRUE(checker->languageOf(french).startsWith(u"fr"))
        << checker->languageOf(french).toStdString();
    EXPECT_TRUE(checker->languageOf(german).startsWith(u"de"))
        << checker->languageOf(german).toStdString();
    EXPECT_EQ(checker->languageOf(english), QStringLiteral("en_US"));
    // A heading or a name is too short to tell: the default dictionary checks it.
    EXPECT_EQ(checker->languageOf(u"Bonjour"), QStringLiteral("en_US"));
    // Guesses come from the paragraph's language.
    EXPECT_TRUE(checker->guesses(QStringLiteral("voisinne"), french).contains(u"voisine"));
    // Only part of a paragraph asked for: the whole paragraph still decides its language.
    const int from = int(text.indexOf(u"forêt"));
    const std::vector<TextRange> tail { { int(text.indexOf(u"voisinne")), 8 } };
    EXPECT_EQ(checker->misspelledRanges(text, { from, 15 }), tail);
}

} // namespace
} // namespace wendroft
