/*
 * Holds plain-text editors in a tabbed window and tracks each tab's file, draft and unsaved edits.
 * Opening a path only records it; select() reads the file when its tab is first shown. Unsaved
 * work is a difference between two counters, and edits also start a timer that stores a draft.
 * Closing is a chain of completions: eventFilter() holds the window's Close event back,
 * prepareToClose() walks the tabs, and confirmClose() saves or asks. Tabs are appended to and
 * removed from m_tabs and the tab widget at the same index, because code here uses one index for
 * both.
 */
#include "App/PlainDocumentWindow.h"

#include "App/AppDelegate.h"
#include "App/Preferences.h"
#include "Document/FileSystem.h"
#include "Editor/Theme/EditorTheme.h"
#include "Support/Localization.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace wendroft {
namespace {

// Edits settle for this long before their draft is written.
constexpr int kDraftDelayMs = 1000;

} // namespace

// One tab's state. With a file it is a loaded document; with a deferred path it waits to be read;
// with neither it is untitled or a recovered draft. It is held by pointer so that its address
// stays the same while m_tabs grows, since the timer and editor connections keep a reference to
// it.
struct PlainDocumentWindow::Tab
{
    QPlainTextEdit* editor = nullptr; // owned by the tab widget
    std::shared_ptr<MarkdownFile> file;
    std::optional<QString> deferredPath; // a file not loaded yet
    std::optional<QString> recoveredFrom; // the file a recovered draft was made from
    bool loaded = false;
    // True while setText() fills the editor, so that the change is not counted as the user's edit.
    bool settingText = false;
    bool hasExternalConflict = false;
    bool themeIsStale = false;
    // Raised by each edit and each setText(). The tab is dirty while this differs from
    // savedRevision, so undoing back to the saved text still counts as a change.
    int revision = 0;
    int savedRevision = 0;
    // Approval holds for one revision only: given at 7, it no longer counts once an edit makes it
    // 8.
    std::optional<int> closeApproval; // the revision the user let go unsaved
    // Also identifies the tab in callbacks that run later, when a pointer to it might no longer be
    // valid.
    QUuid draftID = QUuid::createUuid();
    QTimer draftTimer;
};

PlainDocumentWindow::PlainDocumentWindow(QObject* parent)
    : DocumentWindow(parent)
    , m_window(std::make_unique<QMainWindow>())
    , m_tabWidget(new QTabWidget)
{
    m_tabWidget->setDocumentMode(true);
    // The tab bar is shown only when there are at least two tabs.
    m_tabWidget->tabBar()->setAutoHide(true);
    m_window->setCentralWidget(m_tabWidget);
    m_window->resize(900, 640);
    m_window->installEventFilter(this);
    // Connected before the first tab is made. It covers tab changes made by the user as well as
    // those the tab widget makes itself, so a deferred file is loaded in either case.
    connect(m_tabWidget, &QTabWidget::currentChanged, this, [this] {
        if (Tab* tab = current())
            select(*tab);
    });
    makeTab();
    updateTitle();
}

PlainDocumentWindow::~PlainDocumentWindow()
{
    // The widgets go first, and tell this object nothing on their way out.
    m_window->removeEventFilter(this);
    // Removing pages can change the current tab, which would otherwise call select() during
    // destruction.
    disconnect(m_tabWidget, nullptr, this, nullptr);
    for (const auto& tab : m_tabs)
        disconnect(tab->editor->document(), nullptr, this, nullptr);
    m_window.reset();
}

QMainWindow* PlainDocumentWindow::window() const
{
    return m_window.get();
}

// A recovered draft has no location, even when the file it came from is known, so it is neither
// matched by openFile() nor listed in tabLocations().
std::optional<QString> PlainDocumentWindow::location(const Tab& tab)
{
    if (tab.file)
        return tab.file->url();
    return tab.deferredPath;
}

bool PlainDocumentWindow::isDirty(const Tab& tab)
{
    return tab.loaded && tab.revision != tab.savedRevision;
}

bool PlainDocumentWindow::isDirty(int index) const
{
    return isDirty(*m_tabs.at(index));
}

QStringList PlainDocumentWindow::tabLocations() const
{
    QStringList paths;
    for (const auto& tab : m_tabs) {
        if (const std::optional<QString> path = location(*tab))
            paths.append(*path);
    }
    return paths;
}

std::optional<QString> PlainDocumentWindow::currentLocation() const
{
    const Tab* tab = current();
    return tab ? location(*tab) : std::nullopt;
}

bool PlainDocumentWindow::isPristineUntitled() const
{
    return !m_root && m_tabs.size() == 1 && !location(*m_tabs.front()) && !isDirty(*m_tabs.front());
}

int PlainDocumentWindow::currentIndex() const
{
    return m_tabWidget->currentIndex();
}

QPlainTextEdit* PlainDocumentWindow::editor(int index) const
{
    return m_tabs.at(index)->editor;
}

// Null when there is no tab. The upper bound matters too, as m_tabs can briefly be shorter than
// the tab widget while closeTab() runs.
PlainDocumentWindow::Tab* PlainDocumentWindow::current() const
{
    const int index = m_tabWidget->currentIndex();
    return index >= 0 && index < int(m_tabs.size()) ? m_tabs[index].get() : nullptr;
}

PlainDocumentWindow::Tab& PlainDocumentWindow::makeTab()
{
    auto tab = std::make_unique<Tab>();
    Tab& made = *tab;
    made.editor = new QPlainTextEdit;
    made.draftTimer.setSingleShot(true);
    made.draftTimer.setInterval(kDraftDelayMs);
    connect(&made.draftTimer, &QTimer::timeout, this, [this, &made] { storeDraft(made); });
    connect(made.editor->document(), &QTextDocument::contentsChanged, this, [this, &made] {
        if (made.settingText)
            return;
        ++made.revision;
        // Starting a running timer begins the wait again, so a draft is stored one second after
        // the last edit and not during steady typing.
        made.draftTimer.start();
        updateTitle();
    });
    // The entry must be in m_tabs before addTab(): adding the first page makes it current and
    // emits currentChanged, whose handler looks the tab up with current().
    m_tabs.push_back(std::move(tab));
    m_tabWidget->addTab(made.editor, title(made));
    return made;
}

// Reuses the current tab if it has no location and nothing unsaved. Other tabs are not considered,
// even if they are empty.
PlainDocumentWindow::Tab& PlainDocumentWindow::reusableOrNewTab()
{
    Tab* tab = current();
    if (tab && !location(*tab) && !isDirty(*tab))
        return *tab;
    return makeTab();
}

// Brings a tab to the front and does the work put off until then, reading its file and applying a
// changed theme. Changing the index emits currentChanged and so enters this method again; by then
// the file is loaded and the index matches, so the inner call goes no deeper.
void PlainDocumentWindow::select(Tab& tab)
{
    if (!tab.loaded && tab.deferredPath)
        load(tab);
    if (tab.themeIsStale) {
        tab.themeIsStale = false;
        QFont font = tab.editor->font();
        font.setPointSizeF(EditorTheme::current().bodySize);
        tab.editor->setFont(font);
    }
    const int index = m_tabWidget->indexOf(tab.editor);
    if (m_tabWidget->currentIndex() != index)
        m_tabWidget->setCurrentIndex(index);
    tab.editor->setFocus();
    updateTitle();
}

void PlainDocumentWindow::load(Tab& tab)
{
    const QString path = *tab.deferredPath;
    auto file = MarkdownFile::read(path);
    if (!file) {
        // A file that cannot be read leaves an empty, clean untitled tab. Dropping the path before
        // the message is shown keeps the tab from trying the same file again.
        tab.deferredPath.reset();
        setText(tab, QString(), true);
        QMessageBox::warning(
            m_window.get(), L(QStringLiteral("app.name")), file.error().localizedDescription());
        return;
    }
    tab.file = *file;
    tab.deferredPath.reset();
    const std::optional<DecodedText> source = tab.file->source();
    setText(tab, source ? source->text : QString(), true);
    emit fileUsed(path);
}

// Replaces the whole text and marks the tab loaded. Revisions start at 0 and only grow, so a
// savedRevision of -1 can never match: a first call gives 1 and 1 when clean, but 1 and -1, and
// thus dirty, for a recovered draft.
void PlainDocumentWindow::setText(Tab& tab, const QString& text, bool clean)
{
    tab.settingText = true;
    tab.editor->setPlainText(text);
    tab.settingText = false;
    tab.loaded = true;
    ++tab.revision;
    tab.savedRevision = clean ? tab.revision : -1;
    tab.hasExternalConflict = false;
    updateTitle();
}

QString PlainDocumentWindow::title(const Tab& tab) const
{
    if (const std::optional<QString> path = location(tab))
        return FileSystem::fileName(*path);
    if (tab.recoveredFrom)
        return FileSystem::fileName(*tab.recoveredFrom);
    return L(QStringLiteral("document.untitled"));
}

void PlainDocumentWindow::updateTitle()
{
    for (size_t i = 0; i < m_tabs.size(); ++i)
        m_tabWidget->setTabText(
            int(i), title(*m_tabs[i]) + (isDirty(*m_tabs[i]) ? QStringLiteral(" •") : QString()));
    const Tab* tab = current();
    QString text = tab ? title(*tab) : L(QStringLiteral("app.name"));
    if (m_root)
        text += QStringLiteral(" — ") + FileSystem::fileName(*m_root);
    // Qt replaces this placeholder with its modified mark while setWindowModified() is on, and
    // removes it otherwise.
    text += QStringLiteral("[*]");
    m_window->setWindowTitle(text);
    m_window->setWindowModified(tab && isDirty(*tab));
}

// A file that is already open, or waiting in a deferred tab, is brought forward instead of being
// opened twice.
void PlainDocumentWindow::openFile(const QString& path)
{
    for (const auto& tab : m_tabs) {
        const std::optional<QString> shown = location(*tab);
        if (shown && MarkdownFile::sameLocation(*shown, path)) {
            select(*tab);
            return;
        }
    }
    Tab& tab = reusableOrNewTab();
    tab.file.reset();
    tab.recoveredFrom.reset();
    tab.loaded = false;
    tab.deferredPath = path;
    select(tab);
}

void PlainDocumentWindow::openWorkspace(const QString& folder, bool)
{
    m_root = QDir::cleanPath(folder);
    updateTitle();
}

void PlainDocumentWindow::restoreFiles(
    const QStringList& paths, const std::optional<QString>& active)
{
    for (const QString& path : paths) {
        if (tabLocations().contains(path))
            continue;
        Tab& tab = reusableOrNewTab();
        tab.deferredPath = path;
        tab.loaded = false;
        m_tabWidget->setTabText(m_tabWidget->indexOf(tab.editor), title(tab));
    }
    for (const auto& tab : m_tabs) {
        if (active && location(*tab) == active) {
            select(*tab);
            return;
        }
    }
    if (Tab* tab = current())
        select(*tab);
}

void PlainDocumentWindow::openRecovered(const DraftStore::Draft& draft)
{
    Tab& tab = reusableOrNewTab();
    tab.file.reset();
    tab.deferredPath.reset();
    // Taking over the draft's id means that later drafts replace the recovered one, and that
    // saving or discarding removes it.
    tab.draftID = draft.id;
    tab.recoveredFrom = draft.file;
    // Marked as not clean: the text exists only as a draft, so closing has to ask about it.
    setText(tab, draft.text, false);
    select(tab);
}

void PlainDocumentWindow::showUntitled(const std::optional<QString>& markdown, TabChoice choice)
{
    Tab& tab = choice == TabChoice::ReusePristine ? reusableOrNewTab() : makeTab();
    tab.draftTimer.stop();
    tab.file.reset();
    tab.deferredPath.reset();
    tab.recoveredFrom.reset();
    setText(tab, markdown.value_or(QString()), true);
    select(tab);
}

void PlainDocumentWindow::preferencesChanged()
{ }

// Marks every tab but updates only the current one; the others get their font when select() shows
// them.
void PlainDocumentWindow::reloadTheme()
{
    for (const auto& tab : m_tabs)
        tab->themeIsStale = true;
    if (Tab* tab = current())
        select(*tab);
}

// Decides between asking and going on quietly. A dirty file is saved without a question when
// autosave is on and there is no conflict. Untitled text is asked about unless it is only white
// space, in which case it is dropped.
bool PlainDocumentWindow::needsPrompt(const Tab& tab) const
{
    if (!isDirty(tab))
        return false;
    if (tab.file)
        return !Preferences::autosave() || tab.hasExternalConflict;
    return !tab.editor->toPlainText().trimmed().isEmpty();
}

void PlainDocumentWindow::prepareToClose(Completion completion)
{
    // Approvals from an earlier, cancelled attempt must not count for this one.
    for (const auto& tab : m_tabs)
        tab->closeApproval.reset();
    closeTabs(0, std::move(completion));
}

// The tabs are handled in order; one that is closed meanwhile is skipped.
void PlainDocumentWindow::closeTabs(size_t index, Completion completion)
{
    if (index >= m_tabs.size()) {
        // Checks the tabs again at the end, because one approved early may have been edited while
        // a later one was being asked about.
        completion(isCloseApproved());
        return;
    }
    // The answer may come much later, from a dialog, so the window is held by a guarded pointer.
    // The first refusal ends the walk.
    confirmClose(*m_tabs[index], [self = QPointer(this), index, completion](bool approved) {
        if (!self || !approved) {
            completion(false);
            return;
        }
        self->closeTabs(index + 1, completion);
    });
}

// Calls back with whether the tab may close. The tab is looked up again by its id, as it may be
// gone when the answer comes. Approval is recorded only if it is still dirty, which means its text
// is being let go; a saved tab needs none.
void PlainDocumentWindow::confirmClose(Tab& tab, Completion completion)
{
    const auto record = [self = QPointer(this), id = tab.draftID, completion](bool approved) {
        if (!self) {
            completion(false);
            return;
        }
        for (const auto& candidate : self->m_tabs) {
            if (candidate->draftID == id && approved && isDirty(*candidate))
                candidate->closeApproval = candidate->revision;
        }
        completion(approved);
    };
    if (needsPrompt(tab))
        ask(tab, record);
    else
        save(tab, record);
}

// Asks without blocking: open() returns at once and the completion runs when the box is finished.
// Meanwhile m_sheet makes validateCommand() refuse the tab commands.
void PlainDocumentWindow::ask(Tab& tab, Completion completion)
{
    select(tab);
    auto* box = new QMessageBox(m_window.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    const bool untitled = !tab.file;
    box->setText(untitled ? L(QStringLiteral("alert.saveUntitled.title"))
                          : L(QStringLiteral("alert.saveChanges.title"), false, title(tab)));
    box->setInformativeText(untitled ? L(QStringLiteral("alert.saveUntitled.message"))
                                     : L(QStringLiteral("alert.saveChanges.message")));
    QPushButton* saveButton
        = box->addButton(tab.hasExternalConflict ? L(QStringLiteral("banner.saveAs"))
                                                 : L(QStringLiteral("alert.save")),
            QMessageBox::AcceptRole);
    box->addButton(L(QStringLiteral("alert.cancel")), QMessageBox::RejectRole);
    QPushButton* discardButton
        = box->addButton(L(QStringLiteral("alert.discard")), QMessageBox::DestructiveRole);
    box->setDefaultButton(saveButton);
    box->setWindowModality(Qt::WindowModal);
    m_sheet = box;
    connect(box, &QMessageBox::finished, this,
        [this, box, saveButton, discardButton, id = tab.draftID, completion] {
            m_sheet = nullptr;
            Tab* answered = nullptr;
            for (const auto& candidate : m_tabs) {
                if (candidate->draftID == id)
                    answered = candidate.get();
            }
            if (!answered) {
                completion(false);
                return;
            }
            // Compared by button and not by label, since the labels are localized and the save
            // button's text varies. Any answer other than these two counts as cancelling.
            if (box->clickedButton() == discardButton) {
                completion(true);
            } else if (box->clickedButton() == saveButton) {
                // A tab without a file, or whose file has changed elsewhere, needs a new target,
                // so saving leads to the file panel.
                if (answered->file && !answered->hasExternalConflict)
                    save(*answered, completion);
                else
                    presentSavePanel(*answered, completion);
            } else {
                completion(false);
            }
        });
    box->open();
}

// Writes the tab to its file and reports success. With nothing to write, or no file to write to,
// it reports success at once; callers that need an untitled text kept must use presentSavePanel().
void PlainDocumentWindow::save(Tab& tab, Completion completion)
{
    if (!isDirty(tab) || !tab.file) {
        completion(true);
        return;
    }
    if (tab.hasExternalConflict) {
        completion(false);
        return;
    }
    const auto written = tab.file->save(tab.editor->toPlainText(), [] { return true; });
    if (!written) {
        // Only a conflict sets the flag; from then on this method refuses to write, and closing
        // offers the file panel instead.
        tab.hasExternalConflict = written.error().kind == MarkdownFile::FileError::Kind::Conflict;
        QMessageBox::warning(
            m_window.get(), L(QStringLiteral("app.name")), written.error().localizedDescription());
        completion(false);
        return;
    }
    tab.savedRevision = tab.revision;
    tab.draftTimer.stop();
    DraftStore::remove(tab.draftID);
    emit fileUsed(tab.file->url());
    updateTitle();
    // Has to stay last, because the completion may close the tab and destroy what the reference
    // points to.
    completion(true);
}

void PlainDocumentWindow::presentSavePanel(Tab& tab, Completion completion)
{
    auto* panel = new QFileDialog(m_window.get());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setDefaultSuffix(QStringLiteral("md"));
    panel->setWindowModality(Qt::WindowModal);
    const QUuid id = tab.draftID;
    connect(panel, &QFileDialog::finished, this, [this, panel, id, completion](int result) {
        Tab* chosen = nullptr;
        for (const auto& candidate : m_tabs) {
            if (candidate->draftID == id)
                chosen = candidate.get();
        }
        const QStringList files = panel->selectedFiles();
        if (!chosen || result != QDialog::Accepted || files.isEmpty()) {
            completion(false);
            return;
        }
        const QString path = files.front();
        // The version of what is at the chosen path now, handed on as the state expected there. It
        // stays empty when nothing could be read.
        std::optional<MarkdownFile::Version> expected;
        if (const auto contents = MarkdownFile::readContents(path); contents && *contents)
            expected = MarkdownFile::version(**contents);
        chosen->file = MarkdownFile::saveAsTarget(path, chosen->file.get(), expected);
        chosen->hasExternalConflict = false;
        chosen->recoveredFrom.reset();
        // Makes a loaded tab count as dirty, so that save() writes to the new target even if the
        // text has not changed since the last save.
        ++chosen->revision;
        save(*chosen, completion);
    });
    panel->open();
}

// Clean tabs pass. A dirty one passes only if its current revision is the one that was approved;
// without any approval the comparison fails.
bool PlainDocumentWindow::isCloseApproved() const
{
    for (const auto& tab : m_tabs) {
        if (isDirty(*tab) && tab->closeApproval != tab->revision)
            return false;
    }
    return true;
}

void PlainDocumentWindow::discardDrafts()
{
    for (const auto& tab : m_tabs) {
        tab->draftTimer.stop();
        DraftStore::remove(tab->draftID);
    }
}

// Writes pending drafts now instead of waiting for their timers.
void PlainDocumentWindow::storeDrafts()
{
    for (const auto& tab : m_tabs) {
        tab->draftTimer.stop();
        if (isDirty(*tab))
            storeDraft(*tab);
    }
}

void PlainDocumentWindow::storeDraft(Tab& tab)
{
    if (!isDirty(tab)) {
        DraftStore::remove(tab.draftID);
        return;
    }
    // A recovered draft that still has no file of its own keeps naming the file it was first made
    // from.
    const std::optional<QString> file
        = tab.file ? std::optional(tab.file->url()) : tab.recoveredFrom;
    // The text is read from the editor here and captured, so the callback touches no widget
    // whenever it is run.
    DraftStore::store(tab.draftID, file, [text = tab.editor->toPlainText()] { return text; });
}

void PlainDocumentWindow::closeTab(Tab& tab)
{
    tab.draftTimer.stop();
    DraftStore::remove(tab.draftID);
    const int index = m_tabWidget->indexOf(tab.editor);
    // Copied out first, because erasing the entry destroys the Tab that the parameter refers to.
    QWidget* editor = tab.editor;
    // Goes before removeTab(), which may emit currentChanged: with A, B, C and B closed, the
    // handler must find C at index 1. For the last tab it finds nothing.
    m_tabs.erase(m_tabs.begin() + index);
    m_tabWidget->removeTab(index);
    delete editor;
    if (m_tabs.empty())
        m_window->close();
    else
        updateTitle();
}

// An empty result means that the command is not one this window answers for.
std::optional<CommandState> PlainDocumentWindow::validateCommand(const Command& command)
{
    const QByteArray& a = command.action;
    const bool tabAction = a == "closeCurrentTab:" || a == "selectNextTab:"
        || a == "selectPreviousTab:" || a == "selectTabByNumber:";
    // While a question about a tab is open, switching, closing or adding tabs would change what it
    // refers to.
    if (m_sheet && (tabAction || a == "newTab:"))
        return CommandState { false };
    if (a == "selectNextTab:" || a == "selectPreviousTab:" || a == "selectTabByNumber:")
        return CommandState { m_tabs.size() > 1 };
    if (tabAction || a == "saveDocument:" || a == "saveDocumentAs:")
        return CommandState {};
    return std::nullopt;
}

bool PlainDocumentWindow::performCommand(const Command& command)
{
    const QByteArray& a = command.action;
    Tab* tab = current();
    if (!tab)
        return false;
    const int count = int(m_tabs.size());
    const int index = m_tabWidget->currentIndex();
    if (a == "selectNextTab:") {
        // Both directions wrap around. With three tabs, next from 2 gives 3 % 3 = 0, and previous
        // from 0 gives (0 + 3 - 1) % 3 = 2; adding the count keeps the value from going negative.
        select(*m_tabs[(index + 1) % count]);
    } else if (a == "selectPreviousTab:") {
        select(*m_tabs[(index + count - 1) % count]);
    } else if (a == "selectTabByNumber:") {
        // Tag 9 means the last tab, however many there are. Smaller numbers are held within range:
        // with three tabs, 2 selects the second and 5 the third.
        const int number = command.tag >= 9 ? count : std::clamp(command.tag, 1, count);
        select(*m_tabs[number - 1]);
    } else if (a == "saveDocument:") {
        if (tab->file)
            save(*tab, [](bool) {});
        else
            presentSavePanel(*tab, [](bool) {});
    } else if (a == "saveDocumentAs:") {
        presentSavePanel(*tab, [](bool) {});
    } else if (a == "closeCurrentTab:") {
        // The tab is found again by its id once the answer is in, since the pointer may be out of
        // date by then.
        confirmClose(*tab, [self = QPointer(this), id = tab->draftID](bool approved) {
            if (!self || !approved)
                return;
            for (const auto& candidate : self->m_tabs) {
                if (candidate->draftID == id) {
                    self->closeTab(*candidate);
                    return;
                }
            }
        });
    } else {
        return false;
    }
    return true;
}

// Closing the window asks about its tabs first; the registry hears of it only once it goes.
bool PlainDocumentWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window.get() || event->type() != QEvent::Close || m_closeAccepted)
        return DocumentWindow::eventFilter(watched, event);
    // Ignoring the event and returning true keeps the window open while the tabs are asked about.
    // A further Close event during that time is swallowed without starting a second round.
    event->ignore();
    if (m_closing)
        return true;
    m_closing = true;
    prepareToClose([self = QPointer(this)](bool approved) {
        if (!self)
            return;
        self->m_closing = false;
        if (!approved)
            return;
        // Set before close(), so that the filter lets the next Close event through. The drafts go
        // only now, after every tab has been approved; a cancelled close keeps them.
        self->m_closeAccepted = true;
        self->discardDrafts();
        emit self->closing();
        self->m_window->close();
    });
    return true;
}

} // namespace wendroft
