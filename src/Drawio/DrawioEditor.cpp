/*
 * Runs a drawing editor in a window-modal sheet, from building the sheet to tearing the web page
 * down. present() creates the editor, and open() shows the sheet with a spinner and asks for the
 * offline rules; their arrival starts the web view, and didLoad() removes the spinner and enables
 * Done. The page's messages come back through the bridge on the web channel. Late callbacks check
 * a weak pointer or m_closing, since the editor may close before they run. Endings pass through
 * close(), which silences the page, hides the sheet and schedules the deletions.
 */
#include "Drawio/DrawioEditor.h"

#include "Appearance/Palette.h"
#include "Drawio/DrawioBridge.h"
#include "Drawio/DrawioPage.h"
#include "Drawio/DrawioSheet.h"
#include "Drawio/DrawioWebView.h"
#include "Platform/Web/DrawioSchemeHandler.h"
#include "Platform/Web/OfflineGuard.h"
#include "Support/Localization.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <algorithm>

namespace wendroft {
namespace {

// The one profile keeps draw.io's stored settings from run to run under this fixed name.
constexpr QLatin1String kStorageName { "drawio-6F1C2A94-3B7E-4D05-9A8C-E2D41B7F0C36" };
constexpr int kFooterHeight = 52;

QPointer<DrawioEditor>& currentEditor()
{
    static QPointer<DrawioEditor> editor;
    return editor;
}

// Qt's own client side of the web channel, from the resources; if it cannot be opened, the page is
// given an empty script.
QString channelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Opening ------------------------------------------------------------------------------------

DrawioEditor* DrawioEditor::present(QWidget* window, const QString& xml, SaveHandler onSave)
{
    if (!window || currentEditor() || carriesSheet(window))
        return nullptr;
    // The editor has no parent: close() schedules its deletion. It is made current before open(),
    // so a second call meanwhile is refused.
    auto* editor = new DrawioEditor(xml, std::move(onSave));
    currentEditor() = editor;
    editor->open(window);
    return editor;
}

DrawioEditor* DrawioEditor::current()
{
    return currentEditor();
}

void DrawioEditor::commitPendingChanges()
{
    DrawioEditor* editor = currentEditor();
    if (!editor || !editor->m_modified || !editor->m_latestXML)
        return;
    editor->deliver(*editor->m_latestXML);
}

bool DrawioEditor::carriesSheet(const QWidget* window)
{
    const QList<QWidget*> children = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Only a visible window counts, so a sheet that close() has hidden no longer blocks a new
    // editor while it waits for deletion.
    return std::ranges::any_of(children, [](const QWidget* child) {
        return child->isWindow() && child->isVisible() && child->windowModality() != Qt::NonModal;
    });
}

QSize DrawioEditor::sheetSize(QSize frame)
{
    // The sheet leaves 80 across and 40 down free, within fixed limits: a 1280 by 800 frame gives
    // 1200 by 760, and a 1920 by 1200 one stops at 1500 by 1000. A 700 by 500 frame gives 720 by
    // 520, larger than the window itself.
    return { std::clamp(frame.width() - 80, 720, 1500),
        std::clamp(frame.height() - 40, 520, 1000) };
}

QString DrawioEditor::drawioLanguage(const QString& code)
{
    if (code == QLatin1String("zh-Hans"))
        return QStringLiteral("zh");
    if (code == QLatin1String("zh-Hant"))
        return QStringLiteral("zh-tw");
    if (code == QLatin1String("pt-BR"))
        return QStringLiteral("pt-br");
    return code;
}

QUrl DrawioEditor::startURL(bool dark, const QString& language)
{
    // draw.io's own URL parameters, in byte order of their names.
    const std::pair<QString, QString> items[] = {
        { QStringLiteral("dark"), dark ? QStringLiteral("1") : QStringLiteral("0") },
        { QStringLiteral("embed"), QStringLiteral("1") },
        { QStringLiteral("lang"), language },
        { QStringLiteral("lockdown"), QStringLiteral("1") },
        { QStringLiteral("noExitBtn"), QStringLiteral("1") },
        { QStringLiteral("noSaveBtn"), QStringLiteral("1") },
        { QStringLiteral("offline"), QStringLiteral("1") },
        { QStringLiteral("proto"), QStringLiteral("json") },
        { QStringLiteral("saveAndExit"), QStringLiteral("0") },
        { QStringLiteral("spin"), QStringLiteral("1") },
        { QStringLiteral("stealth"), QStringLiteral("1") },
        { QStringLiteral("ui"), QStringLiteral("kennedy") },
    };
    QUrlQuery query;
    for (const auto& [name, value] : items)
        query.addQueryItem(name, value);
    QUrl url;
    url.setScheme(DrawioSchemeHandler::kScheme);
    url.setHost(QStringLiteral("app"));
    url.setPath(QStringLiteral("/host.html"));
    url.setQuery(query);
    return url;
}

DrawioEditor::DrawioEditor(const QString& xml, SaveHandler onSave)
    : m_initialXML(xml)
    , m_onSave(std::move(onSave))
{
    chooseExportPath = [this](const QString& suggestedName) -> std::optional<QString> {
        // A child of the sheet: it closes with the editor, and is not touched once gone.
        auto* panel = new QFileDialog(m_sheet);
        const QPointer<QFileDialog> guard(panel);
        panel->setWindowModality(Qt::WindowModal);
        panel->setAcceptMode(QFileDialog::AcceptSave);
        panel->setFileMode(QFileDialog::AnyFile);
        panel->selectFile(suggestedName);
        // exec() runs its own event loop, in which the editor may close and take the sheet and
        // this panel with it. After it only locals are used, not this; a panel that is gone counts
        // as no choice.
        const bool accepted = panel->exec() == QDialog::Accepted;
        const QStringList chosen = guard && accepted ? panel->selectedFiles() : QStringList();
        delete guard.data();
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen.constFirst();
    };
}

DrawioEditor::~DrawioEditor()
{
    // Does nothing if the editor was closed before. The sheet is then deleted at once, without
    // waiting for the deletion close() scheduled; if it is already gone, the pointer is null.
    close();
    delete m_sheet;
}

DrawioSheet* DrawioEditor::sheet() const
{
    return m_sheet;
}

DrawioWebView* DrawioEditor::webView() const
{
    return m_webView;
}

void DrawioEditor::open(QWidget* window)
{
    m_parentWindow = window;
    m_dark = Palette::isDarkAppearance(window->palette());
    m_sheet = new DrawioSheet(window);
    m_sheet->onCancel = [self = QPointer(this)] {
        if (self)
            self->cancel();
    };
    m_sheet->setWindowTitle(L(QStringLiteral("drawio.title")));
    m_sheet->setMinimumSize(kMinimumSize);
    m_sheet->resize(sheetSize(window->frameGeometry().size()));
    buildContent();
    m_sheet->open();
    // The sheet and its spinner come first, because startWebView() needs the web host that
    // buildContent() makes. The editor is held weakly, as it may be deleted before the answer
    // comes.
    OfflineGuard::list([self = QPointer(this)](OfflineRules* rules) {
        if (self)
            self->startWebView(rules);
    });
}

void DrawioEditor::buildContent()
{
    // The web view and the spinner's layer lie on top of each other, the spinner above.
    m_webHost = new QWidget(m_sheet);
    auto* stack = new QStackedLayout(m_webHost);
    stack->setStackingMode(QStackedLayout::StackAll);
    m_spinner = new QWidget(m_webHost);
    auto* spinnerLayout = new QVBoxLayout(m_spinner);
    auto* bar = new QProgressBar(m_spinner);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    spinnerLayout->addWidget(bar, 0, Qt::AlignCenter);
    stack->addWidget(m_spinner);

    auto* separator = new QFrame(m_sheet);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);

    auto* footer = new QWidget(m_sheet);
    footer->setFixedHeight(kFooterHeight);
    auto* hint = new QLabel(L(QStringLiteral("drawio.hint")), footer);
    QFont hintFont = hint->font();
    hintFont.setPointSizeF(12);
    hint->setFont(hintFont);
    hint->setForegroundRole(QPalette::PlaceholderText);
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* cancel = new QPushButton(L(QStringLiteral("drawio.cancel")), footer);
    cancel->setAutoDefault(false);
    m_doneButton = new QPushButton(L(QStringLiteral("drawio.done")), footer);
    m_doneButton->setAutoDefault(false);
    // Done stays off until didLoad(): before that there is no drawing to finish.
    m_doneButton->setEnabled(false);
    connect(cancel, &QPushButton::clicked, this, &DrawioEditor::cancel);
    connect(m_doneButton, &QPushButton::clicked, this, &DrawioEditor::done);
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(20, 0, 20, 0);
    footerLayout->setSpacing(10);
    footerLayout->addWidget(hint, 1);
    footerLayout->addSpacing(6); // with the spacing, 16 between the hint and the buttons
    footerLayout->addWidget(cancel);
    footerLayout->addWidget(m_doneButton);

    auto* layout = new QVBoxLayout(m_sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_webHost, 1);
    layout->addWidget(separator);
    layout->addWidget(footer);
}

// The web view ---------------------------------------------------------------------------------

QWebEngineProfile* DrawioEditor::profile(OfflineRules* rules)
{
    // Made on first use and shared by later editors, so the rules of the first call stay in force
    // and those of later calls are ignored.
    static QPointer<QWebEngineProfile> shared;
    if (!shared) {
        shared = new QWebEngineProfile(kStorageName, qApp);
        shared->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        shared->setUrlRequestInterceptor(rules);
        shared->installUrlSchemeHandler(QByteArray(DrawioSchemeHandler::kScheme.data()),
            new DrawioSchemeHandler(nullptr, shared));
        // The web engine shuts down with the event loop, before the application's children go:
        // an open editor's page and then the profile must go first.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, shared, [] {
            if (DrawioEditor* editor = currentEditor()) {
                // close() only schedules deletions, and the event loop is ending, so the sheet is
                // deleted by hand. The editor itself still exists here, since its own deletion was
                // only scheduled too.
                editor->close();
                delete editor->m_sheet;
            }
            delete shared;
        });
    }
    return shared;
}

void DrawioEditor::startWebView(OfflineRules* rules)
{
    if (m_closing)
        return;
    // Without the rules the page could reach the network: it is not started.
    if (!rules) {
        presentLoadError();
        return;
    }
    QWebEngineProfile* shared = profile(rules);
    m_webView = new DrawioWebView(m_webHost);
    // The page is ours, not the view's: it outlives a view torn down while it asks a question.
    auto* page = new DrawioPage(shared, m_sheet, nullptr);
    m_page = page;
    page->setBackgroundColor(Qt::transparent);
    m_bridge = new DrawioBridge(this, page);
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("drawio"), m_bridge);
    page->setWebChannel(channel);
    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(channelScript());
    // The script must run before the page's own scripts and in their world, or they could not find
    // the channel's class; frames inside the page do not get it.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
    m_webView->setPage(page);
    m_webView->setZoomFactor(1.0);
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok)
            loadFailed();
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &DrawioEditor::processEnded);
    // The profile reports the downloads of its pages in general, so download() checks that the
    // request is from this editor's page.
    connect(shared, &QWebEngineProfile::downloadRequested, this,
        [this](QWebEngineDownloadRequest* request) { download(request); });
    auto* stack = static_cast<QStackedLayout*>(m_webHost->layout());
    // The view goes below the spinner; making the spinner current keeps it raised until didLoad().
    stack->insertWidget(0, m_webView);
    stack->setCurrentWidget(m_spinner);
    m_webView->load(startURL(m_dark, drawioLanguage(Localization::current())));
}

void DrawioEditor::didLoad()
{
    m_loaded = true;
    if (m_spinner) {
        m_spinner->deleteLater();
        m_spinner = nullptr;
    }
    m_doneButton->setEnabled(true);
    if (m_webView)
        m_webView->setFocus();
}

// Closing and failures -------------------------------------------------------------------------

void DrawioEditor::close()
{
    if (m_closing)
        return;
    // Set first, so that anything below that leads back here, and the destructor's call later,
    // returns at once.
    m_closing = true;
    // A save still awaiting its answer is dropped, so that it cannot deliver after the close.
    m_saveCompletion = nullptr;
    if (m_webView) {
        if (QWebEnginePage* page = m_webView->page()) {
            if (QWebChannel* channel = page->webChannel())
                channel->deregisterObject(m_bridge);
            // Disconnected before the stop, so a load broken off by it is not reported as a
            // failure.
            page->disconnect(this);
            page->triggerAction(QWebEnginePage::Stop);
        }
        m_webView->hide();
        m_webView->deleteLater();
        m_webView = nullptr;
    }
    if (m_page)
        m_page->release();
    if (m_sheet) {
        m_sheet->onCancel = nullptr;
        m_sheet->hide();
        // Deletion is deferred because this can run inside a signal of the sheet's own child: the
        // error box's finished signal leads here, and deleting the sheet at once would destroy the
        // box in mid-signal.
        m_sheet->deleteLater();
    }
    // Cleared now, not at deletion, so present() can open another editor right away.
    if (currentEditor() == this)
        currentEditor() = nullptr;
    deleteLater();
}

void DrawioEditor::presentLoadError()
{
    if (!m_sheet)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), L(QStringLiteral("drawio.error")),
        QMessageBox::NoButton, m_sheet);
    box->addButton(L(QStringLiteral("drawio.ok")), QMessageBox::AcceptRole);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Dismissing the box ends the editor, so unsaved changes must be delivered before it is shown.
    connect(box, &QMessageBox::finished, this, &DrawioEditor::close);
    box->open();
}

void DrawioEditor::loadFailed()
{
    // Once the application has loaded, a failed load leaves the editor open, so the drawing in it
    // is not lost.
    if (!m_closing && !m_loaded)
        presentLoadError();
}

void DrawioEditor::processEnded()
{
    if (m_closing)
        return;
    // Delivered before the box, since its dismissal closes the editor and nothing is saved after
    // that. Without an autosave there is nothing to hand over.
    if (m_loaded && m_modified && m_latestXML)
        deliver(*m_latestXML);
    presentLoadError();
}

} // namespace wendroft
