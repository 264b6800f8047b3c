/*
 * Answers a request for the workspace's contents with one path per line. perform() turns the
 * optional `recursive` flag into a depth, asks the environment for the entries and formats them; a
 * listing error is passed on unchanged. The text may be cut short, while the count in the result's
 * detail still covers the full listing.
 */
#include "AI/Tools/ListFilesTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

// Limits the paths put into the reply, with files and folders counted together.
constexpr qsizetype kMaxEntriesListed = 300;

} // namespace

ToolDefinition ListFilesTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    return ToolDefinition::make(u"list_files"_s,
        u"List the Markdown / text documents and folders in the workspace. Hidden files and "
        u"dependency folders are skipped."_s,
        {
            { u"path"_s, kString, u"Folder relative to the workspace root. Default: the root."_s },
            { u"recursive"_s, kBoolean, u"Include sub-folders. Default true."_s },
        },
        {});
}

ToolSummary ListFilesTool::summary(const ToolArgs& args) const
{
    const QString folder = args.nonEmptyString(u"path"_s).value_or(L(u"ai.tool.workspace"_s));
    return { u"folder"_s, L(u"ai.tool.list"_s).arg(folder), std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> ListFilesTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const auto depth = args.boolean(u"recursive"_s).value_or(true)
        ? AgentEnvironment::Depth::Recursive
        : AgentEnvironment::Depth::TopLevel;
    const auto entries = env.listFiles(args.nonEmptyString(u"path"_s), depth);
    if (!entries)
        co_return std::unexpected(entries.error());
    ToolResult result;
    // An empty folder is a successful result with its own text, not an error.
    if (entries->isEmpty()) {
        result.text = u"(no documents found)"_s;
        result.detail = ToolSupport::countDetail(u"ai.tool.list.count"_s, 0);
        co_return result;
    }
    QStringList shown;
    qint64 documents = 0;
    // The loop goes on past the cap so that `documents` counts each entry that is not a directory.
    // With 350 entries, 300 are shown and the note below says 50 more.
    for (const AgentFileEntry& entry : *entries) {
        if (!entry.isDirectory)
            ++documents;
        // The trailing slash is what tells a folder from a file in the reply.
        if (shown.size() < kMaxEntriesListed)
            shown.append(entry.isDirectory ? entry.path + u'/' : entry.path);
    }
    result.text = shown.join(u'\n');
    if (entries->size() > kMaxEntriesListed) {
        result.text += u"\n…("_s + QString::number(entries->size() - kMaxEntriesListed)
            + u" more; pass `path` to narrow down)"_s;
    }
    result.detail = ToolSupport::countDetail(u"ai.tool.list.count"_s, documents);
    co_return result;
}

} // namespace wendroft
