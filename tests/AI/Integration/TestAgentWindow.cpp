/*
 * Implements an agent window for tests, with tabs that hold real editors and real files. A tab is
 * created by append(), filled by load() and written by save(); the last two record the editor's
 * revision, and a tab is dirty while its revision differs from that record. Moves and deletions on
 * disk are reported to the window, which then updates or closes the tabs concerned. Questions are
 * recorded and answered by a real sheet if there is a host, otherwise from a prepared list.
 */
#include "TestAgentWindow.h"

#include "AI/Integration/WorkspacePaths.h"
#include "AI/UI/ConfirmationSheet.h"
#include "Document/FileSystem.h"
#include "Platform/Text/TextView.h"

namespace wendroft::test {

void TestTabEditor::replaceSource(const QString& text)
{
    // Equal text isn't counted as an edit, so the revision stays and a saved tab stays clean.
    // Outside source mode the call does nothing.
    if (m_source && *m_source != text) {
        m_source = text;
        ++m_sourceEdits;
    }
}

TextRange TestTabEditor::selectedRange() const
{
    return m_source ? m_sourceSelection : m_controller.textView()->selectedRange();
}

void TestTabEditor::replaceRange(TextRange range, const QString& markdown)
{
    if (m_source) {
        m_source->replace(range.location, range.length, markdown);
        // The plain string has no revision of its own, so its edits are counted here and added to
        // the rich editor's in revision().
        ++m_sourceEdits;
        return;
    }
    m_controller.textView()->insertText(markdown, range);
}

void TestTabEditor::setSourceMode(bool on)
{
    if (on == isSourceMode())
        return;
    if (on) {
        // markdownSnapshot() returns a function; the second pair of parentheses runs it to get the
        // text.
        m_source = m_controller.markdownSnapshot()();
    } else {
        // The text has to be applied before the reset, which destroys it and ends source mode.
        m_controller.markdownApplier().applyMarkdown(*m_source);
        m_source.reset();
    }
    ++m_sourceEdits;
}

void TestTabEditor::select(TextRange range)
{
    if (m_source)
        m_sourceSelection = range;
    else
        m_controller.textView()->setSelectedRange(range);
}

TestAgentWindow::TestAgentWindow(std::optional<QString> root, QWidget* host)
    : m_root(std::move(root))
    , m_host(host)
{ }

TestAgentWindow::~TestAgentWindow() = default;

TestAgentWindow::Tab* TestAgentWindow::find(TabId tab)
{
    for (const auto& candidate : m_tabs) {
        if (candidate->id == tab)
            return candidate.get();
    }
    return nullptr;
}

const TestAgentWindow::Tab* TestAgentWindow::find(TabId tab) const
{
    // The cast only reuses the search above, which changes nothing in the window.
    return const_cast<TestAgentWindow*>(this)->find(tab);
}

TestAgentWindow::Tab& TestAgentWindow::append(Tab tab)
{
    // Id and editor are set here, so callers pass 0 and null for them. Ids only rise, so the id of
    // a closed tab never finds a later one. Tabs are held by pointer, which keeps the returned
    // reference valid when the list grows.
    tab.id = m_nextId++;
    tab.editor = std::make_unique<TestTabEditor>();
    m_tabs.append(std::make_shared<Tab>(std::move(tab)));
    return *m_tabs.last();
}

AgentWindow::TabId TestAgentWindow::addUntitled(const QString& title, const QString& text)
{
    // Marked as loaded because it has no location: load() then returns before it would dereference
    // one.
    Tab& tab = append({ 0, title, std::nullopt, nullptr, nullptr, true, 0 });
    tab.editor->richEditor().load(text);
    m_current = tab.id;
    return tab.id;
}

AgentWindow::TabId TestAgentWindow::addRestored(const QString& path)
{
    return append({ 0, FileSystem::fileName(path), path, nullptr, nullptr, false, 0 }).id;
}

void TestAgentWindow::closeTab(TabId tab)
{
    m_tabs.removeIf([tab](const auto& candidate) { return candidate->id == tab; });
    // The first remaining tab becomes current, but focus isn't passed on to it; m_focus turns null
    // by itself if it pointed to the closed editor.
    if (m_current == tab)
        m_current = m_tabs.isEmpty() ? std::nullopt : std::optional(m_tabs.first()->id);
}

TestTabEditor& TestAgentWindow::testEditor(TabId tab)
{
    // The tab must be open, as the result of the search is used unchecked.
    return *find(tab)->editor;
}

bool TestAgentWindow::save(TabId id)
{
    Tab* tab = find(id);
    if (!tab || !tab->file)
        return false;
    const QString text = tab->editor->isSourceMode()
        ? tab->editor->sourceText()
        : tab->editor->richEditor().markdownSnapshot()();
    if (!tab->file->save(text, [] { return true; }))
        return false;
    // Recorded only after a successful write, so a failed save leaves the tab dirty.
    tab->savedRevision = tab->editor->revision();
    return true;
}

QList<AgentWindow::TabId> TestAgentWindow::tabs() const
{
    QList<TabId> ids;
    for (const auto& tab : m_tabs)
        ids.append(tab->id);
    return ids;
}

QString TestAgentWindow::title(TabId tab) const
{
    const Tab* found = find(tab);
    return found ? found->title : QString();
}

std::optional<QString> TestAgentWindow::fileLocation(TabId tab) const
{
    const Tab* found = find(tab);
    return found ? found->location : std::nullopt;
}

std::shared_ptr<MarkdownFile> TestAgentWindow::file(TabId tab) const
{
    const Tab* found = find(tab);
    return found ? found->file : nullptr;
}

bool TestAgentWindow::isDirty(TabId tab) const
{
    const Tab* found = find(tab);
    return found && found->editor->revision() != found->savedRevision;
}

bool TestAgentWindow::load(TabId id)
{
    Tab* tab = find(id);
    if (!tab)
        return false;
    if (tab->isLoaded)
        return true;
    auto read = MarkdownFile::read(*tab->location);
    if (!read)
        return false;
    tab->file = *read;
    const auto version = tab->file->version();
    // A file without decoded text still loads, as an empty editor.
    tab->editor->richEditor().load(
        version && version->decoded ? version->decoded->text : QString());
    tab->isLoaded = true;
    // Taken after the text went in, so that filling the editor doesn't count as a change by the
    // user.
    tab->savedRevision = tab->editor->revision();
    return true;
}

void TestAgentWindow::select(TabId tab)
{
    m_current = tab;
    m_focus = editor(tab);
}

bool TestAgentWindow::openFile(const QString& path)
{
    // Recorded before anything can fail, so opened() also lists paths that couldn't be read.
    m_opened.append(path);
    for (const auto& tab : m_tabs) {
        // A file that already has a tab is shown there instead of in a second one. That tab is
        // selected even if loading it then fails.
        if (tab->location && WorkspacePaths::refersTo(*tab->location, path)) {
            select(tab->id);
            return load(tab->id);
        }
    }
    const TabId id = addRestored(path);
    // A new tab is selected only after it has loaded, so a failure removes it and leaves the
    // current tab and focus as they were.
    if (!load(id)) {
        closeTab(id);
        return false;
    }
    select(id);
    return true;
}

AgentTabEditor* TestAgentWindow::editor(TabId tab)
{
    Tab* found = find(tab);
    return found ? found->editor.get() : nullptr;
}

void TestAgentWindow::fileMoved(const QString& from, const QString& to)
{
    for (const auto& tab : m_tabs) {
        if (!tab->location
            || WorkspacePaths::standardized(*tab->location) != WorkspacePaths::standardized(from))
            continue;
        tab->location = to;
        tab->title = FileSystem::fileName(to);
        if (tab->file) {
            // The file object is replaced, not changed: it takes the new path but keeps version
            // and source, so nothing is read again. Anyone still holding the old pointer keeps the
            // old path.
            tab->file
                = std::make_shared<MarkdownFile>(to, tab->file->version(), tab->file->source());
        }
    }
}

void TestAgentWindow::fileTrashed(const QString& path)
{
    // Closing removes from m_tabs, so the tabs are collected first and closed after the loop.
    QList<TabId> closing;
    for (const auto& tab : m_tabs) {
        if (!tab->location
            || WorkspacePaths::standardized(*tab->location) != WorkspacePaths::standardized(path))
            continue;
        // Unsaved text outlives its file: the tab stays open without location or file, and save()
        // refuses it from then on.
        if (isDirty(tab->id)) {
            tab->location.reset();
            tab->file.reset();
        } else {
            closing.append(tab->id);
        }
    }
    for (const TabId tab : closing)
        closeTab(tab);
}

QCoro::Task<bool> TestAgentWindow::ask(ApprovalRequest request, CancellationToken cancel)
{
    m_questions.append(request);
    if (m_whileAsking)
        std::exchange(m_whileAsking, nullptr)();
    // Checked after the action, which may have destroyed the host. The request can be moved here
    // because the record above holds its own copy.
    if (m_host)
        co_return co_await ConfirmationSheet::ask(m_host, std::move(request), cancel);
    // With no prepared answer left, the answer is yes.
    co_return m_answers.isEmpty() ? true : m_answers.takeFirst();
}

} // namespace wendroft::test
