// The JSON embedding protocol with the draw.io application, and the sheet's buttons.

#include "Drawio/DrawioEditor.h"

#include "Drawio/DrawioSheet.h"
#include "Drawio/DrawioWebView.h"
#include "Support/Localization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace wendroft {

// Without a web view the message is dropped, not queued.
void DrawioEditor::send(const QJsonObject& message)
{
    if (!m_webView)
        return;
    // QJsonDocument takes an object or an array, not a bare string, so the string travels in a
    // one-element array whose brackets are then cut off: {"a":1} becomes ["{\"a\":1}"] and then
    // "{\"a\":1}", with quotes and line breaks already escaped for the script.
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    // The page gets the JSON as one string argument, written as a JSON string literal.
    const QByteArray argument = QJsonDocument(QJsonArray { QString::fromUtf8(json) })
                                    .toJson(QJsonDocument::Compact)
                                    .chopped(1)
                                    .sliced(1);
    // arg() does not look again at what it inserts, so a %1 inside the drawing's XML stays as it
    // is.
    m_webView->page()->runJavaScript(
        QStringLiteral("sendToEditor(%1)").arg(QString::fromUtf8(argument)),
        QWebEngineScript::MainWorld);
}

// Messages that are not a JSON object with a string "event" are ignored, and so is anything that
// arrives while the editor is closing.
void DrawioEditor::receive(const QString& body)
{
    if (m_closing)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject message = document.object();
    const QJsonValue event = message.value(QLatin1String("event"));
    if (!event.isString())
        return;
    const QString name = event.toString();
    const QJsonValue xml = message.value(QLatin1String("xml"));
    if (name == QLatin1String("init")) {
        send({ { QStringLiteral("action"), QStringLiteral("load") },
            { QStringLiteral("xml"), m_initialXML }, { QStringLiteral("autosave"), 1 },
            { QStringLiteral("title"), L(QStringLiteral("drawio.title")) } });
    } else if (name == QLatin1String("load")) {
        didLoad();
    } else if (name == QLatin1String("autosave")) {
        // An autosave without XML still marks the drawing modified; the last XML received is kept.
        if (xml.isString())
            m_latestXML = xml.toString();
        m_modified = true;
    } else if (name == QLatin1String("save")) {
        if (!xml.isString())
            return;
        m_latestXML = xml.toString();
        // A save that done() asked for goes to its completion. The member is emptied before the
        // call, so the timer in done() finds nothing left to run and the editor finishes once.
        if (m_saveCompletion) {
            std::exchange(m_saveCompletion, nullptr)(m_latestXML);
            return;
        }
        deliver(*m_latestXML);
        send({ { QStringLiteral("action"), QStringLiteral("status") },
            { QStringLiteral("message"), L(QStringLiteral("drawio.saved")) },
            { QStringLiteral("modified"), false } });
    } else if (name == QLatin1String("exit")) {
        close();
    }
}

// Blank XML is refused with false, and m_modified stays as it was.
bool DrawioEditor::deliver(const QString& xml)
{
    const QString trimmed = xml.trimmed();
    if (trimmed.isEmpty())
        return false;
    m_modified = false;
    if (m_onSave)
        m_onSave(trimmed);
    return true;
}

// Done and Cancel ------------------------------------------------------------------------------

void DrawioEditor::done()
{
    if (m_closing)
        return;
    if (!m_loaded || !m_modified) {
        close();
        return;
    }
    // A second click must not replace the completion while the answer is awaited.
    m_doneButton->setEnabled(false);
    // The completion may be called late, so it holds the editor weakly.
    QPointer<DrawioEditor> self(this);
    m_saveCompletion = [self](const std::optional<QString>& xml) {
        if (self)
            self->didSave(xml);
    };
    send({ { QStringLiteral("action"), QStringLiteral("invokeAction") },
        { QStringLiteral("actionName"), QStringLiteral("save") } });
    // An application that never answers: its last autosave stands in.
    QTimer::singleShot(kSaveWaitMs, this, [this] {
        // Whichever comes first, the reply or this timer, takes the completion. With no XML
        // received so far, m_latestXML is empty and didSave() closes without delivering. The timer
        // has the editor as its context and dies with it.
        if (m_saveCompletion)
            std::exchange(m_saveCompletion, nullptr)(m_latestXML);
    });
}

// Closes even when there was nothing to deliver.
void DrawioEditor::didSave(const std::optional<QString>& xml)
{
    if (xml)
        deliver(*xml);
    close();
}

void DrawioEditor::cancel()
{
    if (m_closing)
        return;
    if (!m_modified) {
        close();
        return;
    }
    askToDiscard();
}

void DrawioEditor::askToDiscard()
{
    auto* box = new QMessageBox(QMessageBox::Warning, L(QStringLiteral("drawio.discard.title")),
        L(QStringLiteral("drawio.discard.title")), QMessageBox::NoButton, m_sheet);
    box->setInformativeText(L(QStringLiteral("drawio.discard.message")));
    QPushButton* keep
        = box->addButton(L(QStringLiteral("drawio.discard.keep")), QMessageBox::RejectRole);
    QPushButton* discard
        = box->addButton(L(QStringLiteral("drawio.discard.confirm")), QMessageBox::DestructiveRole);
    // Return and Escape both keep the drawing; discarding takes a deliberate click.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, discard](QAbstractButton* button) {
        if (button == discard)
            close();
    });
    // open() returns at once, so the answer arrives in the handler above and the box deletes
    // itself.
    box->open();
}

} // namespace wendroft
