#include "mainwindow/mFirstPaint.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace firstpaint {

RepaintHold::RepaintHold(QWidget* window, int limitMs) : QObject(window), m_window(window)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &RepaintHold::release);
    m_limit.start(limitMs);
    qApp->installEventFilter(this);
}

void RepaintHold::release()
{
    if (m_released)
        return;
    m_released = true;
    qApp->removeEventFilter(this);
    m_limit.stop();
    drawKept();
    deleteLater();
}

void RepaintHold::drawKept()
{
    // The window asks for no further repaint while a request of it is
    // outstanding: a kept one is asked for again.
    if (m_kept && m_window)
        QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    m_kept = false;
}

bool RepaintHold::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::UpdateRequest:
        if (watched == m_window) {
            if (!m_framePending) {
                m_kept = true;
                return true;
            }
            m_framePending = false;
        }
        break;
    case QEvent::Timer:
        // A page's view renders a new frame on its timer, then asks for the
        // window's repaint.
        if (watched->isWidgetType() && watched->inherits("QQuickWidget")
            && static_cast<QWidget*>(watched)->window() == m_window) {
            m_framePending = true;
            drawKept();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        release();
        break;
    default:
        break;
    }
    return false;
}

} // namespace firstpaint
