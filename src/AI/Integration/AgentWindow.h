#pragma once

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/CancellationToken.h"
#include "Document/MarkdownFile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace wendroft {

class AgentTabEditor;

// What the assistant's environment needs of its document window: the workspace folder, the tabs
// in order and their editors, opening a file in a tab, the window's answers to moved and trashed
// files, keyboard focus and asking the user. Paths are absolute local paths. Tabs are named by ids
// that no other tab of the window ever takes. Main thread only.
class AgentWindow : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgentWindow)

public:
    using TabId = quint64;

    using QObject::QObject;

    virtual std::optional<QString> workspaceRoot() const = 0;
    virtual QList<TabId> tabs() const = 0;
    virtual std::optional<TabId> currentTab() const = 0;
    // As the tab strip shows it.
    virtual QString title(TabId tab) const = 0;
    // The tab's file, else the file it waits to load.
    virtual std::optional<QString> fileLocation(TabId tab) const = 0;
    // The file the tab has loaded, as it last read or saved it; nullptr before that and for an
    // untitled document.
    virtual std::shared_ptr<MarkdownFile> file(TabId tab) const = 0;
    virtual bool isDirty(TabId tab) const = 0;
    // Reads the file of a tab that has not loaded it yet; false after telling the user why.
    [[nodiscard]] virtual bool load(TabId tab) = 0;
    // Makes the tab the current one and shows it.
    virtual void select(TabId tab) = 0;
    // Opens the file in a tab (the one already showing it, a pristine untitled current tab or a
    // new one), then selects and loads it; false when the window could not.
    [[nodiscard]] virtual bool openFile(const QString& path) = 0;
    // The editor of a tab, made on first use; nullptr for a tab that is gone.
    virtual AgentTabEditor* editor(TabId tab) = 0;

    // Every tab of the file follows it and keeps its text, unsaved changes included.
    virtual void fileMoved(const QString& from, const QString& to) = 0;
    // A tab of the file with unsaved changes keeps its text; a clean one closes.
    virtual void fileTrashed(const QString& path) = 0;

    // The object with keyboard focus in the window, if any.
    virtual QObject* focusOwner() const = 0;
    virtual void giveFocus(QObject* owner) = 0;

    // Asks on the window, modal for it alone; false for anything but the action button, and when
    // `cancel` fires while the question is up.
    virtual QCoro::Task<bool> ask(ApprovalRequest request, CancellationToken cancel) = 0;
};

} // namespace wendroft
