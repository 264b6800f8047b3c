/*
 * Turns a caret index into the next or previous stop by asking the text for composed characters
 * and paragraphs, and a Unicode word finder for word edges. The word functions clamp the index,
 * cut out one paragraph's content and search that, moving to a neighbouring paragraph when the
 * index already stands at the content's edge. The finder's positions count from the content's
 * start, so each result adds that start back.
 */
#include "Platform/Text/CaretNavigator.h"

#include "Platform/Text/AttributedString.h"

#include <QTextBoundaryFinder>

namespace wendroft {

namespace {

// A word finder over one paragraph's content, positioned relative to that content.
struct ParagraphWords
{
    // The finder reads through the pointer it is given and copies nothing, so the text must not
    // change while this object is in use.
    ParagraphWords(const AttributedString& text, TextRange content)
        : start(content.location)
        , finder(QTextBoundaryFinder::Word, text.string(content).data(), content.length)
    { }
    int start;
    QTextBoundaryFinder finder;
};

} // namespace

TextRange CaretNavigator::paragraphContent(const AttributedString& text, int index)
{
    const TextRange paragraph = text.paragraphRange({ std::clamp(index, 0, text.length()), 0 });
    int end = paragraph.end();
    // Stops at the paragraph's start, so a paragraph holding only its terminator gives an empty
    // range there.
    while (end > paragraph.location && isParagraphTerminator(text.characterAt(end - 1)))
        --end;
    return { paragraph.location, end - paragraph.location };
}

int CaretNavigator::nextCharacter(const AttributedString& text, int index)
{
    if (index >= text.length())
        return text.length();
    return text.composedCharacterRange(std::max(0, index)).end();
}

int CaretNavigator::previousCharacter(const AttributedString& text, int index)
{
    if (index <= 0)
        return 0;
    // Looks up the character before index, so an index inside a composed sequence goes to that
    // sequence's start.
    return text.composedCharacterRange(std::min(index, text.length()) - 1).location;
}

int CaretNavigator::nextWordEnd(const AttributedString& text, int index)
{
    index = std::clamp(index, 0, text.length());
    while (index < text.length()) {
        const TextRange content = paragraphContent(text, index);
        if (index >= content.end()) {
            // Steps over the terminator: in "ab\ncd" from 2, the index becomes 3 and the search
            // then returns 5.
            index = text.paragraphRange({ index, 0 }).end();
            continue;
        }
        ParagraphWords words(text, content);
        words.finder.setPosition(index - content.location);
        while (words.finder.toNextBoundary() != -1) {
            // Boundaries also fall after spaces, so those that do not end a word are passed over.
            if (words.finder.boundaryReasons().testFlag(QTextBoundaryFinder::EndOfItem))
                return content.location + int(words.finder.position());
        }
        return content.end();
    }
    return text.length();
}

int CaretNavigator::previousWordStart(const AttributedString& text, int index)
{
    index = std::clamp(index, 0, text.length());
    while (index > 0) {
        const TextRange content = paragraphContent(text, index);
        if (index <= content.location) {
            // The location is above 0 here, as index is and does not exceed it. In "ab\ncd" from
            // 3, the index becomes 2 and the search then returns 0.
            index = paragraphContent(text, content.location - 1).end();
            continue;
        }
        ParagraphWords words(text, content);
        // The index may lie past the content, among the terminators, where the finder has no
        // position.
        words.finder.setPosition(std::min(index, content.end()) - content.location);
        while (words.finder.toPreviousBoundary() != -1) {
            if (words.finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem))
                return content.location + int(words.finder.position());
        }
        return content.location;
    }
    return 0;
}

TextRange CaretNavigator::wordRange(const AttributedString& text, int index)
{
    index = std::clamp(index, 0, text.length());
    const TextRange content = paragraphContent(text, index);
    if (content.isEmpty())
        return { content.location, 0 };
    ParagraphWords words(text, content);
    // At the content's end the last character is looked up instead: in "ab cd" index 5 gives
    // offset 4, which steps back to 3 and on to 5, for the range { 3, 2 }.
    const int offset = std::min(index - content.location, content.length - 1);
    words.finder.setPosition(offset);
    if (words.finder.isAtBoundary() && offset < content.length) {
        const int start = offset;
        words.finder.toNextBoundary();
        return { content.location + start, int(words.finder.position()) - start };
    }
    const int start = int(words.finder.toPreviousBoundary());
    words.finder.setPosition(start);
    const int end = int(words.finder.toNextBoundary());
    return { content.location + start, end - start };
}

} // namespace wendroft
