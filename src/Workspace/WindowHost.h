#pragma once

#include "Workspace/Loading.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QMainWindow;

namespace wendroft {

class DocumentTab;

// What the window's helpers (saving, closing, outside changes, notices, export) ask of the window
// they serve: its tabs, its one sheet, its titles and its errors. Main thread only.
class WindowHost
{
public:
    virtual ~WindowHost() = default;

    // The widget the window's dialogs belong to.
    virtual QMainWindow* window() const = 0;
    virtual const std::vector<std::shared_ptr<DocumentTab>>& tabs() const = 0;
    virtual DocumentTab& current() const = 0;
    // The tab's owner while the window still holds it, else null: how a late answer learns that
    // its tab is gone.
    virtual std::shared_ptr<DocumentTab> shared(const DocumentTab& tab) const = 0;
    virtual void select(DocumentTab& tab, Loading loading) = 0;
    virtual std::optional<QString> workspaceRoot() const = 0;
    virtual QString documentTitle(DocumentTab& tab) = 0;
    // Whether a tab other than this one, in any window, shows the file at path.
    virtual bool showsElsewhere(const DocumentTab& tab, const QString& path) const = 0;

    // The window-modal dialog in front of the window: one at a time, answered asynchronously.
    virtual QDialog* sheet() const = 0;
    virtual void presentSheet(QDialog* dialog) = 0;
    virtual void showError(const QString& message) = 0;

    // A delay of the window in milliseconds, shortened in tests.
    virtual int delay(int milliseconds) const = 0;
    // The tab's title or its changed mark may read differently now.
    virtual void tabDidChange(DocumentTab& tab) = 0;
    // The tab's text was replaced by the file's.
    virtual void tabWasReloaded(DocumentTab& tab) = 0;
};

} // namespace wendroft
