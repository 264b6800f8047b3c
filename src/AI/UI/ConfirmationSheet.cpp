#include "AI/UI/ConfirmationSheet.h"

#include "AI/UI/ConfirmationText.h"
#include "Support/Localization.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPushButton>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

QString actionKey(ApprovalRequest::Kind kind)
{
    switch (kind) {
    case ApprovalRequest::Kind::Delete:
        return u"ai.approve.delete.action"_s;
    case ApprovalRequest::Kind::Move:
        return u"ai.approve.move.action"_s;
    case ApprovalRequest::Kind::Fetch:
        return u"ai.approve.fetch.action"_s;
    case ApprovalRequest::Kind::Revert:
        return u"ai.approve.revert.action"_s;
    }
    Q_UNREACHABLE();
    return {};
}

} // namespace

ConfirmationSheet::ConfirmationSheet(const ApprovalRequest& request, QWidget* window)
    : QMessageBox(window)
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    const bool deletes = request.kind == ApprovalRequest::Kind::Delete;
    setIcon(deletes ? QMessageBox::Warning : QMessageBox::Information);
    setTextFormat(Qt::PlainText);
    setText(request.title);
    setInformativeText(ConfirmationText::shown(request.message));
    // Text from the model must never be read as markup.
    if (auto* informative = findChild<QLabel*>(u"qt_msgbox_informativelabel"_s))
        informative->setTextFormat(Qt::PlainText);
    m_action = addButton(L(actionKey(request.kind)), QMessageBox::AcceptRole);
    m_cancel = addButton(L(u"alert.cancel"_s), QMessageBox::RejectRole);
    // Someone typing Return in the composer as the sheet appears must not delete a file.
    setDefaultButton(qobject_cast<QPushButton*>(deletes ? m_cancel : m_action));
    setEscapeButton(m_cancel);
    connect(this, &QDialog::finished, this,
        [this] { answer(clickedButton() != nullptr && clickedButton() == m_action); });
}

ConfirmationSheet::~ConfirmationSheet()
{
    answer(false);
}

void ConfirmationSheet::answer(bool approved)
{
    if (m_hasAnswered)
        return;
    m_hasAnswered = true;
    emit answered(approved);
}

QCoro::Task<bool> ConfirmationSheet::ask(
    QPointer<QWidget> window, ApprovalRequest request, CancellationToken cancel)
{
    if (cancel.isCancelled() || !window)
        co_return false;
    const QPointer<ConfirmationSheet> sheet = new ConfirmationSheet(request, window);
    cancel.onCancel(sheet, [sheet] {
        if (sheet)
            sheet->reject();
    });
    sheet->open();
    const std::optional<bool> approved
        = co_await qCoro(sheet.data(), &ConfirmationSheet::answered, std::chrono::milliseconds(-1));
    co_return approved.value_or(false);
}

} // namespace wendroft
