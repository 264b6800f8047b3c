#include "Workspace/EditorContainerViewController.h"

#include "Workspace/EditorViewController.h"
#include "Workspace/TabStripView.h"

#include <QApplication>
#include <QVBoxLayout>

#include <utility>

namespace wendroft {

EditorContainerViewController::EditorContainerViewController(QWidget* parent)
    : QWidget(parent)
    , m_tabStrip(new TabStripView)
    , m_host(new QWidget)
{
    auto* hostLayout = new QVBoxLayout(m_host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabStrip);
    layout->addWidget(m_host, 1);
}

void EditorContainerViewController::show(EditorViewController& editorVC)
{
    if (m_shown == &editorVC)
        return;
    EditorViewController* previous = std::exchange(m_shown, &editorVC);
    editorVC.setParent(m_host);
    m_host->layout()->addWidget(&editorVC);
    editorVC.show();
    if (!previous)
        return;
    // The keys go straight to the new pane's text: hiding the pane that holds them would first
    // pass them along the focus chain, to whatever widget comes next, seen or not.
    if (QWidget* focus = QApplication::focusWidget(); focus && previous->isAncestorOf(focus))
        editorVC.focusText();
    m_host->layout()->removeWidget(previous);
    previous->hide();
    previous->setParent(nullptr);
}

} // namespace wendroft
