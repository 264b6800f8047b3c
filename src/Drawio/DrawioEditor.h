#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWidget;

namespace wendroft {

class DrawioBridge;
class DrawioPage;
class DrawioSheet;
class DrawioWebView;
class OfflineRules;

// Edits one draw.io drawing in a window-modal sheet over a document window: the bundled draw.io
// application runs offline in a web view and talks to the editor in the JSON embedding protocol.
// The editor never writes the document; onSave gets the finished XML, trimmed and never empty,
// and is never called after close(). At most one editor exists at a time (current()), which owns
// itself and is deleted soon after it closes. Main thread only.
class DrawioEditor : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawioEditor)

public:
    using SaveHandler = std::function<void(const QString& xml)>;

    static constexpr QSize kInitialSize { 1100, 760 };
    static constexpr QSize kMinimumSize { 720, 480 };
    static constexpr int kSaveWaitMs = 3000; // how long Done waits for the application's answer

    // Opens an editor on the window with xml ("" for a new drawing); nothing while an editor is
    // open or the window carries a sheet. The new editor, else nullptr.
    static DrawioEditor* present(QWidget* window, const QString& xml, SaveHandler onSave);
    static DrawioEditor* current();
    // Quitting: hands an open editor's last unsaved autosave to its onSave; the sheet stays.
    static void commitPendingChanges();
    // True when a window-modal window of the window's own is showing.
    static bool carriesSheet(const QWidget* window);

    // The sheet's content size for a document window's frame size.
    static QSize sheetSize(QSize frame);
    // draw.io's language code for an interface language code.
    static QString drawioLanguage(const QString& code);
    static QUrl startURL(bool dark, const QString& language);

    ~DrawioEditor() override;

    DrawioSheet* sheet() const;
    DrawioWebView* webView() const;
    bool isLoaded() const { return m_loaded; }
    bool isModified() const { return m_modified; }
    const std::optional<QString>& latestXML() const { return m_latestXML; }
    QPushButton* doneButton() const { return m_doneButton; }

    // Where an export of the application goes: a save panel over the sheet by default; none
    // refuses the download.
    std::function<std::optional<QString>(const QString& suggestedName)> chooseExportPath;

    // The sheet's buttons.
    void done();
    void cancel();
    // Ends the editor once: no onSave after it; later calls do nothing.
    void close();

    // A message the page posted: JSON text holding an object with a text "event".
    void receive(const QString& body);

private:
    DrawioEditor(const QString& xml, SaveHandler onSave);

    void open(QWidget* window);
    void buildContent();
    void startWebView(OfflineRules* rules);
    void send(const QJsonObject& message);
    void didLoad();
    void didSave(const std::optional<QString>& xml);
    // Trimmed XML to onSave when something remains; true when it was delivered.
    bool deliver(const QString& xml);
    void askToDiscard();
    void presentLoadError();
    void processEnded();
    void loadFailed();

    // Downloads of the application's exports, through temporary files.
    void download(QWebEngineDownloadRequest* request);
    void downloadEnded(QWebEngineDownloadRequest* request);

    static QWebEngineProfile* profile(OfflineRules* rules);

    QString m_initialXML;
    SaveHandler m_onSave;
    QPointer<DrawioSheet> m_sheet;
    QWidget* m_webHost = nullptr;
    QWidget* m_spinner = nullptr; // the spinner's layer over the web host
    QPushButton* m_doneButton = nullptr;
    QPointer<DrawioWebView> m_webView;
    QPointer<DrawioPage> m_page;
    DrawioBridge* m_bridge = nullptr;
    QPointer<QWidget> m_parentWindow;
    bool m_dark = false;
    bool m_loaded = false;
    bool m_modified = false;
    std::optional<QString> m_latestXML;
    std::function<void(const std::optional<QString>&)> m_saveCompletion;
    struct PendingDownload
    {
        QString temp;
        QString target;
    };
    QHash<quint32, PendingDownload> m_pendingDownloads;
    bool m_closing = false;
};

} // namespace wendroft
