#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

// Tests share one virtual display without a window manager, and every window another test process
// shows takes the input focus. A test therefore takes activation for its window rather than waiting
// for it, and takes it again while it waits if another window took it meanwhile.
inline bool takeActivation(QWidget* window, QWidget* focus = nullptr)
{
    return QTest::qWaitFor([&] {
        if (!window->isActiveWindow()) {
            window->activateWindow();
            QApplication::setActiveWindow(window);
        }
        if (focus && !focus->hasFocus())
            focus->setFocus();
        return window->isActiveWindow() && (!focus || focus->hasFocus());
    });
}
