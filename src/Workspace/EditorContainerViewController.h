#pragma once

#include <QPointer>
#include <QWidget>

namespace wendroft {

class EditorViewController;
class TabStripView;

// The window's middle pane: the tab strip above the current tab's editor pane. The editor panes
// belong to their tabs; the container only shows one at a time. Main thread only.
class EditorContainerViewController : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorContainerViewController)

public:
    explicit EditorContainerViewController(QWidget* parent = nullptr);

    TabStripView* tabStrip() const { return m_tabStrip; }
    EditorViewController* shown() const { return m_shown; }
    // Puts the pane in place of the one shown before, which is taken out of the container.
    void show(EditorViewController& editorVC);

private:
    TabStripView* m_tabStrip = nullptr;
    QWidget* m_host = nullptr;
    QPointer<EditorViewController> m_shown;
};

} // namespace wendroft
