#pragma once

#include "AI/Core/LLMMessage.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <set>

namespace wendroft {

// Joins the fragments of streamed tool calls into whole calls. Services differ: some send an
// index with every fragment, some only an id, some every call whole under index 0.
class ToolCallAssembler
{
public:
    // Takes one element of a delta's "tool_calls"; returns the call's name the first time it is
    // known, for the caller to announce.
    std::optional<QString> add(const QJsonObject& fragment);
    // The calls in key order: nameless ones dropped, missing ids made up ("call_<pos>_<random>").
    QList<LLMToolCall> finish() const;

private:
    struct PartialCall
    {
        QString id;
        QString name;
        QString arguments;
    };

    qint64 keyFor(const std::optional<qint64>& index, const QString& id) const;
    qint64 nextFreeKey() const;

    std::map<qint64, PartialCall> m_calls;
    std::set<qint64> m_announced;
    qint64 m_lastKey = -1;
};

} // namespace wendroft
