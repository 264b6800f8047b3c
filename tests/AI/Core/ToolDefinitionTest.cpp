/*
 * Checks that the schema builder turns lists of properties, required names and allowed values into
 * the expected JSON Schema object.
 */
#include "AI/Core/ToolDefinition.h"

#include "AI/Core/AITestSupport.h"

#include <QJsonArray>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

TEST(ToolDefinition, ObjectSchemaListsPropertiesRequiredNamesAndEnums)
{
    // path is given twice and the later description replaces the first. The allowed values for
    // "absent" belong to no listed property, so they leave no trace in the schema.
    const QJsonObject schema = ToolDefinition::object(
        { { u"path"_s, u"string"_s, u"First"_s }, { u"line"_s, u"integer"_s, u"A line"_s },
            { u"path"_s, u"string"_s, u"The document"_s } },
        { u"line"_s }, { { u"path"_s, { u"a.md"_s, u"b.md"_s } }, { u"absent"_s, { u"x"_s } } });
    // QJsonObject compares by key and value, so the order in which properties are written here
    // doesn't matter.
    const QJsonObject expected {
        { u"type"_s, u"object"_s },
        { u"properties"_s,
            QJsonObject { { u"path"_s,
                              QJsonObject { { u"type"_s, u"string"_s },
                                  { u"description"_s, u"The document"_s },
                                  { u"enum"_s, QJsonArray { u"a.md"_s, u"b.md"_s } } } },
                { u"line"_s,
                    QJsonObject {
                        { u"type"_s, u"integer"_s }, { u"description"_s, u"A line"_s } } } } },
        { u"required"_s, QJsonArray { u"line"_s } },
    };
    EXPECT_EQ(schema, expected);
    // "required" is written even when nothing is required.
    EXPECT_EQ(ToolDefinition::object({}, {}).value(u"required"_s), QJsonArray());
}

} // namespace
} // namespace wendroft
