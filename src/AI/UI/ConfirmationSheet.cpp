#include "AI/UI/ConfirmationSheet.h"

#include "AI/UI/ConfirmationText.h"
#include "Support/Localization.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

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

void ConfirmationAnswer::give(bool approved)
{
    if (m_given)
        return;
    m_given = true;
    emit given(approved);
}

ConfirmationSheet::ConfirmationSheet(
    const ApprovalRequest& request, QWidget* window, ConfirmationAnswer* answerTo)
    : QMessageBox(window)
    , m_answer(answerTo)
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
    // Return agrees, as with any question whose action is the point of asking; a deletion goes to
    // the Trash and the turn's Revert brings it back.
    setDefaultButton(qobject_cast<QPushButton*>(m_action));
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
    if (m_answer)
        m_answer->give(approved);
}

QCoro::Task<bool> ConfirmationSheet::ask(
    QPointer<QWidget> window, ApprovalRequest request, CancellationToken cancel)
{
    if (cancel.isCancelled() || !window)
        co_return false;
    ConfirmationAnswer answer;
    const QPointer<ConfirmationSheet> sheet = new ConfirmationSheet(request, window, &answer);
    // Nothing of the question outlives the wait, also when the waiting task is dropped.
    const auto closeLeftover = qScopeGuard([sheet] {
        if (sheet && sheet->isVisible())
            sheet->reject();
    });
    cancel.onCancel(sheet, [sheet] {
        if (sheet)
            sheet->reject();
    });
    sheet->open();
    // The answer comes queued, after the click or key that gave it has been handled.
    const std::optional<bool> approved
        = co_await qCoro(&answer, &ConfirmationAnswer::given, std::chrono::milliseconds(-1));
    co_return approved.value_or(false);
}

} // namespace wendroft
