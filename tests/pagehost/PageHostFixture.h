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
#include "support/Immutable.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <unistd.h>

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
    // The private folders of page saves and prints under way (or left
    // behind) in `folder`.
    static QStringList saveFolders(const QString& folder)
    {
        return QDir(folder).entryList({QStringLiteral(".corvane-save-*")},
                                      QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The message boxes on screen.
    static QList<QMessageBox*> boxes()
    {
        QList<QMessageBox*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                out << box;
        return out;
    }
    // The one box on screen tells that `target` was not written: under the
    // program's title, over `owner`'s window, beginning with `heading`,
    // naming the file and `reason`, and saying that the old file is as it
    // was. The box goes.
    static void expectFailureTold(QWidget* owner, const QString& heading, const QString& target, const char* reason)
    {
        const QList<QMessageBox*> shown = boxes();
        ASSERT_EQ(shown.size(), 1);
        QMessageBox* box = shown.first();
        EXPECT_EQ(box->windowTitle(), shellSettings().gAppTitle);
        EXPECT_EQ(box->parentWidget(), owner->window());
        EXPECT_TRUE(box->text().startsWith(heading)) << box->text().toStdString();
        EXPECT_TRUE(box->text().contains(QDir::toNativeSeparators(target)));
        EXPECT_TRUE(box->text().contains(QString::fromUtf8(reason))) << box->text().toStdString();
        EXPECT_TRUE(box->text().endsWith(QStringLiteral("原来的文件没有改动。")));
        delete box;
    }
    // Makes `folder` a folder nothing can be added to, for the super-user
    // too, while `fixed` lives; false when that cannot be done here.
    static bool makeUnwritable(const QString& folder, std::unique_ptr<ScopedImmutable>& fixed)
    {
        if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner))
            return false;
        fixed = std::make_unique<ScopedImmutable>(folder);
        return fixed->set || ::geteuid() != 0;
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

