#pragma once

#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextRange.h"

#include <QFlags>
#include <QObject>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace wendroft {

class AbstractLayoutManager;

enum class TextEditFlag { Characters = 1, Attributes = 2 };
Q_DECLARE_FLAGS(TextEditMask, TextEditFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TextEditMask)

// What one editing batch changed: the union of its edits, in the coordinates after the batch.
struct TextStorageEdit
{
    TextEditMask mask;
    TextRange range;
    int changeInLength = 0;
    friend bool operator==(const TextStorageEdit&, const TextStorageEdit&) = default;
};

// The editable text of one document, owned by the main thread; hand other threads text(), an O(1)
// copy. Edits gather into batches (beginEditing/endEditing nest; an edit outside any batch is a
// batch of its own). At the end of the outermost batch the storage processes it: first
// willProcessEditing, whose receivers may still change attributes within the batch, then the
// layout managers in the order they were added, then didProcessEditing. An edit issued during
// the last two steps is not applied at once: it is queued and becomes the next batch, processed
// after this one, so processing never re-enters.
class TextStorage : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextStorage)

public:
    explicit TextStorage(QObject* parent = nullptr);
    ~TextStorage() override;

    const AttributedString& text() const { return m_text; }
    const QString& string() const { return m_text.string(); }
    int length() const { return m_text.length(); }
    // Counts the edits that changed characters: a reader keeping an index of the text knows by it
    // whether the index has seen every such edit.
    quint64 characterRevision() const { return m_characterRevision; }

    // A text set whole shares its characters with the caller, so the first edit copies all of
    // them. Characters equal to the text, made ahead on any thread by privateCharacters, spare it
    // that: adopting them changes nothing anyone sees and is not an edit.
    static QString privateCharacters(QStringView text)
    {
        return AttributedString::privateCharacters(text);
    }
    void adoptCharacters(QString characters) { m_text.adoptCharacters(std::move(characters)); }
    // Keeps a text of Latin-1 characters alone in half the memory, when the storage is the only
    // holder of its characters (see GapText::narrow). Changes nothing anyone sees; not an edit.
    GapText::Narrowing narrowCharacters() { return m_text.narrowCharacters(); }

    void beginEditing();
    void endEditing();

    // The edits of AttributedString. A plain replacement reports changed characters; an
    // attributed one characters and attributes.
    void replaceCharacters(TextRange range, const QString& text);
    void replaceCharacters(TextRange range, const AttributedString& text);
    void insert(const AttributedString& text, int index);
    void append(const AttributedString& text);
    void deleteCharacters(TextRange range);
    void setAttributedString(const AttributedString& text);
    void setAttributes(const Attributes& attributes, TextRange range);
    void setAttributeRuns(int location, QList<AttributeRun> runs);
    void addAttribute(const QString& key, const AttributeValue& value, TextRange range);
    void addAttributes(const Attributes& attributes, TextRange range);
    void removeAttribute(const QString& key, TextRange range);

    void addLayoutManager(AbstractLayoutManager* manager);
    void removeLayoutManager(AbstractLayoutManager* manager);

signals:
    // Before each edit of characters is applied, while range still holds the characters it
    // replaces with newLength others: for readers that follow edits one by one.
    void charactersWillChange(wendroft::TextRange range, int newLength);
    void willProcessEditing(const wendroft::TextStorageEdit& edit);
    void didProcessEditing(const wendroft::TextStorageEdit& edit);

private:
    enum class Phase { Idle, WillProcess, Notifying };
    bool queueWhileNotifying(std::function<void()> edit);
    template <typename Apply>
    void applyEdit(TextRange range, std::optional<int> newLength, TextEditMask mask, Apply apply);
    TextRange checked(TextRange range) const;
    void noteEdit(TextEditMask mask, TextRange replaced, int changeInLength);
    void processEditing();

    AttributedString m_text;
    int m_depth = 0;
    Phase m_phase = Phase::Idle;
    std::optional<TextStorageEdit> m_pending;
    quint64 m_characterRevision = 0;
    std::vector<std::function<void()>> m_queued;
    std::vector<AbstractLayoutManager*> m_layoutManagers;
};

} // namespace wendroft
