#pragma once

#include "AI/Core/AgentEnvironment.h"

#include <QList>
#include <QString>

#include <functional>

namespace wendroft {

// The documents and folders under a workspace folder as the assistant lists them: entries sorted
// by name as a file browser sorts them, each folder's contents right after it, bounded in count
// and depth. Symbolic links are never walked into and a folder reached twice is listed once.
namespace WorkspaceListing {

inline constexpr int kMaxEntries = 2000;
inline constexpr int kMaxDepth = 8; // entries of depths 0 to 8 are listed

// `show` turns an entry's absolute path into the path the model sees.
QList<AgentFileEntry> list(const QString& folder, AgentEnvironment::Depth depth,
    const std::function<QString(const QString& path)>& show);

} // namespace WorkspaceListing
} // namespace wendroft
