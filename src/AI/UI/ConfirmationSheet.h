#pragma once

#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QMessageBox>
#include <QPointer>

namespace wendroft {

// Carries a sheet's answer to the task that waits for it, once. It belongs to the waiting task, not
// to the sheet: a sheet deletes itself as it closes, and an answer queued on the sheet would go
// with it.
class ConfirmationAnswer : public QObject
{
    Q_OBJECT
public:
    void give(bool approved);

signals:
    void given(bool approved);

private:
    bool m_given = false;
};

// A question about one of the assistant's actions, shown as a sheet on its window: modal for that
// window alone and answered through a ConfirmationAnswer, never in a nested event loop. The
// request's message comes from the model and is shown as plain, escaped and shortened text. Return
// agrees, Escape declines.
class ConfirmationSheet : public QMessageBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfirmationSheet)

public:
    ConfirmationSheet(
        const ApprovalRequest& request, QWidget* window, ConfirmationAnswer* answerTo);
    // A sheet that goes with its window answers no.
    ~ConfirmationSheet() override;

    // Shows the sheet and waits for the answer: false for anything but the action button, when
    // the window is gone and when `cancel` fires while the sheet is up (which closes it).
    static QCoro::Task<bool> ask(
        QPointer<QWidget> window, ApprovalRequest request, CancellationToken cancel);

    QAbstractButton* actionButton() const { return m_action; }
    QAbstractButton* cancelButton() const { return m_cancel; }

private:
    void answer(bool approved);

    QPointer<ConfirmationAnswer> m_answer;
    QAbstractButton* m_action = nullptr;
    QAbstractButton* m_cancel = nullptr;
};

} // namespace wendroft
