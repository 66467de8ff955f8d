// A fresh UI-toolkit state whose program folder holds the shipped menu
// resources, and an owner window that hands owner-draw requests to the
// owner-drawn menu manager as the main window's procedure does.
#pragma once
#include "app/AppGlobals.h"
#include "platform/menu.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

class MenuOwnerWindow : public QWidget {
public:
    std::vector<MenuMessageEvent> commands;
    std::vector<HMENU> initialised;

    bool event(QEvent* e) override
    {
        if (e->type() != MenuMessageEvent::eventType())
            return QWidget::event(e);
        auto* m = static_cast<MenuMessageEvent*>(e);
        cODMenus* od = uikitGlobals().gODMenus.get();
        switch (m->message) {
        case MenuMessageEvent::WM_MEASUREITEM:
            m->handled = od && od->On_WM_MEASUREITEM(m->measure());
            break;
        case MenuMessageEvent::WM_DRAWITEM:
            m->handled = od && od->On_WM_DRAWITEM(m->draw());
            break;
        case MenuMessageEvent::WM_COMMAND:
            commands.emplace_back(m->message, m->wParam, m->lParam, m->menu);
            break;
        case MenuMessageEvent::WM_INITMENUPOPUP:
            initialised.push_back(HMENU(m->wParam));
            break;
        }
        return true;
    }
};

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAppGlobals();
        resetUikitGlobals();
        ASSERT_TRUE(dir.isValid());
        // The menu templates and the picture resources they draw from.
        for (const char* sub : {"menus", "res/gif"})
            copyShippedResources(dir.path(), QString::fromLatin1(sub));
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        uikitGlobals().gODMenus = std::make_unique<cODMenus>();
    }
    void TearDown() override
    {
        resetUikitGlobals();
        resetAppGlobals();
    }
    QTemporaryDir dir;
};
