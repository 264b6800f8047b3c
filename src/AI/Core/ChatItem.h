#pragma once

#include "AI/Core/DiffPreview.h"
#include "AI/Core/OpenTarget.h"
#include "AI/Core/ToolSummary.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace wendroft {

// One entry of the assistant's transcript. Only the fields of its kind are ever set; a new item
// has a fresh id and every other field empty, false or running.
struct ChatItem
{
    enum class Kind { User, Assistant, Tool, Notice, Changes };
    enum class ToolState { Running, Done, Failed, Declined, Cancelled };

    explicit ChatItem(Kind kind)
        : kind(kind)
    { }

    QUuid id = QUuid::createUuid();
    Kind kind;
    QString text; // user, assistant and notice items
    QString reasoning; // assistant items
    bool isStreaming = false;
    bool isError = false; // notices reporting a failure
    bool canRetry = false; // notices of a failed turn that may run again
    std::optional<ToolSummary> tool;
    ToolState toolState = ToolState::Running;
    std::optional<QString> detail;
    std::optional<QString> reason;
    std::optional<DiffPreview> diff;
    std::optional<OpenTarget> target;
    QStringList paths; // changes items: what the turn changed

    friend bool operator==(const ChatItem&, const ChatItem&) = default;
};

} // namespace wendroft
