// Answers the next modal dialog of a test from inside its event loop: polls
// until a modal widget of the wanted type is shown, then runs `answer` on it,
// again on later polls while that dialog stays open (a file dialog may still
// be settling its folder view when first answered).
#pragma once
#include <QApplication>
#include <QPointer>
#include <QList>
#include <QTimer>
#include <QWidget>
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

// Answers every modal window shown while it lives, each once, in the order
// they come (a save dialog, then the question whether to replace a file,
// then a message): `answer` gets each window. An answer that opens a further
// modal window from the one it answers (a dialog's own accept that asks a
// question) must close it with a queued call, so that this driver can answer
// the question in the nested loop.
class ModalSequence {
public:
    explicit ModalSequence(std::function<void(QWidget*)> answer) : m_answer(std::move(answer))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* shown = QApplication::activeModalWidget();
            if (!shown || !shown->isVisible())
                return;
            for (const QPointer<QWidget>& done : m_answered)
                if (done == shown)
                    return;
            m_answered.append(shown);
            m_answer(shown);
        });
        m_timer.start();
    }

private:
    std::function<void(QWidget*)> m_answer;
    QList<QPointer<QWidget>> m_answered;
    QTimer m_timer;
};
