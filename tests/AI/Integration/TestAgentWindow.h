#pragma once

#include "AI/Integration/AgentTabEditor.h"
#include "AI/Integration/AgentWindow.h"
#include "Editor/EditorController.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace wendroft::test {

// A tab's editor for the environment's tests: a real rich editor, and a plain string standing in
// for the source view while in source mode.
class TestTabEditor final : public AgentTabEditor
{
public:
    bool isSourceMode() const override { return m_source.has_value(); }
    EditorController& richEditor() override { return m_controller; }
    QString sourceText() const override { return m_source.value_or(QString()); }
    void replaceSource(const QString& text) override;
    QString applyMarkdown(const QString& markdown) override
    {
        return m_controller.markdownApplier().applyMarkdown(markdown).markdown;
    }
    int revision() const override { return m_controller.revision() + m_sourceEdits; }
    TextRange selectedRange() const override;
    std::optional<int> caretLine() const override { return m_caretLine; }
    std::optional<AgentSelectionState> selection() const override { return std::nullopt; }
    void replaceRange(TextRange range, const QString& markdown) override;
    void scrollToLine(int line) override { m_scrolledTo = line; }

    // Source mode starts from the rich editor's Markdown and gives its text back when it ends.
    void setSourceMode(bool on);
    void select(TextRange range);
    void setCaretLine(std::optional<int> line) { m_caretLine = line; }
    std::optional<int> scrolledTo() const { return m_scrolledTo; }

private:
    EditorController m_controller;
    std::optional<QString> m_source;
    TextRange m_sourceSelection;
    int m_sourceEdits = 0;
    std::optional<int> m_caretLine;
    std::optional<int> m_scrolledTo;
};

// A document window for the environment's tests: tabs over real editors and real files, opened,
// moved and trashed as the window does it. Questions are answered from a list, or by a real
// confirmation sheet on `host` when one is given.
class TestAgentWindow final : public AgentWindow
{
public:
    explicit TestAgentWindow(std::optional<QString> root, QWidget* host = nullptr);
    ~TestAgentWindow() override;

    // A new untitled tab with the text, made current.
    TabId addUntitled(const QString& title, const QString& text);
    // A tab that waits to load the file, as a restored session leaves it; not made current.
    TabId addRestored(const QString& path);
    void closeTab(TabId tab);
    TestTabEditor& testEditor(TabId tab);
    // Writes the tab's text to its file as the window's saving would.
    [[nodiscard]] bool save(TabId tab);
    void setFocusOwner(QObject* owner) { m_focus = owner; }
    void setAnswers(QList<bool> answers) { m_answers = std::move(answers); }
    // Runs once while the next question is up, as the user would act meanwhile.
    void whileAsking(std::function<void()> action) { m_whileAsking = std::move(action); }
    const QList<ApprovalRequest>& questions() const { return m_questions; }
    const QList<QString>& opened() const { return m_opened; }

    std::optional<QString> workspaceRoot() const override { return m_root; }
    QList<TabId> tabs() const override;
    std::optional<TabId> currentTab() const override { return m_current; }
    QString title(TabId tab) const override;
    std::optional<QString> fileLocation(TabId tab) const override;
    std::shared_ptr<MarkdownFile> file(TabId tab) const override;
    bool isDirty(TabId tab) const override;
    bool load(TabId tab) override;
    // Selecting a tab puts focus into its editor.
    void select(TabId tab) override;
    bool openFile(const QString& path) override;
    AgentTabEditor* editor(TabId tab) override;
    void fileMoved(const QString& from, const QString& to) override;
    void fileTrashed(const QString& path) override;
    QObject* focusOwner() const override { return m_focus; }
    void giveFocus(QObject* owner) override { m_focus = owner; }
    QCoro::Task<bool> ask(ApprovalRequest request, CancellationToken cancel) override;

private:
    struct Tab
    {
        TabId id = 0;
        QString title;
        std::optional<QString> location;
        std::shared_ptr<MarkdownFile> file;
        std::unique_ptr<TestTabEditor> editor;
        bool isLoaded = false;
        int savedRevision = 0;
    };
    Tab* find(TabId tab);
    const Tab* find(TabId tab) const;
    Tab& append(Tab tab);

    std::optional<QString> m_root;
    QPointer<QWidget> m_host;
    QList<std::shared_ptr<Tab>> m_tabs;
    std::optional<TabId> m_current;
    TabId m_nextId = 1;
    QPointer<QObject> m_focus;
    QList<bool> m_answers;
    std::function<void()> m_whileAsking;
    QList<ApprovalRequest> m_questions;
    QList<QString> m_opened;
};

} // namespace wendroft::test
