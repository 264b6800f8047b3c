/*
 * Builds the assistant's tool list in two forms: plain definitions and ready tool objects.
 * `definitions` and `standard` spell out the same tools in the same order by hand, so a new tool
 * has to go into both at the same position. No state is kept; each call builds its result anew
 * from the static `schema` functions.
 */
#include "AI/Tools/AgentToolbox.h"

#include "AI/Tools/DeleteFileTool.h"
#include "AI/Tools/EditSectionTool.h"
#include "AI/Tools/GetOutlineTool.h"
#include "AI/Tools/InsertLinesTool.h"
#include "AI/Tools/ListFilesTool.h"
#include "AI/Tools/MoveFileTool.h"
#include "AI/Tools/OpenFileTool.h"
#include "AI/Tools/ReadFileTool.h"
#include "AI/Tools/ReplaceLinesTool.h"
#include "AI/Tools/ReplaceSelectionTool.h"
#include "AI/Tools/SearchFilesTool.h"
#include "AI/Tools/StrReplaceTool.h"
#include "AI/Tools/WebFetchTool.h"
#include "AI/Tools/WriteFileTool.h"

namespace wendroft::AgentToolbox {

using namespace Qt::StringLiterals;

namespace {

// Needs a `Tool` that can be constructed from a `ToolDefinition`. The object is shared as const,
// so its holders can only call const methods.
template <typename Tool> std::shared_ptr<const AgentTool> tool()
{
    return std::make_shared<const Tool>(Tool::schema());
}

} // namespace

QList<ToolDefinition> definitions()
{
    return {
        ReadFileTool::schema(),
        GetOutlineTool::schema(),
        SearchFilesTool::schema(),
        ListFilesTool::schema(),
        StrReplaceTool::schema(),
        EditSectionTool::schema(),
        InsertLinesTool::schema(),
        ReplaceLinesTool::schema(),
        ReplaceSelectionTool::schema(),
        WriteFileTool::schema(),
        OpenFileTool::schema(),
        MoveFileTool::schema(),
        DeleteFileTool::schema(),
        WebFetchTool::schema(),
    };
}

ToolDefinition definition(QStringView name)
{
    for (ToolDefinition& candidate : definitions()) {
        // The list is a temporary owned by this loop, so the match can be moved out without
        // affecting later calls.
        if (candidate.name == name)
            return std::move(candidate);
    }
    return {};
}

AgentTools standard()
{
    return {
        tool<ReadFileTool>(),
        tool<GetOutlineTool>(),
        tool<SearchFilesTool>(),
        tool<ListFilesTool>(),
        tool<StrReplaceTool>(),
        tool<EditSectionTool>(),
        tool<InsertLinesTool>(),
        tool<ReplaceLinesTool>(),
        tool<ReplaceSelectionTool>(),
        tool<WriteFileTool>(),
        tool<OpenFileTool>(),
        tool<MoveFileTool>(),
        tool<DeleteFileTool>(),
        tool<WebFetchTool>(),
    };
}

} // namespace wendroft::AgentToolbox
