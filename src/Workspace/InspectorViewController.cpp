/*
 * Puts two panels in the same grid cell and shows whichever one the current kind selects;
 * replacing the assistant panel runs the same selection again.
 */
#include "Workspace/InspectorViewController.h"

#include <QGridLayout>

namespace wendroft {

InspectorViewController::InspectorViewController(
    InspectorKind kind, QWidget* outline, QWidget* assistant, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_outline(outline)
    , m_assistant(assistant)
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outline, 0, 0);
    layout->addWidget(m_assistant, 0, 0);
    setKind(kind);
}

void InspectorViewController::setAssistant(QWidget* assistant)
{
    // The constructor installed a grid layout, so the static cast holds.
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->removeWidget(m_assistant);
    delete m_assistant;
    m_assistant = assistant;
    grid->addWidget(m_assistant, 0, 0);
    // The new panel may arrive shown or hidden, so the kind is applied again.
    setKind(m_kind);
}

void InspectorViewController::setKind(InspectorKind kind)
{
    m_kind = kind;
    m_outline->setVisible(kind == InspectorKind::Outline);
    m_assistant->setVisible(kind == InspectorKind::Assistant);
}

} // namespace wendroft
