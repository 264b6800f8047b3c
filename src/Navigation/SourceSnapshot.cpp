#include "Navigation/SourceSnapshot.h"

#include <algorithm>

namespace wendroft {

SourceSnapshot::SourceSnapshot(QString published, std::vector<Edit> edits)
    : m_published(std::move(published))
    , m_edits(std::move(edits))
{ }

std::pair<QString, bool> SourceSnapshot::read()
{
    const std::lock_guard guard(m_mutex);
    if (m_text)
        return { *m_text, false };
    // Nothing typed since: the published text is never changed in place, so it is shared.
    m_text = m_edits.empty() ? m_published : apply(m_published, m_edits);
    const bool built = !m_edits.empty();
    m_published = QString();
    m_edits.clear();
    return { *m_text, built };
}

QString SourceSnapshot::apply(const QString& published, const std::vector<Edit>& edits)
{
    qsizetype size = published.size();
    qsizetype largest = size;
    for (const Edit& edit : edits) {
        size += edit.text.size() - edit.oldLength;
        largest = std::max(largest, size);
    }
    QString text;
    text.reserve(largest);
    text.append(published.constData(), published.size());
    for (const Edit& edit : edits)
        text.replace(edit.location, edit.oldLength, edit.text);
    return text;
}

} // namespace wendroft
