#pragma once

#include "Document/DraftStore.h"
#include "Support/CommandResponder.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMainWindow;

namespace wendroft {

// What the application needs of one document window: its place in the registry, where files and
// folders open, what the saved session records, and its share of the quit flow. The window
// answers the window-level menu commands as a responder. It emits closing() once it has decided
// to close, before it goes away; the registry then drops it.
class DocumentWindow : public QObject, public CommandResponder
{
    Q_OBJECT

public:
    // Whether showUntitled() may reuse an empty untitled current tab or always appends one.
    enum class TabChoice { ReusePristine, Append };

    using Completion = std::function<void(bool)>;

    using QObject::QObject;

    virtual QMainWindow* window() const = 0;

    // The workspace folder, standardized; none without one.
    virtual std::optional<QString> workspaceRoot() const = 0;
    // The paths of the tabs that have a location (a file, or a restored file not yet loaded), in
    // tab order, and the current tab's.
    virtual QStringList tabLocations() const = 0;
    virtual std::optional<QString> currentLocation() const = 0;
    // No workspace folder, one tab, and that tab untitled and unchanged.
    virtual bool isPristineUntitled() const = 0;

    // Shows the file: selects the tab already showing it, else reuses an empty untitled current
    // tab or adds one, and loads it.
    virtual void openFile(const QString& path) = 0;
    virtual void openWorkspace(const QString& folder, bool keepCurrentFile) = 0;
    // Adds the files as tabs loaded when first shown (duplicates skipped) and selects active's.
    virtual void restoreFiles(const QStringList& paths, const std::optional<QString>& active) = 0;
    // Shows the draft as an untitled document that remembers the draft and its file.
    virtual void openRecovered(const DraftStore::Draft& draft) = 0;
    // A clean untitled document holding the text (an empty one without), selected.
    virtual void showUntitled(const std::optional<QString>& markdown, TabChoice choice) = 0;

    // The autosave or spell-checking setting changed.
    virtual void preferencesChanged() = 0;
    // The editor theme's size or width changed: the current tab restyles now, the others when
    // they are next shown.
    virtual void reloadTheme() = 0;

    // The window's step of the quit walk: saves or asks about each tab in order; false as soon as
    // one answer cancels.
    virtual void prepareToClose(Completion completion) = 0;
    // Every dirty tab was let go by the user at its current revision.
    virtual bool isCloseApproved() const = 0;
    // The quit goes ahead: stop writing drafts and delete those of every tab.
    virtual void discardDrafts() = 0;
    // Tells the user what went wrong, in an alert in front of the window; nothing while another
    // alert or panel is in front of it.
    virtual void showError(const QString& message) = 0;
    // Termination without prompts: write the draft of every changed tab now.
    virtual void storeDrafts() = 0;

    // Opens a file or folder the way the application opens it, in the window that already shows
    // it, else the preferred window (none: the front one); returns the window that shows it, none
    // when nothing opened or the application is gone. Set by the application.
    std::function<DocumentWindow*(const QString& path, DocumentWindow* preferred)> openInWorkspace;

signals:
    void closing();
    // A tab loaded the file or wrote it: the file counts as recently used.
    void fileUsed(const QString& path);
};

} // namespace wendroft
