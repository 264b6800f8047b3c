/*
 * Turns key events into commands on a text view. A lookup table pairs Qt's standard movement and
 * selection keys with a movement, and a second list names the standard editing keys. isTypedText
 * separates characters to insert from commands, and both other functions build on it:
 * isClaimedByView only answers whether a key belongs to the view, while perform runs the command.
 * perform returns false for plain typed text, which leaves inserting the character to its caller.
 * Nothing is kept between events, so each answer depends on the event and on the platform's key
 * assignments alone.
 */
#include "Platform/Text/TextKeyBindings.h"

#include "Platform/Text/TextView.h"

#include <QKeyEvent>

namespace wendroft::TextKeyBindings {

namespace {

// One row of the movement table. extend is handed to moveSelection as it stands: true moves the
// head and keeps the anchor, false moves the caret.
struct Binding
{
    QKeySequence::StandardKey key;
    TextMovement movement;
    bool extend;
};

// Each movement appears twice, once under its Move key and once under its Select key, and the two
// rows differ only in extend. A new movement needs both rows, or it can't be used to extend a
// selection. perform stops at the first match, so row order decides if a platform gives two of
// these keys the same sequence.
constexpr Binding kMovementBindings[] = {
    { QKeySequence::MoveToPreviousChar, TextMovement::CharacterBackward, false },
    { QKeySequence::MoveToNextChar, TextMovement::CharacterForward, false },
    { QKeySequence::MoveToPreviousWord, TextMovement::WordBackward, false },
    { QKeySequence::MoveToNextWord, TextMovement::WordForward, false },
    { QKeySequence::MoveToPreviousLine, TextMovement::LineUp, false },
    { QKeySequence::MoveToNextLine, TextMovement::LineDown, false },
    { QKeySequence::MoveToStartOfLine, TextMovement::LineStart, false },
    { QKeySequence::MoveToEndOfLine, TextMovement::LineEnd, false },
    { QKeySequence::MoveToStartOfBlock, TextMovement::ParagraphStart, false },
    { QKeySequence::MoveToEndOfBlock, TextMovement::ParagraphEnd, false },
    { QKeySequence::MoveToPreviousPage, TextMovement::PageUp, false },
    { QKeySequence::MoveToNextPage, TextMovement::PageDown, false },
    { QKeySequence::MoveToStartOfDocument, TextMovement::DocumentStart, false },
    { QKeySequence::MoveToEndOfDocument, TextMovement::DocumentEnd, false },
    { QKeySequence::SelectPreviousChar, TextMovement::CharacterBackward, true },
    { QKeySequence::SelectNextChar, TextMovement::CharacterForward, true },
    { QKeySequence::SelectPreviousWord, TextMovement::WordBackward, true },
    { QKeySequence::SelectNextWord, TextMovement::WordForward, true },
    { QKeySequence::SelectPreviousLine, TextMovement::LineUp, true },
    { QKeySequence::SelectNextLine, TextMovement::LineDown, true },
    { QKeySequence::SelectStartOfLine, TextMovement::LineStart, true },
    { QKeySequence::SelectEndOfLine, TextMovement::LineEnd, true },
    { QKeySequence::SelectStartOfBlock, TextMovement::ParagraphStart, true },
    { QKeySequence::SelectEndOfBlock, TextMovement::ParagraphEnd, true },
    { QKeySequence::SelectPreviousPage, TextMovement::PageUp, true },
    { QKeySequence::SelectNextPage, TextMovement::PageDown, true },
    { QKeySequence::SelectStartOfDocument, TextMovement::DocumentStart, true },
    { QKeySequence::SelectEndOfDocument, TextMovement::DocumentEnd, true },
};

// Read by isClaimedByView alone. perform names its editing keys one by one, so an editing key
// added there has to be added here too before the view claims it.
constexpr QKeySequence::StandardKey kEditingKeys[] = {
    QKeySequence::Undo,
    QKeySequence::Redo,
    QKeySequence::Copy,
    QKeySequence::Cut,
    QKeySequence::Paste,
    QKeySequence::SelectAll,
    QKeySequence::Delete,
    QKeySequence::Backspace,
    QKeySequence::DeleteStartOfWord,
    QKeySequence::DeleteEndOfWord,
    QKeySequence::DeleteEndOfLine,
    QKeySequence::InsertParagraphSeparator,
    QKeySequence::InsertLineSeparator,
};

} // namespace

// Modelled on Qt's own rule for line edits: format characters (ZWNJ, soft hyphen), private-use
// characters and astral characters are text; Ctrl chords are not, AltGr is.
bool isTypedText(const QKeyEvent& event)
{
    const QString text = event.text();
    // Modifier keys pressed alone, arrows and function keys usually carry no text.
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Compared for equality rather than tested as a mask: Windows reports AltGr as Ctrl+Alt, and
    // that combination has to go on to the character test so that an AltGr character such as @ can
    // be typed.
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    // Decoded to UTF-32 because an emoji such as U+1F600 is two UTF-16 units, and a lone surrogate
    // would count as unprintable. Only the first code point decides.
    const char32_t c = text.toUcs4().value(0);
    // isPrint is false for both of these categories, so they have to be accepted before it is
    // asked.
    if (QChar::category(c) == QChar::Other_Format || QChar::category(c) == QChar::Other_PrivateUse)
        return true;
    // Control characters fail here. Return, Tab and Backspace often carry one as their text, and
    // so they count as commands and reach the lookups in perform.
    return QChar::isPrint(c);
}

bool isClaimedByView(const QKeyEvent& event)
{
    // Once ours is true the || skips the remaining matches calls, so a typed letter costs no key
    // lookup.
    bool ours = isTypedText(event);
    for (const Binding& binding : kMovementBindings)
        ours = ours || event.matches(binding.key);
    for (const QKeySequence::StandardKey standard : kEditingKeys)
        ours = ours || event.matches(standard);
    return ours;
}

bool perform(TextView& view, const QKeyEvent& event)
{
    // No binding types a character without Ctrl, Alt or Meta: a typed letter, the commonest key
    // of all, skips the forty-odd lookups below.
    constexpr Qt::KeyboardModifiers kCommand
        = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Shift isn't in kCommand, so a capital letter leaves here as well. Text typed with AltGr may
    // carry Ctrl and Alt; it goes through the lookups and returns false at the end if no binding
    // matches.
    if (!(event.modifiers() & kCommand) && isTypedText(event))
        return false;
    for (const Binding& binding : kMovementBindings) {
        if (event.matches(binding.key)) {
            // With Shift+Right as the platform's SelectNextChar, this calls
            // moveSelection(CharacterForward, true).
            view.moveSelection(binding.movement, binding.extend);
            return true;
        }
    }
    const auto matches = [&event](QKeySequence::StandardKey key) { return event.matches(key); };
    // Order matters where a test is looser than matches. The plain Key_Backspace test accepts any
    // modifiers, so Shift+Backspace still deletes, but it has to follow DeleteStartOfWord and
    // Undo, which some platforms bind to Backspace with a modifier. Tab with Ctrl is refused and
    // left to the caller.
    if (matches(QKeySequence::Undo))
        view.undo();
    else if (matches(QKeySequence::Redo))
        view.redo();
    else if (matches(QKeySequence::Copy))
        view.copy();
    else if (matches(QKeySequence::Cut))
        view.cut();
    else if (matches(QKeySequence::Paste))
        view.paste();
    else if (matches(QKeySequence::SelectAll))
        view.selectAll();
    else if (matches(QKeySequence::DeleteStartOfWord))
        view.deleteWordBackward();
    else if (matches(QKeySequence::DeleteEndOfWord))
        view.deleteWordForward();
    else if (matches(QKeySequence::DeleteEndOfLine))
        view.deleteToEndOfLine();
    else if (matches(QKeySequence::Delete))
        view.deleteForward();
    else if (matches(QKeySequence::Backspace) || event.key() == Qt::Key_Backspace)
        view.deleteBackward();
    else if (matches(QKeySequence::InsertLineSeparator))
        view.insertLineBreak();
    else if (matches(QKeySequence::InsertParagraphSeparator))
        view.insertNewline();
    else if (event.key() == Qt::Key_Tab && !(event.modifiers() & Qt::ControlModifier))
        view.insertTab();
    else if (event.key() == Qt::Key_Backtab)
        view.insertBacktab();
    else if (matches(QKeySequence::Find))
        view.findCommands().perform(TextFinderAction::ShowFindInterface);
    else if (matches(QKeySequence::Replace))
        view.findCommands().perform(TextFinderAction::ShowReplaceInterface);
    else if (matches(QKeySequence::FindNext))
        view.findCommands().perform(TextFinderAction::NextMatch);
    else if (matches(QKeySequence::FindPrevious))
        view.findCommands().perform(TextFinderAction::PreviousMatch);
    else
        return false;
    // True means that a command was called, not that it changed anything.
    return true;
}

} // namespace wendroft::TextKeyBindings
