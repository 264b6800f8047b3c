#pragma once

#include <QWidget>

namespace wendroft {

// What the inspector pane shows.
enum class InspectorKind { Outline, Assistant };

// The window's trailing pane: the outline panel or the assistant's chat, both in the same place
// with only the chosen one visible. The panels themselves come from their owners; until they exist
// the pane holds empty stand-ins. Main thread only.
class InspectorViewController : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InspectorViewController)

public:
    InspectorViewController(
        InspectorKind kind, QWidget* outline, QWidget* assistant, QWidget* parent = nullptr);

    InspectorKind kind() const { return m_kind; }
    void setKind(InspectorKind kind);
    QWidget* outline() const { return m_outline; }
    QWidget* assistant() const { return m_assistant; }
    // Puts the assistant's panel in the place of its stand-in, which goes.
    void setAssistant(QWidget* assistant);

private:
    InspectorKind m_kind;
    QWidget* m_outline;
    QWidget* m_assistant;
};

} // namespace wendroft
