#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace wendroft {

// The source editor's text at one moment: a text as loaded, or an earlier snapshot and the edits
// made since. It is built on the first read, on whichever thread reads it, and that one build is
// shared by every later read: readers that come together wait for it instead of each copying the
// document. A snapshot that no one else holds gives its text to the next one, which then applies
// its edits in place: the document is held once by the snapshots, however many are taken.
class SourceSnapshot
{
public:
    struct Edit
    {
        int location = 0;
        int oldLength = 0;
        QString text;
    };

    explicit SourceSnapshot(QString text);
    SourceSnapshot(std::shared_ptr<SourceSnapshot> base, std::vector<Edit> edits);

    QString read();

    // The characters of published with edits applied in order, in a buffer that never grows
    // on the way (a grown copy of a very large text takes more memory than the text).
    static QString apply(const QString& published, const std::vector<Edit>& edits);
    // Adds edit to log, joined with the last edit when it lies within the text that one put in
    // (typing on, or backspacing over what was typed), so that a run of typing is one edit.
    static void note(std::vector<Edit>& log, Edit edit);

private:
    QString take();
    QString build();

    std::mutex m_mutex;
    std::shared_ptr<SourceSnapshot> m_base; // guarded by m_mutex; let go once built
    std::vector<Edit> m_edits; // guarded by m_mutex
    std::optional<QString> m_text; // guarded by m_mutex
};

} // namespace wendroft
