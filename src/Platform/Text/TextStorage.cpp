/*
 * Holds the attributed text and reports its changes in batches. Every change to the text goes
 * through applyEdit, which alters it at once and has noteEdit merge the change into one pending
 * edit. When the outermost batch closes, processEditing announces that edit, tells the layout
 * managers and then signals that it is done. Handlers of willProcessEditing may still edit, and
 * their changes join the same batch. Edits made while managers and listeners are being told are
 * queued and form the next batch.
 */
#include "Platform/Text/TextStorage.h"

#include "Platform/Text/AbstractLayoutManager.h"

#include <algorithm>

namespace wendroft {

namespace {

// Holds the storage's batch open for one edit, so an edit outside a batch is processed on its own.
class Batch
{
public:
    explicit Batch(TextStorage& storage)
        : m_storage(storage)
    {
        m_storage.beginEditing();
    }
    // Runs when applyEdit returns, after noteEdit has recorded the change. If no other batch is
    // open, this is where the layout managers are told.
    ~Batch() { m_storage.endEditing(); }
    Q_DISABLE_COPY_MOVE(Batch)

private:
    TextStorage& m_storage;
};

} // namespace

TextStorage::TextStorage(QObject* parent)
    : QObject(parent)
{ }

TextStorage::~TextStorage() = default;

void TextStorage::beginEditing()
{
    // Begin and end calls are queued like edits, so they keep their place among the edits they
    // enclose.
    if (queueWhileNotifying([this] { beginEditing(); }))
        return;
    ++m_depth;
}

void TextStorage::endEditing()
{
    if (queueWhileNotifying([this] { endEditing(); }))
        return;
    Q_ASSERT(m_depth > 0);
    // The phase test matters for edits made from willProcessEditing: their batch also falls to
    // depth 0, but the processEditing already running picks them up, and a nested run must not
    // start.
    if (--m_depth == 0 && m_phase == Phase::Idle)
        processEditing();
}

// Applies one edit, as a batch of its own unless one is open. newLength is the replacement's
// length, or nullopt when only attributes change.
template <typename Apply>
void TextStorage::applyEdit(
    TextRange range, std::optional<int> newLength, TextEditMask mask, Apply apply)
{
    // Everything is captured by value, since the caller's arguments are gone by the time a queued
    // edit runs. The range is checked only then, against the text as it is at that point.
    if (queueWhileNotifying([=, this] { applyEdit(range, newLength, mask, apply); }))
        return;
    range = checked(range);
    // An attribute change counts as replacing the range with the same length, so its change in
    // length is 0. Replacing {4, 3} with 5 units gives 2.
    const int replacementLength = newLength.value_or(range.length);
    // Nothing to remove and nothing to put in: no batch opens, no signal is sent and the revision
    // stays. An attribute change over an empty range ends here too.
    if (range.isEmpty() && replacementLength == 0)
        return;
    const Batch batch(*this);
    // Sent before the text changes, so listeners can still read the characters about to go.
    if (mask.testFlag(TextEditFlag::Characters))
        emit charactersWillChange(range, replacementLength);
    apply(m_text, range);
    noteEdit(mask, range, replacementLength - range.length);
}

void TextStorage::replaceCharacters(TextRange range, const QString& text)
{
    applyEdit(range, int(text.size()), TextEditFlag::Characters,
        [=](AttributedString& storage, TextRange r) { storage.replaceCharacters(r, text); });
}

void TextStorage::replaceCharacters(TextRange range, const AttributedString& text)
{
    // Attributed text brings its own attributes, so both flags are set.
    applyEdit(range, text.length(), TextEditFlag::Characters | TextEditFlag::Attributes,
        [=](AttributedString& storage, TextRange r) { storage.replaceCharacters(r, text); });
}

void TextStorage::insert(const AttributedString& text, int index)
{
    replaceCharacters({ index, 0 }, text);
}

void TextStorage::append(const AttributedString& text)
{
    // Where the end is, is decided when the edit is applied (it may be queued).
    if (queueWhileNotifying([=, this] { append(text); }))
        return;
    replaceCharacters({ length(), 0 }, text);
}

void TextStorage::deleteCharacters(TextRange range)
{
    replaceCharacters(range, QString());
}

void TextStorage::setAttributedString(const AttributedString& text)
{
    // Queued as a whole so that length() is read when the edit is applied; otherwise text added by
    // earlier queued edits would survive the replacement.
    if (queueWhileNotifying([=, this] { setAttributedString(text); }))
        return;
    replaceCharacters({ 0, length() }, text);
}

void TextStorage::setAttributes(const Attributes& attributes, TextRange range)
{
    applyEdit(range, std::nullopt, TextEditFlag::Attributes,
        [=](AttributedString& text, TextRange r) { text.setAttributes(attributes, r); });
}

void TextStorage::setAttributeRuns(int location, QList<AttributeRun> runs)
{
    // Summed before runs is moved into the lambda below. Runs of 3 and 4 units at location 10 give
    // the range {10, 7}.
    int covered = 0;
    for (const AttributeRun& run : runs)
        covered += run.length;
    applyEdit({ location, covered }, std::nullopt, TextEditFlag::Attributes,
        [runs = std::move(runs)](AttributedString& text, TextRange r) mutable {
            text.setAttributeRuns(r.location, std::move(runs));
        });
}

void TextStorage::addAttribute(const QString& key, const AttributeValue& value, TextRange range)
{
    applyEdit(range, std::nullopt, TextEditFlag::Attributes,
        [=](AttributedString& text, TextRange r) { text.addAttribute(key, value, r); });
}

void TextStorage::addAttributes(const Attributes& attributes, TextRange range)
{
    applyEdit(range, std::nullopt, TextEditFlag::Attributes,
        [=](AttributedString& text, TextRange r) { text.addAttributes(attributes, r); });
}

void TextStorage::removeAttribute(const QString& key, TextRange range)
{
    applyEdit(range, std::nullopt, TextEditFlag::Attributes,
        [=](AttributedString& text, TextRange r) { text.removeAttribute(key, r); });
}

void TextStorage::addLayoutManager(AbstractLayoutManager* manager)
{
    // A manager listed twice would be told of each edit twice.
    if (std::find(m_layoutManagers.begin(), m_layoutManagers.end(), manager)
        == m_layoutManagers.end())
        m_layoutManagers.push_back(manager);
}

void TextStorage::removeLayoutManager(AbstractLayoutManager* manager)
{
    std::erase(m_layoutManagers, manager);
}

// Returns true when the edit was put in the queue, and the caller must then return without doing
// anything more. Queued edits run later in the order they were made.
bool TextStorage::queueWhileNotifying(std::function<void()> edit)
{
    if (m_phase != Phase::Notifying)
        return false;
    m_queued.push_back(std::move(edit));
    return true;
}

TextRange TextStorage::checked(TextRange range) const
{
    // A range outside the text stops a debug build; with asserts off it is cut to fit, so {8, 5}
    // in a text of 10 becomes {8, 2}.
    Q_ASSERT(range == range.clamped(length()));
    return range.clamped(length());
}

// replaced is in the coordinates before this edit; the batch's range is kept in those after it.
void TextStorage::noteEdit(TextEditMask mask, TextRange replaced, int changeInLength)
{
    const int newEnd = replaced.end() + changeInLength;
    // Counts every character edit, not every batch.
    if (mask.testFlag(TextEditFlag::Characters))
        ++m_characterRevision;
    if (!m_pending) {
        m_pending = TextStorageEdit { mask, { replaced.location, newEnd - replaced.location },
            changeInLength };
        return;
    }
    TextStorageEdit& edit = *m_pending;
    const int oldEnd = edit.range.end();
    // Example: 5 units inserted at 10 leave range {10, 5}, change 5. Deleting {12, 6} next gives
    // newEnd 12, and the old end 15 lies inside the deleted span, so it moves to 12. The result is
    // range {10, 2}, change -1: three old units became two.
    int movedEnd = newEnd; // an end inside the replaced span moves to the end of the new text
    if (oldEnd <= replaced.location)
        movedEnd = oldEnd;
    else if (oldEnd >= replaced.end())
        movedEnd = oldEnd + changeInLength;
    // The range also covers untouched text between separate edits. With {10, 5} pending, inserting
    // 2 units at 3 moves the old end to 17 and gives {3, 14}.
    const int start = std::min(edit.range.location, replaced.location);
    edit.range = { start, std::max(movedEnd, newEnd) - start };
    edit.mask |= mask;
    edit.changeInLength += changeInLength;
}

void TextStorage::processEditing()
{
    // Goes round again as long as the queued edits, applied at the end of each pass, leave
    // something pending.
    while (m_pending) {
        m_phase = Phase::WillProcess;
        // Sent as a copy, because a handler that edits changes m_pending during the signal.
        emit willProcessEditing(TextStorageEdit(*m_pending));
        // Taken only after the signal, so it includes the handlers' edits, and cleared so that the
        // next batch starts empty.
        const TextStorageEdit edit = *std::exchange(m_pending, std::nullopt);
        // From here on edits are queued, so each manager finds the text just as the edit it is
        // given describes it.
        m_phase = Phase::Notifying;
        // By index: a manager may remove itself while it is told.
        for (std::size_t i = 0; i < m_layoutManagers.size(); ++i)
            m_layoutManagers[i]->processEditing(*this, edit);
        emit didProcessEditing(edit);
        m_phase = Phase::Idle;
        // The edits queued meanwhile form the next batch.
        const std::vector<std::function<void()>> queued = std::exchange(m_queued, {});
        // Holds the depth above 0 so that the first queued edit doesn't start a nested
        // processEditing; all of them merge into one pending edit for the next pass.
        ++m_depth;
        for (const std::function<void()>& apply : queued)
            apply();
        --m_depth;
    }
}

} // namespace wendroft
