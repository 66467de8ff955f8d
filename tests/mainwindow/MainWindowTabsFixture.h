// A real main window in a program folder of its own (the shipped resources
// copied, a tarnwick.ini the test writes first), with helpers that press,
// move and release the mouse on the tab strip as the window system does.
#pragma once
#include "MainWindowTestEnv.h"
#include "support/TestFiles.h"
#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "mainwindow/MDIFrmMain.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"
#include "uikit/cButtonBar.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class MainWindowTabsEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        beginMainWindowTest(dir, env);
        appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
        // The program folder as the build makes it (the resources and the
        // pictures rendered from them), without the programs.
        ASSERT_TRUE(copyProgramFolder(dir.path(), false));
    }
    void TearDown() override
    {
        endMainWindowTest(main);
    }

    // Starts the window with `pages` pages (the first one from the load).
    void start(int pages = 1, QSize size = QSize(1000, 600))
    {
        main = std::make_unique<MDIFrmMain>();
        main->MDIForm_Load(QStringLiteral("about:blank"));
        main->resize(size);
        main->show();
        for (int i = 2; i <= pages; ++i)
            open(QStringLiteral("about:blank#%1").arg(i));
        ASSERT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == slotAt(pages); }));
    }

    int open(const QString& url)
    {
        bool back = false;
        return main->NewWebbrowser(url, nullptr, back, false, -1, false);
    }

    void writeIni(const QString& relative, const QString& section, const QString& key, const QString& value)
    {
        cINIFile ini;
        ini.IniFile = dir.filePath(relative);
        ini.WriteKey(section, key, value);
    }

    cButtonBar* strip() const { return main->TabBar(); }
    cButtonRef tab(int position) const { return strip()->GetButtonByIndex(position); }
    int slotAt(int position) const { return main->SlotAtPosition(position); }
    // The slots in the order of the tabs.
    QList<int> order() const
    {
        QList<int> list;
        for (int p = 1; p <= strip()->count(); ++p)
            list << slotAt(p);
        return list;
    }
    QPoint centreOf(int position) const
    {
        const cButtonRef b = tab(position);
        return QPoint(b->left() + b->width() / 3, b->height() / 2);
    }

    // One mouse event on a widget, as the window system delivers it.
    static void send(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at,
                     Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QMouseEvent e(type, at, w->mapToGlobal(at), button, held, keys);
        QApplication::sendEvent(w, &e);
    }
    void press(QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        send(strip(), QEvent::MouseButtonPress, b, b, at, keys);
    }
    void release(QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        send(strip(), QEvent::MouseButtonRelease, b, Qt::NoButton, at, keys);
    }
    void click(QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        press(at, b, keys);
        release(at, b, keys);
    }
    void moveHeld(QPoint at, Qt::MouseButtons held) { send(strip(), QEvent::MouseMove, Qt::NoButton, held, at); }

    // The lines of Error.Log about the tab skin.
    QStringList errorLogLines() const
    {
        QFile f(dir.filePath(QStringLiteral("Error.Log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        lines.removeIf([](const QString& l) {
            return !l.contains(QStringLiteral("InitTabBar")) && !l.contains(QStringLiteral("ReloadTabSkin"));
        });
        return lines;
    }

    QTemporaryDir dir;
    ScopedEnv env;
    std::unique_ptr<MDIFrmMain> main;
};
