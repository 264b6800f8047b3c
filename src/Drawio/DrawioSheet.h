#pragma once

#include <QDialog>

#include <functional>

namespace wendroft {

// The drawing editor's window, modal to its document window. Control-W and the window's close
// button cancel through onCancel instead of closing; Escape does nothing, so a key meant for the
// drawing never throws it away.
class DrawioSheet : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DrawioSheet)

public:
    explicit DrawioSheet(QWidget* parent);

    std::function<void()> onCancel;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace wendroft
