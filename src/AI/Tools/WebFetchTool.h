#pragma once

#include "AI/Tools/DefinedTool.h"
#include "AI/Tools/WebPageDownload.h"

namespace wendroft {

// web_fetch: one public web page as plain text, after the user agreed to fetch it.
class WebFetchTool final : public DefinedTool
{
public:
    static constexpr qsizetype kMaxCharacters = 20'000; // user-perceived characters

    explicit WebFetchTool(ToolDefinition definition, WebAccess access = WebAccess::publicWeb());

    // The definition the model reads, and what a call must give.
    static ToolDefinition schema();

    ToolSummary summary(const ToolArgs& args) const override;

    struct PageText
    {
        QString text; // at most kMaxCharacters
        qsizetype characters = 0;
        bool truncated = false;
    };
    // The text of a fetched page: decoded, HTML made plain, cut after kMaxCharacters.
    static PageText pageText(const WebPage& page);

private:
    QCoro::Task<std::expected<ToolResult, ToolError>> perform(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const override;

    WebAccess m_access;
};

} // namespace wendroft
