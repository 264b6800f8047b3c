/*
 * Runs a search panel laid over a window, built once and reused each time it is shown. A change of
 * the text leads to refreshResults(), which cancels the search under way and starts another; its
 * answer comes back through showResults(), which fills the list and fits the panel's height to it.
 * m_results and the list's rows share one order, so the current row is all openSelected() needs to
 * find the path. The keyboard stays in the field, and eventFilter() turns its arrow, Return and
 * Escape keys into actions on the list.
 */
#include "Navigation/QuickOpenController.h"

#include "Support/Localization.h"
#include "Support/NativePath.h"
#include "Support/SymbolCache.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace wendroft {

namespace {

// Carries the folder's text from showResults() to the delegate, beside the name in the display
// role.
constexpr int kFolderRole = Qt::UserRole + 1;
constexpr int kFieldBand = 51; // the search field and the divider below it

// One result row: the document symbol, the name above its folder (truncated at the head).
class QuickOpenCell : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return { option.rect.width(), QuickOpenController::kRowHeight };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        // The style draws the row's background and selection with text and icon taken out; the two
        // lines of text and the symbol are then painted on top by hand.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        option.widget->style()->drawControl(
            QStyle::CE_ItemViewItem, &background, painter, option.widget);

        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        const QColor name
            = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
        QColor folder = selected ? name : palette.color(QPalette::PlaceholderText);
        if (selected)
            folder.setAlphaF(0.75);
        const QColor icon = selected ? name : palette.color(QPalette::PlaceholderText);

        const QRect rect = option.rect;
        if (const auto image = symbol(QStringLiteral("doc.text"), 16, QFont::Normal, icon)) {
            const QSizeF size = image->deviceIndependentSize();
            // QRect::center() rounds down on even heights: in a row from 0 to 43 it gives 21, and
            // the added 1 makes it 22, so an image 16 high starts at 14.
            painter->drawImage(
                QPointF(rect.left() + 12, rect.center().y() + 1 - size.height() / 2), *image);
        }
        // The text's left edge is fixed at 38 from the row's, so names line up even if the symbol
        // is unavailable.
        const int left = rect.left() + 12 + 16 + 10;
        const int width = std::max(rect.right() - 12 - left, 0);
        QFont nameFont = option.font;
        nameFont.setPointSizeF(13.5);
        QFont folderFont = option.font;
        folderFont.setPointSizeF(11);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics folderMetrics(folderFont);
        const QString folderText = index.data(kFolderRole).toString();
        // Name and folder are centred as one block: heights of 16 and 13 with the 1 between them
        // make 30, which starts 7 down in a row of 44. A file with no folder has its name centred
        // alone.
        const int height
            = nameMetrics.height() + (folderText.isEmpty() ? 0 : 1 + folderMetrics.height());
        int y = rect.top() + (rect.height() - height) / 2;
        painter->setFont(nameFont);
        painter->setPen(name);
        // A long name loses its middle, which keeps its start and extension readable; a long
        // folder path below loses its head, which keeps the folder nearest the file.
        painter->drawText(QRect(left, y, width, nameMetrics.height()), Qt::AlignLeft,
            nameMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, width));
        if (folderText.isEmpty())
            return;
        y += nameMetrics.height() + 1;
        painter->setFont(folderFont);
        painter->setPen(folder);
        painter->drawText(QRect(left, y, width, folderMetrics.height()), Qt::AlignLeft,
            folderMetrics.elidedText(folderText, Qt::ElideLeft, width));
    }
};

// "notes/old/a.md" gives "notes/old"; "a.md" gives an empty string, and the row then shows the
// name alone.
QString folderPart(const QString& relative)
{
    const auto slash = relative.lastIndexOf(u'/');
    return slash < 0 ? QString() : relative.left(slash);
}

} // namespace

QuickOpenPanel::QuickOpenPanel()
{
    // Closing the widget must not delete it, as the controller shows the same panel again and
    // deletes it in its own destructor.
    setAttribute(Qt::WA_DeleteOnClose, false);
    hide();
}

void QuickOpenPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen border(palette().color(QPalette::Mid));
    border.setWidthF(0.5);
    painter.setPen(border);
    painter.setBrush(palette().color(QPalette::Window));
    // The inset is half the pen's width, so the border's outer edge is not clipped by the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
}

// Reports any hide, including one that did not come through QuickOpenController::close(), such as
// the parent window being hidden.
void QuickOpenPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (onHide)
        onHide();
}

QuickOpenController::QuickOpenController(
    WorkspaceIndex& index, QStringList recents, std::function<void(const QString&)> onOpen)
    : m_index(&index)
    , m_recents(std::move(recents))
    , m_onOpen(std::move(onOpen))
    , m_panel(new QuickOpenPanel())
    , m_field(new QLineEdit(m_panel))
    , m_divider(new QFrame(m_panel))
    , m_table(new QListWidget(m_panel))
    , m_emptyLabel(new QLabel(L("quickopen.empty"), m_panel))
{
    build();
}

QuickOpenController::~QuickOpenController()
{
    cancelSearch();
    // The field, divider, list and label are the panel's children and go with it.
    delete m_panel;
}

void QuickOpenController::build()
{
    m_panel->resize(kWidth, 50);
    m_panel->onHide = [this] { cancelSearch(); };

    m_field->setPlaceholderText(L("quickopen.placeholder"));
    QFont font = m_field->font();
    font.setPointSizeF(18);
    m_field->setFont(font);
    m_field->setFrame(false);
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field has the focus, so the keys meant for the list arrive there and are caught by
    // eventFilter().
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, [this] { refreshResults(); });

    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setForegroundRole(QPalette::Mid);

    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setItemDelegate(new QuickOpenCell(m_table));
    m_table->setUniformItemSizes(true);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on a result must not take the keyboard from the field.
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->viewport()->setAutoFillBackground(false);
    connect(m_table, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_table->row(item);
        if (row < 0 || row >= m_results.size())
            return;
        // openSelected() reads the current row, so the clicked one is made current first.
        m_table->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        openSelected();
    });

    QFont empty = m_emptyLabel->font();
    empty.setPointSizeF(13);
    m_emptyLabel->setFont(empty);
    m_emptyLabel->setForegroundRole(QPalette::PlaceholderText);
    m_emptyLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_emptyLabel->hide();

    // A hidden panel ignores the signal: show() calls refreshResults(), which checks the index
    // anyway.
    if (m_index)
        connect(m_index, &WorkspaceIndex::invalidated, this, [this] {
            if (m_panel && m_panel->isVisible())
                rescanIfStale();
        });
    connect(qApp, &QApplication::focusChanged, this,
        [this](QWidget*, QWidget* now) { focusMoved(now); });
    resizePanel();
}

void QuickOpenController::show(QWidget* window)
{
    // Clearing leftover text would start a search through textChanged, and an already empty field
    // would start none. With the signal blocked, the call below runs exactly one refresh in both
    // cases.
    m_field->blockSignals(true);
    m_field->clear();
    m_field->blockSignals(false);
    refreshResults();
    // setParent() hides the widget and resets its position, so move() and show() have to come
    // after it.
    m_panel->setParent(window);
    const QRect frame = window->frameGeometry();
    // Centred on the window's frame, 140 below its top, then converted to the window's own
    // coordinates. For a frame from 0 to 999, center().x() is 499 and the added 1 gives the true
    // middle, 500.
    m_panel->move(
        window->mapFromGlobal(QPoint(frame.center().x() + 1 - kWidth / 2, frame.top() + 140)));
    m_panel->show();
    m_panel->raise();
    m_field->setFocus(Qt::PopupFocusReason);
}

// The panel goes when the keyboard moves to anything of the window outside it; a window losing
// the keyboard to another one keeps it, as the field gets the keyboard back with its window.
void QuickOpenController::focusMoved(QWidget* now)
{
    if (now == nullptr || !m_panel || !m_panel->isVisible() || m_panel->isAncestorOf(now))
        return;
    close();
}

void QuickOpenController::close()
{
    // An already hidden panel gets no hide event, so the cancelling is not left to onHide.
    cancelSearch();
    m_panel->hide();
}

void QuickOpenController::refreshResults()
{
    cancelSearch();
    // A new token per search: the old one stays cancelled, and cancelling it does not touch the
    // search that follows.
    m_search = std::make_shared<WorkCancellation>();
    const QString query = m_field->text().trimmed();
    // The old rows go at once, so Return cannot open a result of the previous query while the new
    // search runs. The panel keeps its height until showResults(), so it does not jump with each
    // key.
    m_results.clear();
    m_table->clear();
    m_emptyLabel->hide();
    if (!m_index)
        return;
    rescanIfStale();
    // The answer may come after the controller is gone; the QPointer is then null and the entries
    // are dropped.
    m_index->search(query, m_recents, kLimit, m_search,
        [self = QPointer(this)](QList<WorkspaceIndex::Entry> entries) {
            if (self)
                self->showResults(std::move(entries));
        });
}

// An index whose scan was dropped by a change is scanned again, and the list follows when the
// scan ends: otherwise a panel opened during the first scan of a folder would stay empty.
void QuickOpenController::rescanIfStale()
{
    // Nothing to do for an index that is ready, already scanning or without a root folder. The
    // first test also ends the cycle in which a finished scan calls refreshResults() and that
    // calls this again.
    if (!m_index || m_index->isReady() || m_index->isScanning() || m_index->root().isEmpty())
        return;
    m_index->rebuild(m_index->root(), [self = QPointer(this)] {
        if (self && self->m_panel && self->m_panel->isVisible())
            self->refreshResults();
    });
}

void QuickOpenController::showResults(QList<WorkspaceIndex::Entry> entries)
{
    m_results = std::move(entries);
    m_table->clear();
    for (const auto& entry : std::as_const(m_results)) {
        auto* row = new QListWidgetItem(NativePath::shown(entry.name));
        // The row holds display forms; opening uses the path from m_results instead.
        row->setData(kFolderRole, NativePath::shown(folderPart(entry.relative)));
        row->setToolTip(NativePath::shown(entry.relative));
        m_table->addItem(row);
    }
    if (!m_results.isEmpty()) {
        m_table->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        m_emptyLabel->hide();
    } else {
        // No entries from an index that is not ready does not mean that nothing matches, so the
        // message waits.
        m_emptyLabel->setVisible(m_index && m_index->isReady());
    }
    resizePanel();
}

void QuickOpenController::resizePanel()
{
    const auto rows = std::min<qsizetype>(m_results.size(), kVisibleRows);
    int list = 0;
    // The 10 are the list's margins, 4 under the divider and 6 at the bottom. With rows 40 high,
    // three results give 130 and a panel of 181, and the list gets 181 - 55 - 6 = 120, exactly
    // three rows. Results beyond kVisibleRows are reached by scrolling. Without results the panel
    // leaves 56 for the message, or shrinks to the field and divider while the index is not ready.
    if (rows > 0)
        list = static_cast<int>(rows) * kRowHeight + 10;
    else if (m_index && m_index->isReady())
        list = 56;
    const int height = list + kFieldBand;
    m_panel->setFixedSize(kWidth, height);
    m_field->setGeometry(18, 13, kWidth - 36, 24);
    m_divider->setGeometry(0, 50, kWidth, 1);
    m_table->setGeometry(6, 55, kWidth - 12, std::max(height - 55 - 6, 0));
    m_table->setVisible(rows > 0);
    m_emptyLabel->setGeometry(0, 67, kWidth, m_emptyLabel->sizeHint().height());
}

void QuickOpenController::move(int delta)
{
    if (m_results.isEmpty())
        return;
    const int last = static_cast<int>(m_results.size()) - 1;
    // The ends hold rather than wrap: Up on the first row stays on it, and with no current row
    // (-1) Down gives row 0.
    const int row = std::clamp(m_table->currentRow() + delta, 0, last);
    m_table->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    m_table->scrollToItem(m_table->item(row));
}

void QuickOpenController::openSelected()
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_results.size())
        return;
    // Copied before close() and the callback, so the path does not depend on what they do to
    // m_results. The panel is hidden by the time the callback runs, so a focus change it causes is
    // ignored by focusMoved().
    const QString path = m_results[row].path;
    close();
    if (m_onOpen)
        m_onOpen(path);
}

void QuickOpenController::cancelSearch()
{
    // There is no token before the first search.
    if (m_search)
        m_search->cancel();
}

bool QuickOpenController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // Returning true keeps a handled key from the field; other keys go on to it, and those that
    // edit the text come back as textChanged.
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
        move(-1);
        return true;
    case Qt::Key_Down:
        move(+1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openSelected();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace wendroft
