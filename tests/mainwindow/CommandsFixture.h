// The real main window with the main menu built, in a fresh program folder
// that holds the shipped menu resources; pages are opened on "about:blank"
// addresses, so nothing leaves the machine.
#pragma once
#include "MainWindowTestEnv.h"
#include "app/AppGlobals.h"
#include "mainwindow/mQuickOptions.h"
#include "mainwindow/MDIFrmMain.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/webctl_WebBrowserControl.h"
#include "support/HttpTestServer.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/Wait.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"
#include "uikit/cPopMenu.h"
#include "uikit/mMainMenu.h"

#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class CommandsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        beginMainWindowTest(dir, env);
        beforeLoad();
        resetQuickOptionMenus();
        for (const char* sub : {"menus", "res/gif"})
            copyShippedResources(dir.path(), QString::fromLatin1(sub));
        uikitGlobals().gODMenus = std::make_unique<cODMenus>();
        BuildMainMenu();
        main = std::make_unique<MDIFrmMain>();
        main->MDIForm_Load(QStringLiteral("about:blank"));
        main->resize(900, 600);
        main->show();
    }
    // What a test puts into the program folder before the window loads.
    virtual void beforeLoad() {}
    void TearDown() override
    {
        endMainWindowTest(main);
        resetQuickOptionMenus();
    }
    int open(const QString& url, int tabIndex = -1)
    {
        bool back = false;
        return main->NewWebbrowser(url, nullptr, back, false, tabIndex, false);
    }
    static frmBrowser* page(int slot)
    {
        const auto& rec = mainGlobals().gPages[size_t(slot)];
        return rec ? rec->webForm : nullptr;
    }
    static QString pageUrl(int slot)
    {
        frmBrowser* f = page(slot);
        return f ? f->GetWebUrl() : QString();
    }
    // A command chosen in a menu: the menu last highlighted was `menu`.
    void fromMenu(HMENU menu, int id)
    {
        appGlobals().gLastMenuSelect = menu;
        main->SubCls_WM_COMMAND(quintptr(id));
    }
    // A command of an accelerator key (high word 1).
    void fromKey(int id) { main->SubCls_WM_COMMAND(MAKELONG(UINT(id), 1)); }
    // Opens a page of a local server and waits until its document is
    // complete.
    int openLoadedFrom(const HttpTestServer& server, const QByteArray& path)
    {
        const int slot = open(server.url(QString::fromLatin1(path)).toString());
        EXPECT_GT(slot, 0);
        EXPECT_TRUE(WaitFor([&] {
            frmBrowser* f = page(slot);
            return f && f->webMe() && f->webMe()->ReadyState() == 4 && !f->webMe()->Busy()
                && f->webMe()->LocationURL().endsWith(QString::fromLatin1(path));
        }, 30000)); // a page with objects stays busy for about 10 s on this engine
        return slot;
    }
    // The value of a script run in the page's own world, as text.
    static QString js(frmBrowser* f, const QString& code)
    {
        QVariant out;
        bool ran = false;
        f->webMe()->ExecScript(code, [&](const QVariant& v) {
            out = v;
            ran = true;
        });
        EXPECT_TRUE(WaitFor([&] { return ran; }));
        return out.toString();
    }
    static HMENU popup(const std::unique_ptr<cPopMenu>& m) { return m->hwnd(); }
    // Once `menu` shows, moves the mouse onto the item at `position` (-1:
    // the item whose id is `id`) and clicks it; call before showing it.
    static void clickWhenShown(HMENU menu, int position, UINT id = 0)
    {
        QTimer::singleShot(0, [menu, position, id] {
            QMenu* popup = MenuWidget(menu);
            if (!WaitFor([&] { return popup->isVisible() && QApplication::activePopupWidget() == popup; },
                                 10000)) {
                ADD_FAILURE() << "the menu did not show";
                popup->close();
                return;
            }
            int at = position;
            for (int i = 0; at < 0 && i < GetMenuItemCount(menu); ++i)
                if (GetMenuItemID(menu, i) == id) at = i;
            if (at < 0 || at >= popup->actions().size()) {
                ADD_FAILURE() << "no such item";
                popup->close();
                return;
            }
            QAction* item = popup->actions().at(at);
            if (!HoverMenuItem(popup, item)) {
                ADD_FAILURE() << "the item was not highlighted";
                popup->close();
                return;
            }
            QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(item).center());
        });
    }

    QTemporaryDir dir;
    ScopedEnv env;
    std::unique_ptr<MDIFrmMain> main;
};
