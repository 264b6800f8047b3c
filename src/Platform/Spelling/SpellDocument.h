#pragma once

#include <QSet>
#include <QString>

namespace wendroft {

// The words a user chose to ignore in one document; they count as correct there only and are
// forgotten with the document.
class SpellDocument
{
public:
    void ignore(const QString& word) { m_ignored.insert(word); }
    bool isIgnored(const QString& word) const { return m_ignored.contains(word); }

private:
    QSet<QString> m_ignored;
};

} // namespace wendroft
