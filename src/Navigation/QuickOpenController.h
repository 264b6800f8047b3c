#pragma once

#include "Navigation/WorkspaceIndex.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;

namespace wendroft {

// The floating search panel of quick open: a rounded card laid over its window's content, gone
// as soon as the keyboard moves elsewhere in the window (a click beside it, Escape) or a file is
// chosen. Being part of the window, it never fights another window for activation.
class QuickOpenPanel : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickOpenPanel)

public:
    QuickOpenPanel();

    std::function<void()> onHide;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// Quick open over one window: searches the window's workspace index as the user types and opens
// the chosen file through onOpen. The window makes a new one for every invocation and calls
// refreshResults() when an index rebuild completes while the panel shows. Main thread only.
class QuickOpenController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickOpenController)

public:
    static constexpr int kWidth = 580;
    static constexpr int kRowHeight = 40;
    static constexpr int kVisibleRows = 8;
    static constexpr int kLimit = 60;

    // recents: the recent files' paths, most recent first.
    QuickOpenController(
        WorkspaceIndex& index, QStringList recents, std::function<void(const QString&)> onOpen);
    ~QuickOpenController() override;

    // Empties the field, starts a search and shows the panel over the window, centred, its top
    // 140 points below the window's top edge, with the keyboard in its field.
    void show(QWidget* window);
    // Starts a new search for the field's text, dropping the previous one.
    void refreshResults();

    QuickOpenPanel* panel() const { return m_panel; }
    QLineEdit* field() const { return m_field; }
    QListWidget* table() const { return m_table; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    const QList<WorkspaceIndex::Entry>& results() const { return m_results; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void showResults(QList<WorkspaceIndex::Entry> entries);
    void resizePanel();
    void move(int delta);
    void openSelected();
    void cancelSearch();
    void rescanIfStale();
    void focusMoved(QWidget* now);
    void close();

    QPointer<WorkspaceIndex> m_index;
    QStringList m_recents;
    std::function<void(const QString&)> m_onOpen;
    QPointer<QuickOpenPanel> m_panel; // its window may delete it first
    QLineEdit* m_field;
    QFrame* m_divider;
    QListWidget* m_table;
    QLabel* m_emptyLabel;
    QList<WorkspaceIndex::Entry> m_results;
    WorkspaceIndex::Cancellation m_search;
};

} // namespace wendroft
