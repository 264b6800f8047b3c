/*
 * Shows a workspace folder as a tree and turns clicks, keys and menu commands into changes on
 * disk, which the owner hears of through callbacks. The disk is changed first: nodes are then
 * reloaded, the model is reset, folders are expanded again and the open document's row is selected
 * anew. While the code itself moves the selection, m_programmatic is set, so selectionChanged does
 * not take it for the user's choice. A rename spans two calls, beginRename and endRename, linked
 * by m_renamingNode, and reports from the watcher do not reload the tree in between. A new
 * document goes through the same rename before it is opened, remembered in m_pendingNew.
 */
#include "Navigation/SidebarViewController.h"

#include "Appearance/Palette.h"
#include "Navigation/FileBrowser.h"
#include "Navigation/FileTreeModel.h"
#include "Platform/FileEvents/FileWatcher.h"
#include "Support/Localization.h"
#include "Support/NativePath.h"
#include "Support/SymbolCache.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace wendroft {

namespace {

constexpr int kHeaderTop = 4;
constexpr int kHeaderHeight = 30;

// The extension after the last "." when something precedes it and follows it.
QString extensionOf(const QString& name)
{
    // "notes.md" gives "md" and "a.tar.gz" gives "gz"; ".profile" (dot at 0), "draft." (dot last)
    // and "README" (-1) give an empty string.
    const auto dot = name.lastIndexOf(u'.');
    return dot > 0 && dot < name.size() - 1 ? name.mid(dot + 1) : QString();
}

// Uses lstat, which does not follow links, so a link whose target is gone still counts as
// occupying the name. A failed lstat reads as nothing there, whatever the reason.
bool somethingAt(const QString& path)
{
    struct stat info
    {
    };
    return lstat(NativePath::encode(path).constData(), &info) == 0;
}

// Moves an item without replacing one that appeared at the new name meanwhile.
int moveItem(const QString& from, const QString& to)
{
    const QByteArray source = NativePath::encode(from);
    const QByteArray target = NativePath::encode(to);
    // With RENAME_NOREPLACE the test for an existing target and the move are one step in the
    // kernel, so nothing can slip in between them.
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
        == 0)
        return 0;
    // These two errors can mean that the file system lacks the flag or the kernel lacks the call,
    // and lead on to the plain rename. Others go back to the caller, such as EEXIST for a name
    // taken meanwhile.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

QString errorMessage(const QString& path, const QString& reason)
{
    // Names just the item: "/work/a.md" gives "a.md". Without a slash lastIndexOf is -1, so mid(0)
    // keeps the whole path.
    return L("error.fileSystem", false, path.mid(path.lastIndexOf(u'/') + 1), reason);
}

QIcon icon(const QString& name, const QColor& colour, qreal size)
{
    // A symbol that cannot be made yields an empty icon, so callers need no check of their own.
    const auto image = symbol(name, size, QFont::Normal, colour);
    return image ? QIcon(QPixmap::fromImage(*image)) : QIcon();
}

} // namespace

// Edits a row's name in place; the sidebar renames on disk when the editor closes. Return and
// Enter commit and Escape cancels at once, and the editor stays open while the window is inactive,
// so another application taking the focus does not end a rename.
class FileNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The editor has to stay a QLineEdit: setEditorData casts to it unchecked, and both the
    // closeEditor handler and renameField look for that type.
    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* field = new QLineEdit(parent);
        field->setFrame(false);
        return field;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    }

    // The name goes to disk when the editor closes, not through the model.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override { }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor != nullptr && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The hint is what tells the two endings apart later: RevertModelCache becomes a
                // cancel, and other hints become a commit.
                emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
                return true;
            }
            if (key->matches(QKeySequence::Cancel)) {
                emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
                return true;
            }
        }
        // Returning false still hands the event to the line edit but skips the base class, which
        // would close the editor on losing focus. Focus lost within the window does reach the base
        // class and so commits the name.
        if (event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason)
            return false;
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

SidebarOutlineView::SidebarOutlineView(SidebarViewController& owner)
    : QTreeView(&owner)
    , m_owner(owner)
{ }

void SidebarOutlineView::keyPressEvent(QKeyEvent* event)
{
    // Masking leaves out KeypadModifier, which accompanies the keypad's Enter; without it that key
    // would not compare equal to NoModifier.
    const auto modifiers = event->modifiers()
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    // During an edit these keys must not start another rename or trash the item whose name is
    // being typed.
    if (state() != QAbstractItemView::EditingState) {
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            m_owner.renameSelected();
            return;
        }
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace)
            && modifiers == Qt::ControlModifier) {
            m_owner.trashSelected();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

// m_header is created before the icon, title and button because they take it as their parent, so
// the order of these members in the class matters.
SidebarViewController::SidebarViewController(QWidget* parent)
    : QWidget(parent)
    , m_outline(new SidebarOutlineView(*this))
    , m_model(new FileTreeModel(this))
    , m_header(new QWidget(this))
    , m_folderIcon(new QLabel(m_header))
    , m_titleLabel(new QLabel(m_header))
    , m_addButton(new QToolButton(m_header))
    , m_emptyView(new QWidget(this))
{
    build();
}

SidebarViewController::~SidebarViewController()
{
    // Stopped first, while the members its reports would touch still exist.
    if (m_watcher)
        m_watcher->stop();
}

// The header's icons, tinted for the appearance; again after every change of it.
void SidebarViewController::tintIcons()
{
    // The pixmaps have their colours drawn in, so a new palette does not reach them until they are
    // made again here.
    const bool dark = Palette::isDarkAppearance(palette());
    m_folderIcon->setPixmap(
        icon(QStringLiteral("folder.fill"), Palette::brand()->resolved(dark), 16).pixmap(16, 16));
    m_addButton->setIcon(
        icon(QStringLiteral("plus"), palette().color(QPalette::PlaceholderText), 16));
}

void SidebarViewController::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        tintIcons();
}

void SidebarViewController::build()
{
    tintIcons();
    QFont title = m_titleLabel->font();
    title.setPointSizeF(13);
    title.setWeight(QFont::DemiBold);
    m_titleLabel->setFont(title);

    m_addButton->setAutoRaise(true);
    m_addButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_addButton->setToolTip(L("sidebar.new"));
    m_addButton->setAccessibleName(L("sidebar.new"));
    connect(m_addButton, &QToolButton::clicked, this, [this] {
        // exec returns once the menu has closed, so the local owner keeps the menu alive for as
        // long as it shows.
        const auto menu = newMenu();
        menu->exec(m_addButton->mapToGlobal(QPoint(0, m_addButton->height() + 4)));
    });

    m_outline->setAccessibleName(L("sidebar.accessibility"));
    // Must come before the connection to selectionModel() below, since setting a model gives the
    // view a new selection model.
    m_outline->setModel(m_model);
    m_outline->setHeaderHidden(true);
    m_outline->setIndentation(14);
    m_outline->setFrameShape(QFrame::NoFrame);
    // selectedNode relies on this when it takes the first selected row as the whole selection.
    m_outline->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view starts no edit by itself; beginRename opens the editor, so that m_renamingNode is
    // set whenever one appears.
    m_outline->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A single click already toggles a folder in rowClicked, and the view's own toggle on a double
    // click would work against it.
    m_outline->setExpandsOnDoubleClick(false);
    m_outline->setTextElideMode(Qt::ElideMiddle);
    m_outline->setUniformRowHeights(true);
    auto* names = new FileNameDelegate(this);
    m_outline->setItemDelegate(names);
    // Connected after the view's own handler, so the editor is gone from the view before the tree
    // reloads.
    connect(names, &QAbstractItemDelegate::closeEditor, this,
        [this](QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
            if (const auto* field = qobject_cast<QLineEdit*>(editor))
                endRename(field->text(),
                    hint == QAbstractItemDelegate::RevertModelCache ? RenameEnd::Cancel
                                                                    : RenameEnd::Commit);
        });
    m_outline->setContextMenuPolicy(Qt::CustomContextMenu);
    m_outline->viewport()->setAutoFillBackground(false);
    connect(m_outline, &QTreeView::clicked, this, &SidebarViewController::rowClicked);
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &SidebarViewController::selectionChanged);
    connect(m_outline, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const auto menu = contextMenu(m_outline->indexAt(point));
        // contextMenu returns a menu without actions when there is no workspace folder.
        if (!menu->isEmpty())
            menu->exec(m_outline->viewport()->mapToGlobal(point));
    });

    auto* hint = new QLabel(L("sidebar.emptyHint"), m_emptyView);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    QFont hintFont = hint->font();
    hintFont.setPointSizeF(12.5);
    hint->setFont(hintFont);
    hint->setForegroundRole(QPalette::PlaceholderText);
    auto* choose = new QPushButton(L("menu.file.openFolder"), m_emptyView);
    connect(choose, &QPushButton::clicked, this, [this] {
        if (onChooseFolder)
            onChooseFolder();
    });
    auto* stack = new QVBoxLayout(m_emptyView);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    stack->addWidget(hint);
    stack->addWidget(choose, 0, Qt::AlignHCenter);

    updateVisibility();
}

void SidebarViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_header->setGeometry(0, kHeaderTop, width(), kHeaderHeight);
    m_folderIcon->setGeometry(16, (kHeaderHeight - 16) / 2, 16, 16);
    m_addButton->setGeometry(width() - 12 - 22, (kHeaderHeight - 22) / 2, 22, 22);
    // The title starts at 39. In a pane 240 wide the button is at 240 - 12 - 22 = 206, leaving the
    // title 206 - 8 - 39 = 159. The button must be placed first because its x is read here; a very
    // narrow pane gives the title width 0.
    const int titleLeft = 16 + 16 + 7;
    const int titleHeight = m_titleLabel->sizeHint().height();
    m_titleLabel->setGeometry(titleLeft, (kHeaderHeight - titleHeight) / 2,
        std::max(m_addButton->x() - 8 - titleLeft, 0), titleHeight);
    const int top = kHeaderTop + kHeaderHeight + 2;
    m_outline->setGeometry(0, top, width(), std::max(height() - top, 0));
    // A pane 200 wide gives 160, one 400 wide stops at 240, and one below 40 gives 0 instead of a
    // negative width. The height follows from this width because the hint wraps, and the block is
    // centred 30 above the middle.
    const int emptyWidth = std::max(std::min(width() - 40, 240), 0);
    const int emptyHeight = m_emptyView->layout()->totalHeightForWidth(emptyWidth);
    m_emptyView->setGeometry(
        (width() - emptyWidth) / 2, height() / 2 - 30 - emptyHeight / 2, emptyWidth, emptyHeight);
}

// Has to run after each change between having a root and having none, as the tree and the empty
// state exclude each other.
void SidebarViewController::updateVisibility()
{
    m_header->setVisible(m_root != nullptr);
    m_outline->setVisible(m_root != nullptr);
    m_emptyView->setVisible(m_root == nullptr);
}

void SidebarViewController::setRoot(const QString& folder)
{
    // Cleaning makes "/work/notes/" equal "/work/notes", so another spelling of the present folder
    // does not rebuild the tree.
    const QString path = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if ((m_root ? m_root->path() : QString()) == path)
        return;
    if (m_watcher) {
        m_watcher->stop();
        m_watcher.reset();
    }
    // A rename still open is abandoned: endRename finds no node and leaves without touching the
    // disk.
    m_renamingNode.reset();
    m_pendingNew.clear();
    if (path.isEmpty()) {
        m_root.reset();
        m_titleLabel->clear();
        m_titleLabel->setToolTip(QString());
    } else {
        m_root = FileNode::makeRoot(path);
        m_root->reload();
        m_titleLabel->setText(NativePath::shown(m_root->name()));
        m_titleLabel->setToolTip(NativePath::shown(path));
        m_watcher
            = std::make_unique<FileWatcher>(FileWatcher::Options { path, FileContents::Ignored,
                                                std::nullopt, FileTree::ignoredDirectories() },
                [self = QPointer(this)](const ChangedFolders& folders) {
                    // A report can arrive after the sidebar is gone, hence the guarded pointer
                    // instead of a plain this.
                    if (!self)
                        return;
                    if (self->onFilesChanged)
                        self->onFilesChanged();
                    // Reloading could reset the model and take the name field away under the
                    // user's hands. Nothing is lost by skipping it, since endRename reloads all
                    // loaded folders. The owner has been told above in either case.
                    if (!self->m_renamingNode)
                        self->reloadTree(folders);
                });
    }
    m_programmatic = true;
    m_model->setRoot(m_root);
    m_programmatic = false;
    updateVisibility();
    // The document may have been recorded under another root or none, so its path is worked out
    // again for this one and its row selected.
    reveal(m_openedFile);
}

// Reloads the reported folders among those loaded (all loaded folders without a set), then
// rebuilds the view only when some folder's children changed, expanding again what was expanded.
void SidebarViewController::reloadTree(const std::optional<QSet<QString>>& only)
{
    if (!m_root)
        return;
    QSet<QString> wanted;
    if (only) {
        for (const auto& path : *only)
            wanted.insert(FileTree::rebased(path, m_root->path()));
    }
    // The view still points at the present nodes until it is reset: keep them alive till then.
    std::vector<std::shared_ptr<FileNode>> loaded;
    QStringList expanded;
    const std::function<void(const std::shared_ptr<FileNode>&)> collect
        = [&](const std::shared_ptr<FileNode>& node) {
              loaded.push_back(node);
              // Folders whose children were not loaded end the walk; they have no rows below them
              // to refresh.
              if (!node->isDirectory() || !node->children())
                  return;
              if (node != m_root && m_outline->isExpanded(m_model->indexFor(node.get())))
                  expanded.append(node->path());
              for (const auto& child : *node->children())
                  collect(child);
          };
    // Expansion has to be read before the reloads below, while the view's rows and the nodes still
    // agree.
    collect(m_root);

    bool changed = false;
    for (const auto& node : loaded) {
        // reload() stands left of the || so that it runs for the remaining folders too once one
        // has changed; the other way round they would be skipped.
        if (node->isDirectory() && node->children() && (!only || wanted.contains(node->path())))
            changed = node->reload() || changed;
    }
    // Leaving without a reset keeps the scroll position and the selection when a report concerns
    // nothing the tree shows.
    if (!changed)
        return;

    m_programmatic = true;
    m_model->reset();
    // A parent's path is shorter than its child's, so "/w/a" is expanded before "/w/a/b". Folders
    // that have vanished are dropped by the find below.
    std::ranges::stable_sort(expanded, {}, [](const QString& path) { return path.size(); });
    for (const auto& path : std::as_const(expanded)) {
        if (const auto node = m_root->find(path))
            m_outline->expand(m_model->indexFor(node.get()));
    }
    m_programmatic = false;
    reveal(m_openedFile);
}

void SidebarViewController::reveal(const QString& path)
{
    // The argument may be m_openedFile itself, as the calls in setRoot and reloadTree pass it, so
    // path must not be read after these assignments.
    if (path.isEmpty())
        m_openedFile.clear();
    else if (m_root)
        m_openedFile = FileTree::rebased(path, m_root->path());
    else
        m_openedFile = QDir::cleanPath(path);

    if (m_root && !m_openedFile.isEmpty()) {
        if (const auto node = m_root->find(m_openedFile)) {
            std::vector<std::shared_ptr<FileNode>> ancestors;
            for (auto up = node->parent(); up && up != m_root; up = up->parent())
                ancestors.insert(ancestors.begin(), up);
            m_programmatic = true;
            for (const auto& ancestor : ancestors)
                m_outline->expand(m_model->indexFor(ancestor.get()));
            const QModelIndex index = m_model->indexFor(node.get());
            if (index.isValid()) {
                m_outline->selectionModel()->setCurrentIndex(
                    index, QItemSelectionModel::ClearAndSelect);
                m_outline->scrollTo(index);
            }
            m_programmatic = false;
            return;
        }
    }
    // The document has no node in the tree, or none is open: an old selection would point at the
    // wrong row. clearSelection leaves the current index in place, so that is dropped separately.
    if (!m_openedFile.isEmpty() || m_root) {
        m_programmatic = true;
        m_outline->selectionModel()->clearSelection();
        m_outline->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        m_programmatic = false;
    }
}

void SidebarViewController::selectionChanged()
{
    if (m_programmatic)
        return;
    const auto node = selectedNode();
    // Selecting a folder opens nothing, and neither does returning to the document already shown.
    if (!node || node->isDirectory() || node->path() == m_openedFile)
        return;
    if (onOpenFile)
        onOpenFile(node->path());
}

void SidebarViewController::rowClicked(const QModelIndex& index)
{
    const FileNode* node = m_model->node(index);
    if (node == nullptr || !node->isDirectory())
        return;
    m_outline->setExpanded(index, !m_outline->isExpanded(index));
}

// The model hands out plain pointers; looking the path up from the root yields a pointer that
// shares ownership. The result is null when the tree no longer holds that path.
std::shared_ptr<FileNode> SidebarViewController::sharedNode(const FileNode* node) const
{
    return node == nullptr || !m_root ? nullptr : m_root->find(node->path());
}

std::shared_ptr<FileNode> SidebarViewController::selectedNode() const
{
    const auto rows = m_outline->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : sharedNode(m_model->node(rows.first()));
}

// The folder new items go to: the row's folder, a document's folder, else the root's.
QString SidebarViewController::targetFolder(const FileNode* node) const
{
    if (!m_root)
        return {};
    if (node == nullptr)
        return m_root->path();
    if (node->isDirectory())
        return node->path();
    const auto parent = node->parent();
    return parent ? parent->path() : m_root->path();
}

std::unique_ptr<QMenu> SidebarViewController::newMenu()
{
    auto menu = std::make_unique<QMenu>();
    const auto selected = selectedNode();
    // The folder is settled when the menu is built and captured by value, so a later change of
    // selection does not redirect the new item.
    const QString folder = targetFolder(selected.get());
    menu->addAction(L("sidebar.newDocument"), this,
        [this, folder] { create(FileTree::ItemKind::Document, folder); });
    menu->addAction(L("sidebar.newFolder"), this,
        [this, folder] { create(FileTree::ItemKind::Folder, folder); });
    return menu;
}

std::unique_ptr<QMenu> SidebarViewController::contextMenu(const QModelIndex& index)
{
    auto menu = std::make_unique<QMenu>();
    if (!m_root)
        return menu;
    // The actions below hold this shared pointer, so the node outlives a reload of the tree that
    // happens while the menu is open.
    const auto node = sharedNode(m_model->node(index));
    const QString folder = targetFolder(node.get());
    menu->addAction(L("sidebar.newDocument"), this,
        [this, folder] { create(FileTree::ItemKind::Document, folder); });
    menu->addAction(L("sidebar.newFolder"), this,
        [this, folder] { create(FileTree::ItemKind::Folder, folder); });
    // Below the rows just the two commands for new items remain, and targetFolder has given them
    // the root's folder.
    if (!node)
        return menu;
    menu->addSeparator();
    menu->addAction(L("sidebar.rename"), this, [this, node] { beginRename(node); });
    menu->addAction(L("sidebar.trash"), this, [this, node] { trash(node); });
    menu->addSeparator();
    menu->addAction(L("menu.file.reveal"), this, [node] { FileBrowser::reveal(node->path()); });
    menu->addAction(L("sidebar.copyPath"), this, [node] {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(node->path());
    });
    return menu;
}

void SidebarViewController::create(FileTree::ItemKind kind, const QString& folder)
{
    if (folder.isEmpty())
        return;
    const bool document = kind == FileTree::ItemKind::Document;
    // The localized name is only a starting point: the path actually made comes back in the result
    // and is the one to use from here on. Documents get the extension "md", folders none.
    const auto made
        = FileTree::createUnique(folder, L(document ? "document.untitled" : "sidebar.newFolder"),
            document ? std::optional<QString>(QStringLiteral("md")) : std::nullopt, kind);
    if (!made) {
        showError(errorMessage(made.error().path, made.error().message()));
        return;
    }
    if (!m_root)
        return;
    const auto folderNode = m_root->find(folder);
    // The reload comes before the test of the callback because it must happen even when nobody
    // listens: it brings the new item into the tree, where the find below looks for it.
    if (folderNode && folderNode->reload() && onFilesChanged)
        onFilesChanged();
    m_programmatic = true;
    m_model->reset();
    if (folderNode && folderNode != m_root) {
        std::vector<std::shared_ptr<FileNode>> chain;
        // Unlike in reveal, the chain includes the target folder itself, since the new item's row
        // shows only when that folder is open.
        for (auto node = folderNode; node && node != m_root; node = node->parent())
            chain.insert(chain.begin(), node);
        for (const auto& node : chain)
            m_outline->expand(m_model->indexFor(node.get()));
    }
    m_programmatic = false;
    if (const auto node = m_root->find(*made)) {
        // Set before the editor opens. endRename compares it with the item's path and opens the
        // document once its name is settled, after Escape as well; a new folder leaves it empty.
        m_pendingNew = document ? *made : QString();
        beginRename(node);
    }
}

void SidebarViewController::beginRename(const std::shared_ptr<FileNode>& node)
{
    const QModelIndex index = m_model->indexFor(node.get());
    if (!index.isValid())
        return;
    // Selecting the row just to rename it must not open the document.
    m_programmatic = true;
    m_outline->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_outline->scrollTo(index);
    m_programmatic = false;
    // Needed before the editor is looked up, because renameField finds it through this node.
    m_renamingNode = node;
    m_outline->edit(index);
    auto* field = renameField();
    // When the view opened no editor, no closeEditor will follow. A node left here would keep the
    // watcher's reports from ever reloading the tree.
    if (field == nullptr) {
        m_renamingNode.reset();
        return;
    }
    // The view selects the whole text of a new line editor; a document's extension stays out.
    const QString extension = node->isDirectory() ? QString() : extensionOf(node->name());
    if (extension.isEmpty())
        field->selectAll();
    else
        field->setSelection(0, std::max<qsizetype>(node->name().size() - extension.size() - 1, 0));
}

QLineEdit* SidebarViewController::renameField() const
{
    if (!m_renamingNode)
        return nullptr;
    return qobject_cast<QLineEdit*>(
        m_outline->indexWidget(m_model->indexFor(m_renamingNode.get())));
}

void SidebarViewController::endRename(const QString& text, RenameEnd end)
{
    // Taken and cleared in one step, so a second closeEditor for the same rename finds nothing and
    // cannot move the item twice.
    const auto node = std::exchange(m_renamingNode, nullptr);
    if (!node)
        return;
    const QString present = node->path();
    // A refused or failed rename ends like a cancel, with the path the item had.
    const QString final
        = end == RenameEnd::Cancel ? present : commitRename(*node, text).value_or(present);
    // The field that had the keyboard is closing; the tree takes it so that its shortcuts work at
    // once.
    m_outline->setFocus();
    if (!m_pendingNew.isEmpty() && m_pendingNew == present) {
        m_pendingNew.clear();
        // Reloaded before the document is opened, so that revealing the final path finds its row.
        reloadTree(std::nullopt);
        if (onOpenFile)
            onOpenFile(final);
        return;
    }
    reloadTree(std::nullopt);
}

// Returns the new path, or nothing when the item keeps its name: unchanged or empty text, a name
// already taken, or a failed move.
std::optional<QString> SidebarViewController::commitRename(
    const FileNode& node, const QString& text)
{
    QString name = text.trimmed();
    // A slash would turn the name into a path, so "a/b" becomes "a-b"; likewise "12:30" becomes
    // "12-30".
    name.replace(u'/', u'-').replace(u':', u'-');
    if (name.isEmpty() || name == node.name())
        return std::nullopt;
    if (!node.isDirectory() && extensionOf(name).isEmpty()) {
        const QString present = extensionOf(node.name());
        name += u'.' + (present.isEmpty() ? QStringLiteral("md") : present);
    }
    const QString folder = node.path().left(node.path().lastIndexOf(u'/'));
    const QString target = folder + u'/' + name;
    // An occupied name is answered with a beep instead of an alert. One that becomes occupied
    // after this check is left to moveItem.
    if (somethingAt(target)) {
        QApplication::beep();
        return std::nullopt;
    }
    if (const int error = moveItem(node.path(), target); error != 0) {
        showError(errorMessage(node.path(), SystemError { error, node.path() }.message()));
        return std::nullopt;
    }
    // The owner hears of the new path before the tree is reloaded, and before endRename opens a
    // new document under it.
    if (onRenamed)
        onRenamed(node.path(), target);
    return target;
}

void SidebarViewController::trash(const std::shared_ptr<FileNode>& node)
{
    // Qt puts the item in the wrong place when the data folder does not exist yet.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QFile item(node->path());
    if (!item.moveToTrash()) {
        showError(errorMessage(node->path(), item.errorString()));
        return;
    }
    // The path comes from the node because a successful moveToTrash makes the QFile refer to the
    // item's place in the trash.
    if (onTrashed)
        onTrashed(node->path());
    reloadTree(std::nullopt);
}

void SidebarViewController::renameSelected()
{
    if (const auto node = selectedNode())
        beginRename(node);
}

void SidebarViewController::trashSelected()
{
    if (const auto node = selectedNode())
        trash(node);
}

void SidebarViewController::showError(const QString& message)
{
    // A sidebar that is its own top-level window gives the alert no parent. open() returns at
    // once, so the caller goes on while the message shows, and the box deletes itself when closed.
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::Ok,
        window() == this ? nullptr : window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

} // namespace wendroft
