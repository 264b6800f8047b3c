/*
 * Hands out one text shared by all copies, making it private on the first read off the main
 * thread, under a mutex.
 */
#include "Workspace/TextSnapshot.h"

#include <QCoreApplication>
#include <QThread>

namespace wendroft {

TextSnapshot::TextSnapshot(const QString& text)
    : m_state(std::make_shared<State>())
{
    m_state->text = text;
}

QString TextSnapshot::operator()() const
{
    const std::scoped_lock lock(m_state->mutex);
    const QCoreApplication* app = QCoreApplication::instance();
    const bool onMain = app && QThread::currentThread() == app->thread();
    if (!onMain && !m_state->isPrivate) {
        // Building from pointer and length copies the characters; plain assignment would only
        // share the buffer.
        m_state->text = QString(m_state->text.constData(), m_state->text.size());
        m_state->isPrivate = true;
    }
    return m_state->text;
}

} // namespace wendroft
