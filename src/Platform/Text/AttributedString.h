#pragma once

#include "Platform/Text/AttributeRun.h"
#include "Platform/Text/GapText.h"
#include "Platform/Text/TextRange.h"
#include "Support/FunctionRef.h"

#include <QList>
#include <QSharedDataPointer>
#include <QString>

#include <optional>

namespace wendroft {

class AttributedStringData;

// The characters that end a paragraph: LF, CR (CRLF counts once) and U+2029. U+2028 breaks a line
// within its paragraph.
constexpr bool isParagraphTerminator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

// A text with attribute runs, indexed in UTF-16 code units. Adjacent runs never hold equal
// attributes. Copies are O(1) and share their attribute objects; a copy may be read on another
// thread while the original is edited (the first write detaches).
class AttributedString
{
public:
    AttributedString();
    explicit AttributedString(const QString& text, const Attributes& attributes = {});
    AttributedString(const AttributedString&);
    AttributedString& operator=(const AttributedString&);
    AttributedString(AttributedString&&) noexcept;
    AttributedString& operator=(AttributedString&&) noexcept;
    ~AttributedString();
    void swap(AttributedString& other) noexcept { d.swap(other.d); }

    // The whole text, in one piece: after an edit this may move the characters after it, so
    // code run on each keystroke reads the characters it needs with the two below.
    const QString& string() const;
    // The characters of range, valid until the next edit.
    QStringView string(TextRange range) const;
    // A copy of the characters of range, read in the pieces they lie in: unlike string(range),
    // it joins no chunks and widens no narrow ones.
    QString substring(TextRange range) const;
    QChar characterAt(int index) const;
    // The characters alone, sharing their chunks with this string: an edit after copies only
    // what it touches. Read the copy on other threads with GapText::read.
    GapText characters() const;
    // Hands the characters of range to take in the pieces they lie in, joining none of them.
    bool read(TextRange range, GapText::Take take) const;
    // Whether the first strong character of range, outside isolates, is right-to-left, as
    // QStringView::isRightToLeft tells; read in the pieces the characters lie in.
    bool startsRightToLeft(TextRange range) const;
    int length() const;
    bool isEmpty() const { return length() == 0; }

    // Queries. Indices must lie in [0, length()); ranges inside [0, length()]. Out of bounds
    // is a programming error: it asserts in debug builds and is clipped otherwise.
    // effectiveRange: the run holding the index (maximal: equal neighbours are merged). For one
    // key that is a range over which its value holds, not necessarily the widest one.
    Attributes attributes(int index, TextRange* effectiveRange = nullptr) const;
    std::optional<AttributeValue> attribute(
        const QString& key, int index, TextRange* effectiveRange = nullptr) const;
    // The widest range around index, clipped to limit, over which key has the same value
    // (or is absent throughout).
    std::optional<AttributeValue> attribute(
        const QString& key, int index, TextRange* longestEffectiveRange, TextRange limit) const;
    // Calls fn for each maximal range inside range over which key's value (or its absence) is
    // constant; set stop to end early.
    void enumerateAttribute(const QString& key, TextRange range,
        FunctionRef<void(const std::optional<AttributeValue>&, TextRange, bool& stop)> fn) const;
    // Calls fn for each run inside range, clipped to it.
    void enumerateAttributes(
        TextRange range, FunctionRef<void(const Attributes&, TextRange, bool& stop)> fn) const;
    AttributedString attributedSubstring(TextRange range) const;

    // Edits. A plain string inserted with replaceCharacters takes the attributes of the first
    // replaced character, or, when nothing is replaced, of the character before (after, at 0).
    void replaceCharacters(TextRange range, const QString& text);
    void replaceCharacters(TextRange range, const AttributedString& text);
    void insert(const AttributedString& text, int index);
    void append(const AttributedString& text);
    void deleteCharacters(TextRange range);
    void setAttributes(const Attributes& attributes, TextRange range);
    // The characters from location on take the attribute runs of source, whose text they must
    // already be: many attribute changes in one edit.
    void setAttributes(const AttributedString& source, int location);
    // The characters from location on take runs, which cover characters already there: a change
    // of many runs that needs no copy of the characters.
    void setAttributeRuns(int location, QList<AttributeRun> runs);
    void addAttribute(const QString& key, const AttributeValue& value, TextRange range);
    void addAttributes(const Attributes& attributes, TextRange range);
    void removeAttribute(const QString& key, TextRange range);

    // Takes characters, equal to this text's and made by privateCharacters, as its own: the next
    // edit then need not copy characters shared with other strings. Not an edit.
    void adoptCharacters(QString characters);
    // Characters equal to text, for adoptCharacters; made on any thread.
    static QString privateCharacters(QStringView text);
    // Keeps the characters one byte each when they allow it (GapText::narrow). Not an edit.
    GapText::Narrowing narrowCharacters();

    // A copy to hand to another thread, which calls takeOwnRuns() on it there: until then it
    // shares the list of runs with this string, and the characters' buffers always. Once it has
    // taken its runs, and the list it shared is let go of, this string's next edit copies neither
    // its runs nor anything else of it.
    AttributedString copyForAnotherThread() const;
    // Takes a list of runs of its own, reading the one it shares and writing nothing of it. Not an
    // edit. Answers the list it shared (none when it shared none): let go of it on the thread that
    // edits the original, so that this thread's reads come before that thread's next write to it.
    [[nodiscard]] QList<AttributeRun> takeOwnRuns();

    // Paragraphs end after LF, CR, CRLF (as one) or U+2029; U+2028 does not end one. The result
    // covers every paragraph that range touches, terminators included.
    TextRange paragraphRange(TextRange range) const;
    // The user-perceived character (grapheme cluster) holding index.
    TextRange composedCharacterRange(int index) const;

    // The runs in text order, covering the text: for readers that walk all of it once.
    const QList<AttributeRun>& runs() const;

    // Same text, and equal attributes at every index.
    friend bool operator==(const AttributedString& a, const AttributedString& b);

private:
    friend class AttributedStringBuilder;
    // The runs must cover text exactly, none empty and no two neighbours equal.
    static AttributedString fromRuns(QString text, QList<AttributeRun> runs);

    QSharedDataPointer<AttributedStringData> d;
};

} // namespace wendroft

Q_DECLARE_SHARED(wendroft::AttributedString)
