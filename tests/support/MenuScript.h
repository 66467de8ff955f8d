// Drives menus from inside their own loops: steps run one after another
// from a timer, each when its condition holds.
#pragma once
#include "platform/menu.h"
#include "support/Wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <vector>

// Steps run one after another from a timer, each when its condition holds:
// the menus run their own loops, so the test drives them from inside.
class Script : public QObject {
public:
    struct Step {
        QString name;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    void add(const QString& name, std::function<bool()> ready, std::function<void()> act = {})
    {
        m_steps.push_back({name, std::move(ready), std::move(act)});
    }
    // Runs the steps; false (naming the step) when one did not come within
    // the time.
    bool run(QString* stuckAt, int timeoutMs = 20000)
    {
        m_clock.start();
        QTimer tick;
        tick.setInterval(20);
        QObject::connect(&tick, &QTimer::timeout, [&] { onTick(timeoutMs); });
        tick.start();
        const bool ok = WaitFor([&] { return m_next >= m_steps.size() || m_failed; }, timeoutMs + 5000);
        tick.stop();
        // Nothing stays open for the next test.
        EndMenu();
        const bool closed = WaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000);
        if (!closed) {
            *stuckAt = QStringLiteral("closing the menus");
            return false;
        }
        if (!ok || m_failed) {
            *stuckAt = m_next < m_steps.size() ? m_steps[m_next].name : QStringLiteral("?");
            return false;
        }
        return true;
    }

private:
    void onTick(int timeoutMs)
    {
        if (m_failed || m_next >= m_steps.size() || m_acting)
            return;
        if (m_clock.elapsed() > timeoutMs) {
            m_failed = true;
            EndMenu();
            return;
        }
        Step& s = m_steps[m_next];
        if (!s.ready())
            return;
        ++m_next;
        if (s.act) {
            // The action may open a menu and stay in its loop: it runs from
            // its own timer so that this one keeps ticking.
            auto act = s.act;
            QTimer::singleShot(0, [act] { act(); });
        }
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_failed = false;
    bool m_acting = false;
    QElapsedTimer m_clock;
};
