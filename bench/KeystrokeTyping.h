#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>

#include <vector>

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

// Types count keys of words (five letters, then a space) as the window system sends them, each
// until it is painted; answers each key's nanoseconds.
inline std::vector<qint64> typeWordsTimed(QWidget& target, int count)
{
    std::vector<qint64> times;
    times.reserve(std::size_t(count));
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        const bool space = i % 6 == 5;
        const int key = space ? int(Qt::Key_Space) : Qt::Key_A + i % 26;
        const QString text = space ? QStringLiteral(" ") : QString(QChar(u'a' + i % 26));
        timer.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(&target, &release);
        QApplication::processEvents();
        times.push_back(timer.nsecsElapsed());
    }
    return times;
}

} // namespace wendroft::bench
