// Answers the next modal dialog of a test from inside its event loop: polls
// until a modal widget of the wanted type is shown, then runs `answer` on it.
#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>

template <typename Dialog>
void answerNextModal(std::function<void(Dialog*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}
