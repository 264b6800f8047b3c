#pragma once

#include <QDialog>
#include <QPointer>
#include <QWebEnginePage>

#include <functional>

namespace wendroft {

// The drawing editor's page: it navigates only within the program's scheme, data:, blob: and
// about:, opens no window, and asks the page's questions (alert, confirm, prompt, files) in
// dialogs modal to the drawing sheet.
class DrawioPage : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawioPage)

public:
    DrawioPage(QWebEngineProfile* profile, QWidget* sheet, QObject* parent);

    // Web and mail addresses the user followed; the system's opener unless set.
    std::function<void(const QUrl& url)> openExternally;

    static bool isExternal(const QUrl& url);

    // Deletes the page once no question of it is open, closing an open one first: the web engine
    // must not lose the page while it waits for an answer.
    void release();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& origin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& origin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& initial,
        QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
        const QStringList& acceptedMimeTypes) override;
    // The application's console output is not ours to log.
    void javaScriptConsoleMessage(
        JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override
    { }

private:
    bool ask(QDialog* question);

    QPointer<QWidget> m_sheet;
    QPointer<QDialog> m_question;
    bool m_asking = false;
    bool m_released = false;
};

} // namespace wendroft
