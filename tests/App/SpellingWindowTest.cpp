// Continuous spell checking in a document window, as a user meets it on opening a document: the
// misspellings are underlined without a keystroke, and the short headings and list items are
// checked in the language of the document, not in the default dictionary's.

#include "Platform/Spelling/SpellChecker.h"
#include "Platform/Text/TextMarks.h"
#include "Platform/Text/TextStorage.h"
#include "ShellFixture.h"
#include "Support/TestOutput.h"

#include <QScreen>

namespace wendroft::test {
namespace {

using namespace Qt::StringLiterals;

class SpellingWindow : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        SpellChecker& checker = SpellChecker::shared();
        const QStringList installed = checker.availableLanguages();
        if (!installed.contains(u"de_DE"_s)
            || std::ranges::none_of(
                installed, [](const QString& tag) { return tag.startsWith(u"en"); }))
            GTEST_SKIP() << "the German and an English dictionary are installed by tools/setup";
        // A German default, as on a German desktop.
        m_language = checker.language();
        ASSERT_TRUE(checker.setLanguage(u"de_DE"_s));
        UserDefaults::standard().setValue(Settings::kSpellCheck.key, true);
    }

    void TearDown() override
    {
        if (!m_language.isEmpty())
            (void)SpellChecker::shared().setLanguage(m_language);
        ShellFixture::TearDown();
    }

    QString m_language;
};

TEST_F(SpellingWindow, AnOpenedEnglishDocumentIsUnderlinedAtOnceAndItsShortLinesInEnglish)
{
    const QString file = write(u"README.md"_s,
        "# Usage\n\n"
        "Application\n\n"
        "The application reads its configuration file and writes every result into a report, "
        "with one mispeled word.\n\n"
        "- Table test\n"
        "- **operator:** add two numbers\n");
    WorkspaceWindowController* shown = openToType(file);
    ASSERT_NE(shown, nullptr);
    TextView* view = shown->current().editorVC().activeTextView();

    const auto underlined = [&] {
        QStringList words;
        for (const TextRange range : view->marks().misspelledRanges())
            words << view->textStorage().string().mid(range.location, range.length);
        return words;
    };
    // No key is pressed: the opened text is checked by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !underlined().isEmpty(); }, 10000))
        << "nothing is underlined after opening";
    EXPECT_EQ(underlined(), QStringList { u"mispeled"_s });
    QApplication::processEvents();
    EXPECT_TRUE(savePictureToLookAt(shown->window()->grab(), u"spelling-on-open.png"_s));
}

} // namespace
} // namespace wendroft::test
