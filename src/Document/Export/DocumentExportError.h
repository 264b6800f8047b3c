#pragma once

#include <QString>

namespace wendroft {

// Why an HTML or PDF export failed. toString() is the message the export command shows.
struct DocumentExportError
{
    enum class Code {
        Diagram, // the renderer refused a diagram or formula; detail holds its message
        Assets, // an image, diagram or formula could not be placed; path names a picture that
                // failed
        Budget, // the page would grow beyond its limits
        Cancelled,
        FileSystem, // path could not be read or written; detail holds the system's reason
    };

    Code code = Code::Assets;
    QString detail;
    QString path;

    static DocumentExportError diagram(const QString& message)
    {
        return { Code::Diagram, message, {} };
    }
    static DocumentExportError assets() { return { Code::Assets, {}, {} }; }
    // A picture that cannot go into the page: its path (or its address as written) and why.
    static DocumentExportError picture(const QString& path, const QString& reason)
    {
        return { Code::Assets, reason, path };
    }
    static DocumentExportError budget() { return { Code::Budget, {}, {} }; }
    static DocumentExportError cancelled() { return { Code::Cancelled, {}, {} }; }
    static DocumentExportError fileSystem(const QString& path, const QString& reason)
    {
        return { Code::FileSystem, reason, path };
    }

    QString toString() const;
    friend bool operator==(const DocumentExportError&, const DocumentExportError&) = default;
};

} // namespace wendroft
