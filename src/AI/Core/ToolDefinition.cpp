/*
 * Builds the JSON that describes a tool to the model. make() has object() turn the property list
 * into a schema and keeps both, and functionTool() wraps the stored schema with the name and
 * description. The schema is not rebuilt, so a later change to `properties` does not reach
 * `parameters`.
 */
#include "AI/Core/ToolDefinition.h"

#include <QJsonArray>

namespace wendroft {

QJsonObject ToolDefinition::object(const QList<Property>& properties, const QStringList& required,
    const QHash<QString, QStringList>& enums)
{
    QJsonObject described;
    for (const Property& property : properties) {
        QJsonObject schema { { QStringLiteral("type"), property.type },
            { QStringLiteral("description"), property.description } };
        // Looked up by property name; an entry of `enums` that matches no property has no effect.
        if (const auto allowed = enums.constFind(property.name); allowed != enums.cend())
            schema.insert(QStringLiteral("enum"), QJsonArray::fromStringList(*allowed));
        described.insert(property.name, schema);
    }
    return QJsonObject { { QStringLiteral("type"), QStringLiteral("object") },
        { QStringLiteral("properties"), described },
        { QStringLiteral("required"), QJsonArray::fromStringList(required) } };
}

ToolDefinition ToolDefinition::make(QString name, QString description, QList<Property> properties,
    const QStringList& required, const QHash<QString, QStringList>& enums)
{
    // Must come before the return, which moves `properties` away.
    QJsonObject parameters = object(properties, required, enums);
    // firstCheck keeps its default, Arguments; a tool that needs Document sets it on the result.
    return { std::move(name), std::move(description), std::move(parameters),
        std::move(properties) };
}

QJsonObject ToolDefinition::functionTool() const
{
    return QJsonObject { { QStringLiteral("type"), QStringLiteral("function") },
        { QStringLiteral("function"),
            QJsonObject { { QStringLiteral("name"), name },
                { QStringLiteral("description"), description },
                { QStringLiteral("parameters"), parameters } } } };
}

} // namespace wendroft
