#pragma once

#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace wendroft {

// The source editor's text at one moment, as a text published earlier and the edits made since.
// It is built on the first read, on whichever thread reads it, and that one build is shared by
// every later read: readers that come together wait for it instead of each copying the document.
class SourceSnapshot
{
public:
    struct Edit
    {
        int location = 0;
        int oldLength = 0;
        QString text;
    };

    SourceSnapshot(QString published, std::vector<Edit> edits);

    // The text, and whether this read built it.
    std::pair<QString, bool> read();

    // The characters of published with edits applied in order, in a buffer that never grows
    // on the way (a grown copy of a very large text takes more memory than the text).
    static QString apply(const QString& published, const std::vector<Edit>& edits);

private:
    std::mutex m_mutex;
    QString m_published; // let go once built, so that a kept snapshot holds one text
    std::vector<Edit> m_edits;
    std::optional<QString> m_text;
};

} // namespace wendroft
