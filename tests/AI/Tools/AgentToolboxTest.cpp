/*
 * Pins what the model is told about the tools and keeps that list in step with the tools that run.
 * The definitions are compared with a stored JSON file, and the standard tools are then compared
 * with the definitions position by position.
 */
#include "AI/Tools/AgentToolbox.h"

#include "AI/Core/AITestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// Any change to a name, a description or the order of the tools shows up here and needs the golden
// file changed with it.
TEST(AgentToolbox, DefinitionsMatchTheGoldenSchemasInTheirOrder)
{
    QJsonArray sent;
    for (const ToolDefinition& definition : AgentToolbox::definitions())
        sent.append(definition.functionTool());
    const QJsonArray golden
        = QJsonDocument::fromJson(testing::goldenBytes(u"Tools/tool-schemas.json"_s)).array();
    // Both sizes are asserted before the loop because it indexes both arrays with one counter.
    ASSERT_EQ(sent.size(), 14);
    ASSERT_EQ(golden.size(), 14);
    for (qsizetype i = 0; i < golden.size(); ++i) {
        SCOPED_TRACE(golden[i][u"function"_s][u"name"_s].toString().toStdString());
        // QJsonObject keeps its keys sorted, so key order in the golden file does not matter,
        // while the order inside arrays does. Comparing the text gives a readable difference on
        // failure.
        EXPECT_EQ(QJsonDocument(sent[i].toObject()).toJson(),
            QJsonDocument(golden[i].toObject()).toJson());
    }
}

TEST(AgentToolbox, ReadFileNamesItsPageSizeInTheEndLineDescription)
{
    const ToolDefinition definition = AgentToolbox::definition(u"read_file");
    EXPECT_EQ(definition.parameters[u"properties"_s][u"end_line"_s][u"description"_s].toString(),
        u"Last line to read, inclusive. Default: up to 600 lines after start_line."_s);
    // An unknown name yields a definition with an empty name, which is how a caller can tell.
    EXPECT_EQ(AgentToolbox::definition(u"no_such_tool").name, QString());
}

TEST(AgentToolbox, StandardToolsFollowTheDefinitionOrderWithUniqueNames)
{
    const AgentTools tools = AgentToolbox::standard();
    const QList<ToolDefinition> definitions = AgentToolbox::definitions();
    QSet<QString> names;
    for (qsizetype i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i]->definition(), definitions[i]);
        names.insert(tools[i]->definition().name);
    }
    // A set drops duplicates, so two tools sharing a name would make it smaller than the list.
    EXPECT_EQ(names.size(), tools.size());
    EXPECT_EQ(tools.size(), 14);
    EXPECT_NE(AgentToolbox::standard()[0], tools[0]); // a fresh list each time
}

} // namespace
} // namespace wendroft
