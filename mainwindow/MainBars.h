// Small pieces the main window's bars are wired with.
#pragma once
#include "mainwindow/IMainForm.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_toolbar.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <functional>

// One step of a routine or an event handler whose failing steps are
// skipped: nothing escapes into the control's event.
template <typename F> void barStep(F&& step)
{
    try {
        step();
    } catch (const AppError&) {
    } catch (const std::exception&) {
    }
}

// What the page windows may do to a toolbar of the main window (enable and
// check buttons by id), over the toolbar control; nothing once the toolbar
// is gone.
class ToolbarButtons : public IToolbarButtons {
public:
    explicit ToolbarButtons(CmnToolbar* bar) : m_bar(bar) {}
    void EnableButton(int id, bool enable) override
    {
        if (m_bar) m_bar->EnableButton(id, enable);
    }
    void SetButtonChecked(int id, bool checked) override
    {
        if (m_bar) m_bar->CheckButton(id, checked);
    }

private:
    QPointer<CmnToolbar> m_bar;
};

// Runs a function after every resize of the watched widget (the holder of a
// rebar that must follow the holder's width).
class ResizeFollower : public QObject {
public:
    ResizeFollower(QWidget* watched, std::function<void()> onResize)
        : QObject(watched), m_onResize(std::move(onResize))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_onResize) m_onResize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onResize;
};
