/*
 * Collects streamed pieces of tool calls in a map ordered by key. add() lets keyFor() choose the
 * entry for a fragment, merges id, name and arguments into it, and remembers the key for a later
 * fragment that carries neither index nor id. finish() only reads the map, so its calls are as
 * complete as the fragments added before it.
 */
#include "AI/Core/ToolCallAssembler.h"

#include "AI/Core/JsonValues.h"

#include <QRandomGenerator>

namespace wendroft {
qint64 ToolCallAssembler::nextFreeKey() const
{
    // The map is sorted, so its last key is the highest: keys 0 and 4 give 5.
    return m_calls.empty() ? 0 : m_calls.rbegin()->first + 1;
}

qint64 ToolCallAssembler::keyFor(const std::optional<qint64>& index, const QString& id) const
{
    if (index) {
        // A different call that reuses a busy index gets a key of its own.
        const auto busy = m_calls.find(*index);
        if (!id.isEmpty() && busy != m_calls.end() && !busy->second.id.isEmpty()
            && busy->second.id != id) {
            return nextFreeKey();
        }
        return *index;
    }
    if (!id.isEmpty()) {
        for (const auto& [key, call] : m_calls) {
            if (call.id == id)
                return key;
        }
        return nextFreeKey();
    }
    // m_lastKey is -1 before the first fragment, so a first one with neither index nor id opens
    // key 0.
    return std::max<qint64>(m_lastKey, 0);
}

std::optional<QString> ToolCallAssembler::add(const QJsonObject& fragment)
{
    const QJsonValue idValue = fragment.value(QLatin1String("id"));
    const QString id = idValue.isString() ? idValue.toString() : QString();
    const QJsonObject function = fragment.value(QLatin1String("function")).toObject();
    const qint64 key = keyFor(JsonValues::integer(fragment.value(QLatin1String("index"))), id);

    PartialCall& call = m_calls[key];
    if (!id.isEmpty() && call.id.isEmpty())
        call.id = id;
    if (const QJsonValue nameValue = function.value(QLatin1String("name"));
        nameValue.isString() && !nameValue.toString().isEmpty()) {
        // Names sent in pieces are joined; a name sent again whole is not doubled.
        const QString name = nameValue.toString();
        if (call.name.isEmpty())
            call.name = name;
        else if (call.name != name && !call.name.endsWith(name))
            call.name += name;
    }
    if (const QJsonValue arguments = function.value(QLatin1String("arguments"));
        arguments.isString()) {
        // Appended unparsed, since a fragment may end in the middle of the JSON.
        call.arguments += arguments.toString();
    }
    m_lastKey = key;
    // insert() reports true just once per key, so a name is returned once, as far as it is joined
    // by then.
    if (!call.name.isEmpty() && m_announced.insert(key).second)
        return call.name;
    return std::nullopt;
}

QList<LLMToolCall> ToolCallAssembler::finish() const
{
    QList<LLMToolCall> calls;
    qsizetype position = 0;
    for (const auto& [key, call] : m_calls) {
        // Counted before the name check, so a dropped call still uses up a position: if the first
        // of two is nameless and the second has no id, the second becomes "call_1_<random>".
        const qsizetype at = position++;
        if (call.name.isEmpty())
            continue;
        QString id = call.id;
        if (id.isEmpty()) {
            id = QStringLiteral("call_%1_%2")
                     .arg(at)
                     .arg(QRandomGenerator::global()->bounded(100000));
        }
        calls.append({ id, call.name, call.arguments });
    }
    return calls;
}

} // namespace wendroft
