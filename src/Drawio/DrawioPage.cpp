/*
 * Decides where the embedded page may go and answers the questions its scripts ask. Each question
 * is built as a child of the sheet, run by ask() in a nested event loop, and then deleted through
 * a QPointer, because the sheet may have destroyed it in the meantime. release() can arrive during
 * that loop; it shares m_asking and m_released with ask(), so that the page is deleted only after
 * the open question has returned.
 */
#include "Drawio/DrawioPage.h"

#include "Platform/Web/OfflineGuard.h"
#include "Support/Localization.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWebEngineNewWindowRequest>

namespace wendroft {

DrawioPage::DrawioPage(QWebEngineProfile* profile, QWidget* sheet, QObject* parent)
    : QWebEnginePage(profile, parent)
    , openExternally([](const QUrl& url) { QDesktopServices::openUrl(url); })
    , m_sheet(sheet)
{
    // Never a new window: a web or mail address goes to the system instead.
    connect(this, &QWebEnginePage::newWindowRequested, this,
        [this](QWebEngineNewWindowRequest& request) {
            // The request is never given a page to open in, so no window results whatever the
            // address.
            if (isExternal(request.requestedUrl()) && openExternally)
                openExternally(request.requestedUrl());
        });
}

bool DrawioPage::isExternal(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == QLatin1String("mailto");
}

bool DrawioPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool)
{
    if (url.isEmpty())
        return false;
    if (OfflineRules::allows(url))
        return true;
    // Only a clicked link reaches the system's opener. A redirect or a script that heads for a web
    // address is refused silently.
    if (type == NavigationTypeLinkClicked && isExternal(url) && openExternally)
        openExternally(url);
    return false;
}

// The page waits for each answer, so a question runs in a loop of its own. It is a window-modal
// child of the sheet and closes with the editor; one closed that way answers as cancelled, and
// nothing here touches it once it is gone.
bool DrawioPage::ask(QDialog* question)
{
    const QPointer<QDialog> guard(question);
    question->setWindowModality(Qt::WindowModal);
    m_question = question;
    m_asking = true;
    // Anything can happen in this loop, including release() and the destruction of the dialog.
    const bool accepted = question->exec() == QDialog::Accepted;
    m_asking = false;
    // release() left the deletion to this point. It is still deferred, as the engine's call into
    // this page has yet to return.
    if (m_released)
        deleteLater();
    // An answer given to a page already released counts as a cancel. Callers may touch the dialog
    // after true, since the guard is then known to be set.
    return guard && accepted && !m_released;
}

void DrawioPage::release()
{
    m_released = true;
    // Rejecting ends the loop in ask(), which then schedules the deletion.
    if (!m_asking)
        deleteLater();
    else if (m_question)
        m_question->reject();
}

void DrawioPage::javaScriptAlert(const QUrl&, const QString& message)
{
    auto* box
        = new QMessageBox(QMessageBox::NoIcon, QString(), message, QMessageBox::NoButton, m_sheet);
    box->addButton(L(QStringLiteral("drawio.ok")), QMessageBox::AcceptRole);
    const QPointer<QMessageBox> guard(box);
    ask(box);
    // Deleting null does nothing, which covers a box that went with the sheet.
    delete guard.data();
}

bool DrawioPage::javaScriptConfirm(const QUrl&, const QString& message)
{
    auto* box
        = new QMessageBox(QMessageBox::NoIcon, QString(), message, QMessageBox::NoButton, m_sheet);
    QPushButton* ok = box->addButton(L(QStringLiteral("drawio.ok")), QMessageBox::AcceptRole);
    box->addButton(L(QStringLiteral("alert.cancel")), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    const QPointer<QMessageBox> guard(box);
    // With buttons of its own, a message box's exec() does not return Accepted, so the result of
    // ask() is ignored and the clicked button decides.
    ask(box);
    const bool confirmed = guard && box->clickedButton() == ok;
    delete guard.data();
    return confirmed;
}

bool DrawioPage::javaScriptPrompt(
    const QUrl&, const QString& message, const QString& initial, QString* result)
{
    auto* dialog = new QInputDialog(m_sheet);
    dialog->setLabelText(message);
    dialog->setTextValue(initial);
    dialog->setOkButtonText(L(QStringLiteral("drawio.ok")));
    dialog->setCancelButtonText(L(QStringLiteral("alert.cancel")));
    if (auto* field = dialog->findChild<QLineEdit*>())
        field->setMinimumSize(280, 24);
    const QPointer<QInputDialog> guard(dialog);
    const bool answered = ask(dialog);
    // On cancel, *result is left untouched.
    if (answered)
        *result = dialog->textValue();
    delete guard.data();
    return answered;
}

QStringList DrawioPage::chooseFiles(FileSelectionMode mode, const QStringList&, const QStringList&)
{
    auto* dialog = new QFileDialog(m_sheet);
    switch (mode) {
    case FileSelectOpenMultiple:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileSelectUploadFolder:
        dialog->setFileMode(QFileDialog::Directory);
        break;
    default:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    }
    const QPointer<QFileDialog> guard(dialog);
    const QStringList chosen = ask(dialog) ? dialog->selectedFiles() : QStringList();
    delete guard.data();
    return chosen;
}

} // namespace wendroft
