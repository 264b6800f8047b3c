#pragma once

#include "AI/Integration/AgentTabEditor.h"
#include "AI/Integration/AgentWindow.h"
#include "Document/MarkdownFile.h"
#include "Platform/Text/TextRange.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>
#include <variant>

namespace wendroft {

// The selection of the current document when a turn began; usable only while the tab keeps that
// editor, revision and mode.
struct SelectionSnapshot
{
    AgentWindow::TabId tab = 0;
    TextRange range; // UTF-16 units of the active text view's text
    int revision = 0;
    bool isSourceMode = false;
    QPointer<AgentTabEditor> editor;
};

// An open document's whole text before and after the assistant changed it through its editor.
struct EditStep
{
    AgentWindow::TabId tab = 0;
    QString name;
    QString before;
    QString after;
};

// A file the assistant created, as read back right after writing it.
struct CreateStep
{
    QString path;
    MarkdownFile::Version revision;
};

struct MoveStep
{
    QString from;
    QString to;
    MarkdownFile::Identity identity;
};

struct TrashStep
{
    QString original;
    QString trashed; // the item's place in the trash
    MarkdownFile::Identity identity;
};

using JournalStep = std::variant<EditStep, CreateStep, MoveStep, TrashStep>;

// Every change the assistant's tools made during one turn, in order, and the selection the turn
// started with. A revert removes the steps it undid, newest first. Main thread only.
class TurnJournal
{
public:
    TurnJournal() = default;
    explicit TurnJournal(std::optional<SelectionSnapshot> selection)
        : m_selection(std::move(selection))
    { }

    const std::optional<SelectionSnapshot>& selection() const { return m_selection; }
    const QList<JournalStep>& steps() const { return m_steps; }
    bool isEmpty() const { return m_steps.isEmpty(); }

    void record(JournalStep step) { m_steps.append(std::move(step)); }
    void removeLast() { m_steps.removeLast(); }

private:
    std::optional<SelectionSnapshot> m_selection;
    QList<JournalStep> m_steps;
};

// Appends the name unless the list already holds it.
void appendOnce(QStringList& names, const QString& name);

} // namespace wendroft
