// The fixture of the page-window tests against the real engine: a double of
// the main window, a fresh program folder and settings for each test, and one
// local test server for the whole suite.
#pragma once
#include "MainFormDouble.h"

#include "app/AppGlobals.h"
#include "pagehost/cFiltratePages.h"
#include "pagehost/PagehostGlobals.h"
#include "pagehost/ShellSettings.h"
#include "support/EngineEnv.h"
#include "support/HttpTestServer.h"
#include "support/Wait.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

constexpr int kWait = 20000;

class PageHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetEngineTestEnvironment();
        server = new HttpTestServer;
        ASSERT_TRUE(server->start());
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        resetAppGlobals();
        resetMainGlobals();
        resetShellSettings();
        resetPagehostGlobals();
        resetFiltratePages();
        ASSERT_TRUE(dir.isValid());
        appGlobals().gAppPath = dir.path() + "/";
        server->clearRequests();
        main = std::make_unique<MainFormDouble>();
    }
    void TearDown() override
    {
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resetMainGlobals();
        resetShellSettings();
        resetFiltratePages();
    }

    QString url(const char* path) const { return server->url(QString::fromLatin1(path)).toString(); }

    // Opens a page through the main window and waits until it shows `path`
    // (up to `timeout` ms: a page that takes long to load waits longer).
    int open(const char* path, int timeout = kWait)
    {
        const int slot = main->NewWebbrowser(url(path), nullptr, back, false, -1, false);
        EXPECT_GT(slot, 0);
        if (slot > 0)
            EXPECT_TRUE(waitFor(slot, url(path), timeout));
        return slot;
    }
    bool waitFor(int slot, const QString& address, int timeout = kWait)
    {
        return WaitFor(
            [&] {
                frmBrowser* p = main->page(slot);
                return p && p->webMe() && p->webMe()->LocationURL() == address && !p->webMe()->Busy();
            },
            timeout);
    }
    // Clicks into a page until `done` holds (a page that has just loaded may
    // not take input before its first frame is on screen).
    bool clickUntil(frmBrowser* page, const std::function<bool()>& done, QPoint at = {100, 100})
    {
        main->window.activateWindow();
        if (!QTest::qWaitForWindowActive(&main->window))
            return false;
        for (int i = 0; i < 20; ++i) {
            QWidget* input = page->webMe()->InputWidget();
            QTest::mouseMove(input, at);
            QTest::mouseClick(input, Qt::LeftButton, {}, at);
            if (WaitFor(done, 1000))
                return true;
        }
        return false;
    }
    static PageRuleEntry Rule(int kind, const QString& pattern)
    {
        PageRuleEntry r;
        r.Enabled = 1;
        r.Kind = kind;
        r.Patterns = {pattern.toLower()};
        r.PatternCount = 1;
        r.DlImage = r.DlBgSound = r.DlVideo = r.DlScript = r.DlActiveX = r.DlJavaApplet = -1;
        return r;
    }
    static void addRule(const PageRuleEntry& r)
    {
        appGlobals().gPageRules.append(r);
        appGlobals().gPageRuleCount += 1;
    }

    static inline HttpTestServer* server = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<MainFormDouble> main;
    bool back = false;
};

