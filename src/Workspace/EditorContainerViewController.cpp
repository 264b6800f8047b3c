#include "Workspace/EditorContainerViewController.h"

#include "Workspace/EditorViewController.h"
#include "Workspace/TabStripView.h"

#include <QVBoxLayout>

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
    if (m_shown) {
        m_host->layout()->removeWidget(m_shown);
        m_shown->hide();
        m_shown->setParent(nullptr);
    }
    editorVC.setParent(m_host);
    m_host->layout()->addWidget(&editorVC);
    editorVC.show();
    m_shown = &editorVC;
}

} // namespace wendroft
