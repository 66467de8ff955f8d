// A main window on a local server's counting pages, and what a page's own
// world says about it.
#pragma once
#include "MainWindowTestEnv.h"
#include "mainwindow/MDIFrmMain.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/webctl_WebBrowserControl.h"
#include "support/HttpTestServer.h"
#include "support/Wait.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

// The counter grows about every 20 ms while the page's timers run, so a later, higher reading
// proves the page is still alive; counted() only looks for the variable itself.
inline const QByteArray kCounting = "<html><head><title>counting</title></head><body><p>counting</p>"
                             "<script>var ticks = 0; setInterval(function() { ticks++; }, 20);</script>"
                             "</body></html>";

class PageCover : public ::testing::Test {
protected:
    // Both servers need their page before MDIForm_Load, which starts loading "/count?1" at once,
    // and beginMainWindowTest comes before the window is built. The page loaded here is the one
    // the tests address as slot 1.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(other.start());
        server.setPage("/count", kCounting);
        other.setPage("/count", kCounting);
        beginMainWindowTest(dir, env);
        main = std::make_unique<MDIFrmMain>();
        main->MDIForm_Load(server.url(QStringLiteral("/count?1")).toString());
        main->resize(900, 600);
        main->show();
    }
    void TearDown() override { endMainWindowTest(main); }

    int open(const QString& url)
    {
        bool back = false;
        return main->NewWebbrowser(url, nullptr, back, false, -1, false);
    }
    // Opens a second counting page in front of the first; its slot once
    // both pages run their scripts, else 0.
    int openSecondPage()
    {
        const int second = open(server.url(QStringLiteral("/count?2")).toString());
        const bool running = WaitFor([&] { return mainGlobals().gActivePage == second; }) && counted(1) && counted(second);
        return running ? second : 0;
    }
    // Null when the slot has no record or its record has no form; eval() dereferences the result
    // directly, so it needs a slot with a live page.
    static webctl::WebBrowserControl* control(int slot)
    {
        const auto& rec = mainGlobals().gPages[size_t(slot)];
        return rec && rec->webForm ? rec->webForm->webMe() : nullptr;
    }
    // The value of an expression in the page's own world, once it has one.
    static QVariant eval(int slot, const QString& expression)
    {
        // The script answers through a callback, so the wait turns it into a plain return value.
        // Without an answer the test is marked failed and the value stays an invalid QVariant,
        // which callers read as "", 0 or false.
        QVariant value;
        bool answered = false;
        control(slot)->ExecScript(expression, [&](const QVariant& v) {
            value = v;
            answered = true;
        });
        EXPECT_TRUE(WaitFor([&] { return answered; })) << qPrintable(expression);
        return value;
    }
    // Asks again until the state matches, because the engine updates a document's visibility some
    // time after the tabs are switched.
    static bool becomes(int slot, const QString& state)
    {
        return WaitFor([&] { return eval(slot, QStringLiteral("document.visibilityState")).toString() == state; });
    }
    static bool counted(int slot)
    {
        // typeof gives 'undefined' for a name not yet declared instead of throwing, so this can be
        // asked before the page's script has run.
        return WaitFor([&] { return eval(slot, QStringLiteral("typeof ticks === 'number'")).toBool(); }, 30000);
    }

    // Members are destroyed in reverse order, so a window still held goes before the servers, the
    // environment and the directory it was set up with.
    QTemporaryDir dir;
    ScopedEnv env;
    HttpTestServer server;
    HttpTestServer other;
    std::unique_ptr<MDIFrmMain> main;
};
