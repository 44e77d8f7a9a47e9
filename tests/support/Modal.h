#pragma once
// Acting on a modal window that the code under test opens with exec(): the
// action runs inside the window's own event loop, as a user's would.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace zorvel::test {

// Runs act on the next window of type W to become visible. Returns the timer
// that watches for it, so a test can stop watching.
template <typename W>
QPointer<QTimer> whenShown(std::function<void(W*)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<W*>(w); window && window->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act(window);
                return;
            }
    });
    timer->start();
    return timer;
}

} // namespace zorvel::test
