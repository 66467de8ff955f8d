// Small pieces the main window's bars are wired with.
#pragma once
#include "mainstate/IMainForm.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_toolbar.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <functional>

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

// Watches another object's events and hands them to a function, the way a
// subclass procedure sees a window's messages before the window does. The
// events go on to their receiver.
class EventHook : public QObject {
public:
    EventHook(QObject* watched, std::function<void(QEvent*)> handler)
        : QObject(watched), m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent())
            m_handler(event);
        return false;
    }

private:
    std::function<void(QEvent*)> m_handler;
};
