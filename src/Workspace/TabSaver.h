#pragma once

#include "Document/MarkdownFile.h"
#include "Workspace/AutosavePacing.h"
#include "Workspace/NoticeBanner.h"

#include <QObject>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

class QFileDialog;

namespace wendroft {

class DocumentTab;
class ReadingNotice;
class SerialQueue;
class WindowHost;

// Saving a window's tabs: in the background, after a pause in typing, into crash-recovery drafts,
// and through the Save and Save As commands with their panels, alerts and failure banners.
// Completions get true when the document is on disk or there was nothing to save. Main thread only.
class TabSaver : public QObject
{
public:
    using Completion = std::function<void(bool)>;

    static constexpr int kDraftDelayMs = 800; // after the first change no draft holds
    static constexpr int kAutosaveDelayMs = 1000; // after the last change
    static constexpr int kSaveAgainDelayMs = 200; // after a write that ended with newer text
    static constexpr int kCompositionRetryMs = 300; // while an input method composes

    // A save that took costlySaveNs of CPU or more makes the tab's autosave paced.
    TabSaver(WindowHost& host, ReadingNotice& notice, std::int64_t costlySaveNs);
    TabSaver(const TabSaver&) = delete;
    TabSaver& operator=(const TabSaver&) = delete;

    // A write found the file changed by another program since it was read.
    std::function<void(DocumentTab&, const MarkdownFile::ExternalChange&)> onConflict;
    // The tab shows the file a Save As wrote.
    std::function<void(DocumentTab&)> onSavedAs;

    // "wendroft.documents": every write and every outside-change check of every window.
    static SerialQueue& fileQueue();
    // The "file.autosave" setting, on unless turned off.
    static bool autosaveIsOn();

    void scheduleAutosave(DocumentTab& tab, int delayMs, bool force);
    void scheduleDraft(DocumentTab& tab);
    void draftTimerFired(DocumentTab& tab);
    void storeDrafts();
    void discardDrafts();

    void save(DocumentTab& tab, Completion completion);
    void saveDocument();
    void saveDocumentAs();
    void presentSavePanel(DocumentTab& tab, Completion completion);
    // Save As from a banner: the panel, then the write.
    void offerSaveAs(DocumentTab& tab);
    // Save As to path; refused when another tab of any window shows that file.
    void writeDocument(DocumentTab& tab, const QString& path, Completion completion);
    // An untitled document that is to store images beside itself is saved first.
    void askToSaveForAssets(DocumentTab& tab, Completion completion);

private:
    using WriteResult = std::expected<std::shared_ptr<MarkdownFile>, MarkdownFile::FileError>;

    int autosaveDelay(const DocumentTab& tab, int usualMs) const;
    void storeDraft(DocumentTab& tab);
    void commitComposition(DocumentTab& tab);
    void write(DocumentTab& tab, bool saveAs, std::function<WriteResult()> target);
    void finishWrite(const WriteResult& result, DocumentTab& tab, int revision, bool saveAs);
    void showSaveFailure(DocumentTab& tab, const MarkdownFile::FileError& error, bool saveAs);
    void showSaveNotice(
        DocumentTab& tab, const QString& message, const QList<NoticeBanner::Action>& actions);
    void clearSaveNotice(DocumentTab& tab);
    NoticeBanner::Action saveAsAction(DocumentTab& tab);
    static bool asksBeforeWriting(MarkdownFile::FileError::Kind kind);
    void askBeforeWriting(DocumentTab& tab, MarkdownFile::FileError::Kind kind,
        std::vector<std::function<void(bool)>> waiting);
    void writeAnyway(DocumentTab& tab, MarkdownFile::FileError::Kind kind, Completion completion);
    static bool writeGranted(const DocumentTab& tab, MarkdownFile::FileError::Kind kind);
    NoticeBanner::Action writeAnywayAction(DocumentTab& tab, MarkdownFile::FileError::Kind kind);
    static QString writeAnywayTitle(MarkdownFile::FileError::Kind kind);
    QFileDialog* makeSavePanel(DocumentTab& tab);
    // Save As to the place chosen in the panel, refused when its folder does not exist.
    void writeChosen(DocumentTab& tab, const QString& path, Completion completion);

    WindowHost& m_host;
    ReadingNotice& m_notice;
    std::int64_t m_costlySaveNs;
};

} // namespace wendroft
