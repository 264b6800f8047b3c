#include "Navigation/SourceSnapshot.h"

#include <algorithm>
#include <atomic>

namespace wendroft {

namespace {

// The largest size the text takes while edits are applied to it in order.
qsizetype largestSize(qsizetype size, const std::vector<SourceSnapshot::Edit>& edits)
{
    qsizetype largest = size;
    for (const SourceSnapshot::Edit& edit : edits) {
        size += edit.text.size() - edit.oldLength;
        largest = std::max(largest, size);
    }
    return largest;
}

} // namespace

SourceSnapshot::SourceSnapshot(QString text)
    : m_text(std::move(text))
{ }

SourceSnapshot::SourceSnapshot(std::shared_ptr<SourceSnapshot> base, std::vector<Edit> edits)
    : m_base(std::move(base))
    , m_edits(std::move(edits))
{ }

SourceSnapshot::SourceSnapshot(const GapText& characters)
    : m_characters(characters)
{ }

QString SourceSnapshot::read()
{
    const std::lock_guard guard(m_mutex);
    if (!m_text)
        m_text = m_characters ? m_characters->mid({ 0, m_characters->size() }) : build();
    return *m_text;
}

QString SourceSnapshot::read(TextRange range)
{
    if (m_characters)
        return m_characters->mid(range.clamped(m_characters->size()));
    const QString text = read();
    const TextRange clamped = range.clamped(int(text.size()));
    return text.mid(clamped.location, clamped.length);
}

TextPieces SourceSnapshot::pieces()
{
    if (!m_characters)
        return TextPieces(read());
    return TextPieces(
        m_characters->size(), [self = shared_from_this()](const TextPieces::Take& take) {
            return self->m_characters->read({ 0, self->m_characters->size() }, take);
        });
}

// Only the one holder of this snapshot calls this: no one reads it afterwards.
QString SourceSnapshot::take()
{
    const std::lock_guard guard(m_mutex);
    if (!m_text)
        return build();
    QString text = std::move(*m_text);
    m_text.reset();
    return text;
}

QString SourceSnapshot::build()
{
    std::shared_ptr<SourceSnapshot> base = std::move(m_base);
    const std::vector<Edit> edits = std::move(m_edits);
    m_edits.clear();
    QString text;
    if (base.use_count() == 1) {
        // No other holder can appear: the base's text is this snapshot's to change. The fence
        // pairs with the release of the holders that let it go on other threads.
        std::atomic_thread_fence(std::memory_order_acquire);
        text = base->take();
    } else {
        text = base->read();
    }
    base.reset();
    if (edits.empty())
        return text;
    // A text that someone still reads is copied; one no one else holds is edited where it is.
    if (!text.isDetached())
        return apply(text, edits);
    const qsizetype largest = largestSize(text.size(), edits);
    if (text.capacity() < largest)
        text.reserve(largest);
    for (const Edit& edit : edits)
        text.replace(edit.location, edit.oldLength, edit.text);
    return text;
}

QString SourceSnapshot::apply(const QString& published, const std::vector<Edit>& edits)
{
    QString text;
    text.reserve(largestSize(published.size(), edits));
    text.append(published.constData(), published.size());
    for (const Edit& edit : edits)
        text.replace(edit.location, edit.oldLength, edit.text);
    return text;
}

void SourceSnapshot::note(std::vector<Edit>& log, Edit edit)
{
    if (!log.empty()) {
        Edit& last = log.back();
        if (edit.location >= last.location
            && edit.location + edit.oldLength <= last.location + last.text.size()) {
            last.text.replace(edit.location - last.location, edit.oldLength, edit.text);
            return;
        }
    }
    log.push_back(std::move(edit));
}

} // namespace wendroft
