#include "Drawio/DrawioPage.h"

#include "Platform/Web/OfflineGuard.h"
#include "Support/Localization.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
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
    if (type == NavigationTypeLinkClicked && isExternal(url) && openExternally)
        openExternally(url);
    return false;
}

void DrawioPage::javaScriptAlert(const QUrl&, const QString& message)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::NoButton, m_sheet);
    box.addButton(L(QStringLiteral("drawio.ok")), QMessageBox::AcceptRole);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
}

bool DrawioPage::javaScriptConfirm(const QUrl&, const QString& message)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), message, QMessageBox::NoButton, m_sheet);
    QPushButton* ok = box.addButton(L(QStringLiteral("drawio.ok")), QMessageBox::AcceptRole);
    box.addButton(L(QStringLiteral("alert.cancel")), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
    return box.clickedButton() == ok;
}

bool DrawioPage::javaScriptPrompt(
    const QUrl&, const QString& message, const QString& initial, QString* result)
{
    QInputDialog dialog(m_sheet);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setLabelText(message);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(L(QStringLiteral("drawio.ok")));
    dialog.setCancelButtonText(L(QStringLiteral("alert.cancel")));
    if (auto* field = dialog.findChild<QLineEdit*>())
        field->setMinimumSize(280, 24);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *result = dialog.textValue();
    return true;
}

QStringList DrawioPage::chooseFiles(FileSelectionMode mode, const QStringList&, const QStringList&)
{
    QFileDialog dialog(m_sheet);
    dialog.setWindowModality(Qt::WindowModal);
    switch (mode) {
    case FileSelectOpenMultiple:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileSelectUploadFolder:
        dialog.setFileMode(QFileDialog::Directory);
        break;
    default:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace wendroft
