/*
 * Wraps a LanguagePickerView in a small top-level window and reports how it ends, at most once. A
 * picked code travels from the view's continued signal through choose() to the completion; a Close
 * event without a pick reaches eventFilter() and calls quit. Both paths set m_finished before
 * their callback, so the close() that follows a choice is not taken for a refusal, and a second
 * signal does nothing.
 */
#include "App/LanguagePicker.h"

#include "App/LanguagePickerView.h"
#include "Support/Localization.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace wendroft {

LanguagePicker::LanguagePicker(Completion completion, std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , m_completion(std::move(completion))
    , m_quit(std::move(quit))
    , m_window(std::make_unique<QWidget>(nullptr,
          Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint))
{
    m_window->setObjectName(QStringLiteral("languagePicker"));
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is held at the layout's size hint: the user cannot resize it, and it follows the
    // view when another language makes the texts taller or shorter.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Nothing stored yet: the language the process settled on is the system's best match.
    auto* view = new LanguagePickerView(Localization::current(), m_window.get());
    layout->addWidget(view);
    m_window->setWindowTitle(L(QStringLiteral("app.name")));
    connect(view, &LanguagePickerView::continued, this, &LanguagePicker::choose);
    m_window->installEventFilter(this);

    m_window->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

LanguagePicker::~LanguagePicker()
{
    m_window->removeEventFilter(this);
}

void LanguagePicker::choose(const QString& code)
{
    if (m_finished)
        return;
    m_finished = true;
    m_completion(code);
    m_window->close();
}

bool LanguagePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close && !m_finished) {
        m_finished = true;
        m_quit();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wendroft
