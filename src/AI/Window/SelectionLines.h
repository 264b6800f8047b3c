#pragma once

#include "AI/UI/ChatContext.h"
#include "Platform/Text/TextRange.h"

#include <QObject>

#include <functional>
#include <optional>

namespace wendroft {

class DocumentTab;
class SerialQueue;

// The Markdown lines of the current tab's selection, for the assistant's context chip. A rich
// selection over several blocks is narrowed against the document's Markdown, which has to be
// rendered: that runs on a background queue, and onFound hears when the lines are in. Main thread
// only.
class SelectionLines : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectionLines)

public:
    explicit SelectionLines(std::function<void()> onFound, QObject* parent = nullptr);
    ~SelectionLines() override;

    // The lines of the tab's selection; while they are being worked out, the lines last found in
    // the same tab. None for an empty selection.
    std::optional<ChatContext::Lines> lines(DocumentTab& tab);

private:
    struct Key
    {
        const DocumentTab* tab = nullptr;
        int revision = 0;
        TextRange range;
        bool sourceMode = false;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Found
    {
        Key key;
        std::optional<ChatContext::Lines> lines;
    };

    static SerialQueue& queue();
    std::optional<ChatContext::Lines> stale(const Key& key) const;
    void narrowInBackground(const Key& key, std::pair<int, int> blockLines, const QString& selected,
        std::function<QString()> snapshot);

    std::function<void()> m_onFound;
    std::optional<Found> m_found;
    std::optional<Key> m_pending;
};

} // namespace wendroft
