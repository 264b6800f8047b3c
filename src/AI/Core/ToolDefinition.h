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
    // What counts as giving a required string: the model often sends blank text for a missing one.
    enum class Given { NonBlank, NonEmpty, Present };

    struct Property
    {
        QString name;
        QString type; // a JSON-schema type name: "string", "integer", "boolean"
        QString description;
        // How a required property is checked before the tool runs; not part of the schema.
        Given given = Given::NonBlank;
        QString whenMissing = {}; // the message for the model; "<name> is required." if empty

        friend bool operator==(const Property&, const Property&) = default;
    };

    // What a call is checked for first. An edit of a document reports that the document named by
    // `path` cannot be read before it reports a missing argument: the model fixes the path first.
    enum class FirstCheck { Arguments, Document };

    QString name; // unique among the tools
    QString description;
    QJsonObject parameters;
    QList<Property> properties = {}; // those of `parameters`, in the order they are checked
    FirstCheck firstCheck = FirstCheck::Arguments;

    // A definition whose `parameters` are the schema of `properties`.
    static ToolDefinition make(QString name, QString description, QList<Property> properties,
        const QStringList& required, const QHash<QString, QStringList>& enums = {});
    // The schema of an arguments object; a later property of the same name replaces an earlier one.
    static QJsonObject object(const QList<Property>& properties, const QStringList& required,
        const QHash<QString, QStringList>& enums = {});

    // The entry of a request's tool list: {"type": "function", "function": {...}}.
    QJsonObject functionTool() const;

    friend bool operator==(const ToolDefinition&, const ToolDefinition&) = default;
};

} // namespace wendroft
