// Answers the next modal dialog of a test from inside its event loop: polls
// until a modal widget of the wanted type is shown, then runs `answer` on it,
// again on later polls while that dialog stays open (a file dialog may still
// be settling its folder view when first answered).
#pragma once
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

template <typename Dialog>
void answerNextModal(std::function<void(Dialog*)> answer)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    struct State {
        QPointer<Dialog> dialog;
        bool started = false;
        int tries = 0;
    };
    auto state = std::make_shared<State>();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, state] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        const bool open = dialog && dialog->isVisible();
        const bool same = !state->started || state->dialog == dialog;
        if (!open || !same || ++state->tries > 500) {
            if (state->started || state->tries > 500) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        state->started = true;
        state->dialog = dialog;
        answer(dialog);
    });
    timer->start();
}
