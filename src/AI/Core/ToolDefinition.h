#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace wendroft {

// How a tool describes itself to the model: its name, an English description and the JSON schema
// of its arguments.
struct ToolDefinition
{
    struct Property
    {
        QString name;
        QString type; // a JSON-schema type name: "string", "integer", "boolean"
        QString description;
    };

    QString name; // unique among the tools
    QString description;
    QJsonObject parameters;

    // The schema of an arguments object; a later property of the same name replaces an earlier one.
    static QJsonObject object(const QList<Property>& properties, const QStringList& required,
        const QHash<QString, QStringList>& enums = {});

    // The entry of a request's tool list: {"type": "function", "function": {...}}.
    QJsonObject functionTool() const;

    friend bool operator==(const ToolDefinition&, const ToolDefinition&) = default;
};

} // namespace wendroft
