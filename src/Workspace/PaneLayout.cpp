/*
 * Arranges sidebar, editor and inspector in a splitter and trades window width against pane width.
 * Before a pane opens, the window grows by what the editor cannot spare, and the growth is
 * recorded for that pane; when the pane closes, the window gives back what it can of that record.
 * Two functions do the arithmetic on plain rectangles, and the methods apply the results to the
 * window. Collapse states are recorded at each show and hide, so a pane dragged open or shut is
 * found by comparison.
 */
#include "Workspace/PaneLayout.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>

#include <algorithm>
#include <cmath>

namespace wendroft {
namespace {

constexpr int kSidebarIndex = 0;
constexpr int kEditorIndex = 1;
constexpr int kInspectorIndex = 2;

// Wayland places windows itself: only their size may change.
bool canMoveWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

// Gives the window's frame after making room for a pane, or nothing if it need not or cannot grow.
// The editor first gives up its width beyond the comfort width. With 100 to spare and a need of
// 260 the growth is 160: a frame at x 200 and 1000 wide becomes 1160 wide, at x 40 for an animated
// leading pane, 200 for an animated trailing one and 120 without animation, if the screen has the
// room.
std::optional<QRect> PaneLayout::widenedFrame(
    const QRect& frame, const QRect& area, int need, int editorWidth, PaneSide side, Motion motion)
{
    const int growth = need - (editorWidth - kEditorComfortWidth);
    if (growth <= 0)
        return std::nullopt;
    const int targetWidth = std::min(area.width(), frame.width() + growth);
    const int delta = targetWidth - frame.width();
    if (delta <= 0)
        return std::nullopt;
    int x = frame.x() - delta / 2;
    if (motion == Motion::Animated)
        x = side == PaneSide::Leading ? frame.x() - delta : frame.x();
    // Keeps the frame within the area: in one from 0 to 1920, a width of 1160 allows x up to 760.
    x = std::min(std::max(x, area.left()), area.left() + area.width() - targetWidth);
    return QRect(x, frame.y(), targetWidth, frame.height());
}

// Undoes a widening as far as possible. If the growth was 160 with a shift of -160 and 120 can go,
// the ratio is 0.75: the frame moves right by 120, and a growth of 40 with a shift of -40 stays on
// record.
std::optional<PaneLayout::Narrowing> PaneLayout::narrowedFrame(
    const QRect& frame, int minimumWidth, int paneWidth, int editorWidth, const Widening& widening)
{
    const int spare = std::max(0, paneWidth + editorWidth - kEditorComfortWidth);
    // The window keeps its minimum width, the editor is not pushed below its comfort width, and no
    // more is returned than was added.
    const int shrink = std::min(frame.width() - minimumWidth, std::min(spare, widening.growth));
    if (shrink <= 0)
        return std::nullopt;
    const double ratio = double(shrink) / widening.growth;
    Narrowing made { QRect(frame.x() - int(std::lround(ratio * widening.shift)), frame.y(),
                         frame.width() - shrink, frame.height()),
        std::nullopt };
    if (widening.growth > shrink)
        made.left
            = Widening { widening.growth - shrink, int(std::lround((1 - ratio) * widening.shift)) };
    return made;
}

PaneLayout::PaneLayout(QMainWindow& window, QWidget& sidebar, QWidget& editor,
    InspectorViewController& inspector, InspectorKind kind)
    : m_window(window)
    , m_splitter(new QSplitter(Qt::Horizontal))
    , m_sidebar(sidebar)
    , m_editor(editor)
    , m_inspector(inspector)
{
    setInspectorKind(kind);
    m_splitter->setChildrenCollapsible(true);
    m_splitter->addWidget(&m_sidebar);
    m_splitter->addWidget(&m_editor);
    m_splitter->addWidget(&m_inspector);
    m_splitter->setCollapsible(kEditorIndex, false);
    m_splitter->setStretchFactor(kEditorIndex, 1);
    m_window.setCentralWidget(m_splitter);
    // QSplitter sends this signal for moved dividers, not for setSizes, so the layout's own
    // changes do not call back.
    QObject::connect(m_splitter, &QSplitter::splitterMoved, m_splitter, [this] {
        if (onDividerMoved)
            onDividerMoved();
    });
}

void PaneLayout::start(int windowWidth, int sidebarWidth, int inspectorWidth, bool inspectorShown)
{
    m_sidebarWidth = sidebarWidth;
    m_inspectorWidth = inspectorWidth;
    const int shown = inspectorShown ? inspectorWidth : 0;
    // The sidebar starts closed and its width is just remembered. A window of 1200 with an
    // inspector of 280 starts as 0, 920, 280.
    m_splitter->setSizes({ 0, windowWidth - shown, shown });
    m_sidebarCollapsed = !isSidebarShown();
    m_inspectorCollapsed = !shownInspector();
}

bool PaneLayout::isSidebarShown() const
{
    return m_splitter->sizes().value(kSidebarIndex) > 0;
}

std::optional<InspectorKind> PaneLayout::shownInspector() const
{
    if (m_splitter->sizes().value(kInspectorIndex) == 0)
        return std::nullopt;
    return m_inspector.kind();
}

void PaneLayout::showSidebar(Motion motion)
{
    // The window grows first, so the pane can take the new room instead of squeezing the editor.
    widen(m_sidebar, motion);
    setWidth(m_sidebar, std::max(m_sidebar.minimumWidth(), m_sidebarWidth));
    m_sidebarCollapsed = false;
}

void PaneLayout::hideSidebar()
{
    // The remembered width and the narrowing both need the pane while it is still open, so it is
    // closed last.
    m_sidebarWidth = m_sidebar.width();
    narrow(m_sidebar);
    setWidth(m_sidebar, 0);
    m_sidebarCollapsed = true;
}

void PaneLayout::showInspector(InspectorKind kind)
{
    // The kind sets the limits that the clamp below uses: a width of 250 becomes 300 for the
    // assistant.
    setInspectorKind(kind);
    widen(m_inspector, Motion::Animated);
    const int width = std::clamp(std::max(m_inspectorWidth, m_inspector.width()),
        m_inspector.minimumWidth(), m_inspector.maximumWidth());
    setWidth(m_inspector, width);
    m_inspectorCollapsed = !shownInspector();
}

void PaneLayout::hideInspector()
{
    m_inspectorWidth = m_inspector.width();
    narrow(m_inspector);
    setWidth(m_inspector, 0);
    m_inspectorCollapsed = !shownInspector();
}

// Reports panes opened or closed since the state was last recorded and records it anew, so a
// second call in a row reports nothing.
PaneLayout::Collapses PaneLayout::takeCollapses()
{
    const bool sidebarCollapsed = !isSidebarShown();
    const bool inspectorCollapsed = !shownInspector();
    const Collapses changed { sidebarCollapsed != m_sidebarCollapsed,
        inspectorCollapsed != m_inspectorCollapsed };
    m_sidebarCollapsed = sidebarCollapsed;
    m_inspectorCollapsed = inspectorCollapsed;
    return changed;
}

void PaneLayout::setInspectorKind(InspectorKind kind)
{
    m_inspector.setKind(kind);
    const bool assistant = kind == InspectorKind::Assistant;
    m_inspector.setMinimumWidth(assistant ? 300 : 200);
    m_inspector.setMaximumWidth(assistant ? 560 : 360);
}

void PaneLayout::setWidth(QWidget& pane, int width)
{
    const int index = m_splitter->indexOf(&pane);
    QList<int> sizes = m_splitter->sizes();
    // The editor pays the difference and the total stays: 0, 920, 280 with a sidebar of 220
    // becomes 220, 700, 280.
    sizes[kEditorIndex] -= width - sizes[index];
    sizes[index] = width;
    m_splitter->setSizes(sizes);
}

void PaneLayout::widen(QWidget& pane, Motion motion)
{
    if (m_window.isFullScreen())
        return;
    const bool collapsed = m_splitter->sizes().value(m_splitter->indexOf(&pane)) == 0;
    const int paneWidth
        = collapsed ? (&pane == &m_sidebar ? m_sidebarWidth : m_inspectorWidth) : pane.width();
    // A collapsed pane needs its whole width, an open one just what it lacks: at 250 with a
    // minimum of 300 that is 50.
    int need = std::max(pane.minimumWidth(), paneWidth);
    if (!collapsed)
        need -= paneWidth;
    const QScreen* screen
        = m_window.screen() ? m_window.screen() : QGuiApplication::primaryScreen();
    const QRect frame = m_window.geometry();
    const QRect area = screen ? screen->availableGeometry() : frame;
    const std::optional<QRect> widened = widenedFrame(frame, area, need, m_editor.width(),
        &pane == &m_sidebar ? PaneSide::Leading : PaneSide::Trailing, motion);
    if (!widened)
        return;
    if (canMoveWindows())
        m_window.setGeometry(*widened);
    else
        m_window.resize(widened->size());
    const auto record = std::ranges::find_if(
        m_widened, [&pane](const auto& entry) { return entry.first == &pane; });
    const Widening added { widened->width() - frame.width(), widened->x() - frame.x() };
    // Widenings for the same pane add up, so that closing it can return them together.
    if (record == m_widened.end())
        m_widened.emplace_back(&pane, added);
    else
        record->second
            = { record->second.growth + added.growth, record->second.shift + added.shift };
    m_widenedWindowWidth = widened->width();
}

void PaneLayout::narrow(QWidget& pane)
{
    if (m_window.isFullScreen())
        return;
    const auto record = std::ranges::find_if(
        m_widened, [&pane](const auto& entry) { return entry.first == &pane; });
    if (record == m_widened.end())
        return;
    const Widening widening = record->second;
    m_widened.erase(record);
    const QRect frame = m_window.geometry();
    // A window the user resized since keeps its size: nothing is given back any more.
    if (std::abs(frame.width() - m_widenedWindowWidth) >= 1) {
        m_widened.clear();
        return;
    }
    const std::optional<Narrowing> narrowed
        = narrowedFrame(frame, m_window.minimumWidth(), pane.width(), m_editor.width(), widening);
    if (!narrowed)
        return;
    if (canMoveWindows())
        m_window.setGeometry(narrowed->frame);
    else
        m_window.resize(narrowed->frame.size());
    m_widenedWindowWidth = narrowed->frame.width();
    // The part that could not be returned is kept for the next time this pane closes.
    if (narrowed->left)
        m_widened.emplace_back(&pane, *narrowed->left);
}

} // namespace wendroft
