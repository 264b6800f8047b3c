#pragma once

#include "AI/Core/ChatItem.h"
#include "AI/Core/LLMMessage.h"

#include <QList>
#include <QString>

namespace wendroft {

// Keeps a long conversation within bounds: the model-facing history within its character budget
// before every request, the transcript within its item and byte limits after every turn. Neither
// touches the other's list. Main thread, like the session that owns both lists.
namespace ConversationLimits {

inline constexpr qsizetype kHistoryBudget = 100000; // characters of the history
inline constexpr qsizetype kMaxTranscriptItems = 250;
inline constexpr qsizetype kMaxTranscriptBytes = 600000; // UTF-8 bytes of texts and reasoning

// Put in place of an old tool output; the model can call the tool again.
QString omissionNote();

// Characters of every content, context and tool-call argument text; roles and ids not counted.
qsizetype historySize(const QList<LLMMessage>& history);
// Blanks old tool outputs, then shortens old tool-call arguments, then drops the oldest exchanges
// while the history is above `budget`. Nothing at or after the last user message changes.
void compactHistory(QList<LLMMessage>& history, qsizetype budget = kHistoryBudget);
// Drops the oldest items beyond the limits; the newest item always stays. True when any went,
// so the transcript must be read again whole.
bool trimTranscript(QList<ChatItem>& items);

} // namespace ConversationLimits
} // namespace wendroft
