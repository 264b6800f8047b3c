/*
 * Shrinks two lists in place. The history is measured once and then goes through steps of growing
 * loss, ending as soon as a check finds it within budget, so a long conversation loses whole
 * exchanges only when blanking and shortening were not enough. The transcript is cut separately,
 * walking from the newest item backwards.
 */
#include "AI/Core/ConversationLimits.h"

#include "AI/Core/UnicodeText.h"

namespace wendroft::ConversationLimits {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxKeptToolOutput = 300; // characters; shorter outputs are cheap to keep
constexpr qsizetype kMaxKeptArguments = 600; // characters

qsizetype messageSize(const LLMMessage& message)
{
    qsizetype size = UnicodeText::characterCount(message.content);
    if (message.context)
        size += UnicodeText::characterCount(*message.context);
    for (const LLMToolCall& call : message.toolCalls)
        size += UnicodeText::characterCount(call.arguments);
    return size;
}

qsizetype lastUserMessage(const QList<LLMMessage>& history)
{
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        if (history[i].role == LLMMessage::Role::User)
            return i;
    }
    return -1;
}

// The user message that opens the second exchange; -1 when only one exchange is left.
qsizetype secondExchange(const QList<LLMMessage>& history)
{
    for (qsizetype i = 1; i < history.size(); ++i) {
        if (history[i].role == LLMMessage::Role::User)
            return i;
    }
    return -1;
}

// Returns the history size after blanking, which stops as soon as it fits the budget.
qsizetype blankOldToolOutputs(
    QList<LLMMessage>& history, qsizetype older, qsizetype size, qsizetype budget)
{
    // The note has 80 characters and only outputs above 300 are replaced, so each replacement
    // shrinks the history: a 5000-character output saves 4920. A note left by an earlier pass is
    // below the threshold and is skipped.
    const QString note = omissionNote();
    const qsizetype noteSize = UnicodeText::characterCount(note);
    for (qsizetype i = 0; i < older; ++i) {
        LLMMessage& message = history[i];
        if (message.role != LLMMessage::Role::Tool)
            continue;
        const qsizetype outputSize = UnicodeText::characterCount(message.content);
        if (outputSize <= kMaxKeptToolOutput)
            continue;
        message.content = note;
        size -= outputSize - noteSize;
        if (size <= budget)
            break;
    }
    return size;
}

void shortenOldArguments(QList<LLMMessage>& history, qsizetype older)
{
    for (qsizetype i = 0; i < older; ++i) {
        if (history[i].role != LLMMessage::Role::Assistant)
            continue;
        // Only the argument text changes, to an empty JSON object that still parses. The call
        // itself stays in the message, so its tool output is not orphaned.
        for (LLMToolCall& call : history[i].toolCalls) {
            if (UnicodeText::characterCount(call.arguments) > kMaxKeptArguments)
                call.arguments = u"{}"_s;
        }
    }
}

qsizetype utf8Length(QStringView text)
{
    return text.toUtf8().size();
}

} // namespace

QString omissionNote()
{
    return u"[Earlier tool output omitted to save space. Call the tool again if you need it.]"_s;
}

qsizetype historySize(const QList<LLMMessage>& history)
{
    qsizetype size = 0;
    for (const LLMMessage& message : history)
        size += messageSize(message);
    return size;
}

void compactHistory(QList<LLMMessage>& history, qsizetype budget)
{
    qsizetype size = historySize(history);
    if (size <= budget)
        return;
    const qsizetype last = lastUserMessage(history);
    // Without a user message nothing marks where the current exchange starts, so the history stays
    // as it is, even above budget.
    if (last < 0)
        return;
    if (last > 0) {
        size = blankOldToolOutputs(history, last, size, budget);
        if (size <= budget)
            return;
        shortenOldArguments(history, last);
        // Shortening does not report what it saved, so the size is counted anew before it decides
        // whether exchanges must go.
        size = historySize(history);
    }
    // Whole exchanges go, so every remaining tool output still follows the call that asked for it.
    while (size > budget) {
        // The search starts at index 1 and takes the first user message, so the cut never passes
        // the last one. With user messages at 0, 4 and 9, the first round removes 0 to 3.
        const qsizetype next = secondExchange(history);
        if (next < 0)
            return;
        for (qsizetype i = 0; i < next; ++i)
            size -= messageSize(history[i]);
        history.remove(0, next);
    }
}

bool trimTranscript(QList<ChatItem>& items)
{
    if (items.isEmpty())
        return false;
    qsizetype kept = 1;
    qsizetype weight = utf8Length(items.last().text) + utf8Length(items.last().reasoning);
    for (qsizetype i = items.size() - 2; i >= 0; --i) {
        weight += utf8Length(items[i].text) + utf8Length(items[i].reasoning);
        // The weight already includes item i, so the item that crosses the byte limit goes along
        // with everything older. With 251 small items, `kept` reaches 250 at i = 0 and just that
        // one is removed.
        if (kept >= kMaxTranscriptItems || weight > kMaxTranscriptBytes) {
            items.remove(0, i + 1);
            return true;
        }
        ++kept;
    }
    return false;
}

} // namespace wendroft::ConversationLimits
