#pragma once

#include <QString>

namespace wendroft {

// The desktop's file manager.
class FileBrowser
{
public:
    FileBrowser() = delete;

    // Shows the item selected in its folder through the file manager's D-Bus service
    // (org.freedesktop.FileManager1); where no file manager answers, the folder opens instead.
    static void reveal(const QString& path);
};

} // namespace wendroft
