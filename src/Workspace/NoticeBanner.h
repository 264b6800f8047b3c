#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QPushButton;

namespace wendroft {

class ElidingLabel;

// The strip above an editor pane with one line of text and a row of action buttons, for a
// situation that calls for a decision or a wait. Its host shows and hides it; a click runs the
// action's handler and leaves the banner as it is. Main thread only.
class NoticeBanner : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeBanner)

public:
    struct Action
    {
        QString title; // already localized
        std::function<void()> handler;
    };

    explicit NoticeBanner(QWidget* parent = nullptr);
    ~NoticeBanner() override;

    // Replaces the text, the buttons and their handlers.
    void configure(const QString& message, const QList<Action>& actions);
    QString message() const;
    QList<QPushButton*> buttons() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tapped(int tag);

    ElidingLabel* m_label = nullptr;
    QHBoxLayout* m_stack = nullptr;
    std::vector<std::function<void()>> m_handlers;
};

} // namespace wendroft
