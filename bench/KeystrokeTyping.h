#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

namespace wendroft::bench {

// Types count letters into target as the window system sends them, letting it repaint before
// each next key; answers the nanoseconds it took.
inline qint64 typeLetters(QWidget& target, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        const QChar c = QChar(u'a' + i % 26);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&target, &release);
        QApplication::processEvents();
    }
    return timer.nsecsElapsed();
}

} // namespace wendroft::bench
