#pragma once

#include "EditorView/Widgets/OverlayPanel.h"
#include "EditorView/Widgets/SlashItem.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QKeyEvent;

namespace wendroft {

class MarkdownTextView;

class SlashListView;

// The command palette that a "/" typed in the rich text opens: a panel below the slash listing the
// catalog's commands that match what follows the slash. The text keeps the keyboard focus; while
// the menu is open it sees the text view's keys before anything else (the main menu's shortcuts
// included). Choosing removes the slash and the query and performs the command, both one undo
// step. Holds its view weakly. Main thread only.
class SlashMenuController : public QObject
{
    Q_OBJECT

public:
    explicit SlashMenuController(MarkdownTextView& view);
    ~SlashMenuController() override;

    // Whether a "/" at location of the view's text may open the menu.
    static bool shouldTrigger(const MarkdownTextView& view, int location);

    // Opens the menu for the "/" at location; restarts it when it is open.
    void begin(int location);
    // Re-reads the query after a change of the text or the selection; updates or closes.
    void refresh();
    // A key-down while the menu is open; true when the menu took it.
    bool handleKey(const QKeyEvent& event);
    void close();
    // Places the panel under the slash again (the text scrolled).
    void reposition();

    bool isActive() const { return m_active; }
    int triggerLocation() const { return m_triggerLocation; }
    const QString& query() const { return m_query; }
    const std::vector<SlashItem>& items() const { return m_items; }
    int selectedIndex() const { return m_selected; }
    OverlayPanel& panel() const { return *m_panel; }
    SlashListView& list() const { return *m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void confirm();
    void move(int delta);
    void select(int index);

    QPointer<MarkdownTextView> m_view;
    QPointer<OverlayPanel> m_panel; // a child of the editor's window, which may go first
    SlashListView* m_list;
    bool m_active = false;
    int m_triggerLocation = 0;
    QString m_query;
    std::vector<SlashItem> m_items;
    int m_selected = 0;
    qsizetype m_lastMatchedLength = 0;
};

} // namespace wendroft
