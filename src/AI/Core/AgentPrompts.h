#pragma once

#include <QDateTime>
#include <QString>

namespace wendroft {

class AgentEnvironment;

// The English texts the model reads besides the conversation: the system prompt and the editor
// context attached to each user message.
namespace AgentPrompts {

// The system prompt, dated in the local time zone.
QString system(const QDateTime& date);
// The open folder and documents, the active document's state, caret or selection, and the active
// document itself, numbered when short and as an outline when long. Main thread (reads editors).
QString context(const AgentEnvironment& env);

} // namespace AgentPrompts
} // namespace wendroft
