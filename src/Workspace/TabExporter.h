#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace wendroft {

class DocumentTab;
class WindowHost;
class WorkCancellation;

// Exports a tab as HTML or PDF to a place the user picks, and prints it: one at a time per
// window, cancellable, told in the tab's status bar. Main thread only.
class TabExporter : public QObject
{
public:
    enum class Kind { Html, Pdf };

    explicit TabExporter(WindowHost& host);
    TabExporter(const TabExporter&) = delete;
    TabExporter& operator=(const TabExporter&) = delete;

    // Asks where the current tab goes, then exports it there.
    void exportDocument(Kind kind);
    void performExport(Kind kind, DocumentTab& tab, const QString& destination);
    void printDocument();
    void cancelExport();
    bool isExporting() const { return m_task != nullptr; }

private:
    WindowHost& m_host;
    std::shared_ptr<WorkCancellation> m_task; // the running export or print
};

} // namespace wendroft
