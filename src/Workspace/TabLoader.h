#pragma once

#include "Document/MarkdownFile.h"
#include "Markdown/MarkdownImporter.h"
#include "Workspace/Loading.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace wendroft {

class DocumentTab;
class SerialQueue;
class WindowHost;

// Brings a tab's deferred file in: read, decoded and imported at once or on the document-loading
// queue, then installed in the tab. Only installing touches an editor; the window hears of the
// outcome. Main thread only.
class TabLoader : public QObject
{
public:
    // Texts longer than this many UTF-8 bytes open in source mode without an import.
    static constexpr qsizetype kLargeTextBytes = 524287;

    explicit TabLoader(WindowHost& host);
    TabLoader(const TabLoader&) = delete;
    TabLoader& operator=(const TabLoader&) = delete;

    // The file is in the tab.
    std::function<void(DocumentTab&)> onLoaded;
    // The file could not be read; message says why in the user's words.
    std::function<void(DocumentTab&, const QString& message)> onFailed;

    // "wendroft.document-loading": the reading of documents that open in the background.
    static SerialQueue& queue();

    // Loads the tab's deferred file, at once or on the loading queue; a load already running goes
    // on. False only when a load at once failed.
    bool load(DocumentTab& tab, Loading loading);

private:
    struct Loaded
    {
        std::shared_ptr<MarkdownFile> file;
        QString text;
        std::optional<MarkdownImporter::Result> prepared;
        StartMode start = StartMode::Rich;
    };
    static bool isLarge(const QString& text);
    bool loadNow(DocumentTab& tab, const QString& path);
    void loadInBackground(DocumentTab& tab, const QString& path);

    WindowHost& m_host;
};

} // namespace wendroft
