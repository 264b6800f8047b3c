/*
 * Decides which characters may be spell-checked and builds the context menu's entries for a
 * misspelled word. Questions to the checker go with the same m_document, which is also where
 * Ignore puts its words. menuItems narrows the clicked point to a word, has the checker confirm
 * it, then offers guesses followed by Ignore and Learn.
 */
#include "EditorView/Spelling.h"

#include "BlockModel/AttributeKeys.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/ViewText.h"
#include "Platform/Spelling/SpellChecker.h"
#include "Platform/Spelling/SpellDocument.h"
#include "Platform/Text/TextStorage.h"
#include "Support/Localization.h"

#include <QAction>

namespace wendroft {

namespace {

constexpr int kMaxGuesses = 5;
constexpr int kShortestCheckedWord = 2; // UTF-16 units
constexpr int kLongestCheckedWord = 40;

QAction* separator(QObject* parent)
{
    auto* action = new QAction(parent);
    action->setSeparator(true);
    return action;
}

// The parent is also the connection's context object, so the callback can't run once the parent is
// destroyed.
QAction* item(const char* key, QObject* parent, std::function<void()> perform)
{
    auto* action = new QAction(L(QString::fromLatin1(key)), parent);
    QObject::connect(action, &QAction::triggered, parent, std::move(perform));
    return action;
}

} // namespace

Spelling::Spelling(MarkdownTextView& view)
    : m_view(view)
    , m_document(std::make_unique<SpellDocument>())
{ }

Spelling::~Spelling() = default;

SpellChecker& Spelling::checker() const
{
    return m_checker ? *m_checker : SpellChecker::shared();
}

bool Spelling::isCheckable(int index) const
{
    const AttributedString& text = m_view.textStorage().text();
    // The bounds test has to come first, as the lookups below read the text at index.
    if (index < 0 || index >= text.length())
        return false;
    if (ViewText::isCodeOrRaw(blockInfo(text, index)->leaf()))
        return false;
    if (ViewText::inlineStyle(text, index).testFlag(InlineStyleFlag::Code))
        return false;
    return !text.attribute(kRawAttribute, index).has_value();
}

// Ranges come back as the checker gives them, without a test against isCheckable; a caller that
// must leave out code has to make that test itself.
std::vector<TextRange> Spelling::misspelledRanges(const QString& text, TextRange range) const
{
    return checker().misspelledRanges(text, range, m_document.get());
}

QList<QAction*> Spelling::menuItems(QPointF viewportPoint, QObject* parent)
{
    const AttributedString& text = m_view.textStorage().text();
    if (!m_view.marks().isSpellCheckingEnabled() || text.isEmpty())
        return {};
    const int index = m_view.textGeometry().insertionIndexForViewportPoint(viewportPoint);
    // A point past the last character can give index equal to the text's length, so it is clamped
    // to a real character. The emptiness test above keeps the clamp from reaching -1.
    const TextRange word = MouseSelection::selectionRange(
        text, { std::min(index, text.length() - 1), 0 }, SelectionGranularity::Word);
    // The unclamped index is compared here, and the word's end still counts: for a word at 10 of
    // length 5, indexes 10 to 15 pass and 16 gives no items.
    if (word.length < kShortestCheckedWord || word.length > kLongestCheckedWord
        || word.end() > text.length() || !isCheckable(word.location) || index < word.location
        || index > word.end())
        return {};
    const QString spelled = text.string().mid(word.location, word.length);
    // The word is judged, and guessed at, in its paragraph's language.
    const std::vector<TextRange> wrong
        = checker().misspelledRanges(text.string(), word, m_document.get());
    // The checker must flag exactly this word. If it flags only 10 to 14 of a word spanning 10 to
    // 18, nothing is offered, since a guess would replace the whole word.
    if (wrong.empty() || wrong.front() != word)
        return {};
    const TextRange paragraph = text.paragraphRange(word);
    const QString context = text.string().mid(paragraph.location, paragraph.length);
    QList<QAction*> items;
    const QStringList guesses
        = checker().guesses(spelled, context, m_document.get()).mid(0, kMaxGuesses);
    for (const QString& guess : guesses) {
        auto* action = new QAction(guess, parent);
        QFont font = action->font();
        font.setWeight(QFont::DemiBold);
        action->setFont(font);
        // The guess and range are captured by value because the action fires after this method has
        // returned.
        QObject::connect(action, &QAction::triggered, &m_view,
            [this, guess, word] { m_view.insertText(guess, word); });
        items.append(action);
    }
    // A disabled entry stands in for the guesses, so Ignore and Learn still follow when there are
    // none.
    if (guesses.isEmpty()) {
        auto* none = new QAction(L(QStringLiteral("spell.noGuesses")), parent);
        none->setEnabled(false);
        items.append(none);
    }
    // Switching checking off and on again redraws the marks without the word.
    const auto recheck = [this] {
        m_view.marks().setSpellCheckingEnabled(false);
        m_view.marks().setSpellCheckingEnabled(true);
    };
    items.append(separator(parent));
    items.append(item("spell.ignore", parent, [this, spelled, recheck] {
        m_document->ignore(spelled);
        recheck();
    }));
    items.append(item("spell.learn", parent, [this, spelled, context, recheck] {
        checker().learn(spelled, context, m_document.get());
        recheck();
    }));
    return items;
}

} // namespace wendroft
