// Fresh program-wide state for a test of the real main window: every global
// store reset, the program folder in the test's temporary folder and the
// registry stand-in inside it; and the window closed without a question at
// the end.
#pragma once
#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "favorites/cClosedPages.h"
#include "pagehost/cFiltratePages.h"
#include "input/plugin/PluginGlobals.h"
#include "mainwindow/MDIFrmMain.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mMainTimers.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/webctl_WebBrowserControl.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"
#include "uikit/UikitGlobals.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <memory>

// The update timer asks whether to become the default browser 4 s after a
// window's load and waits for the answer; a test that runs longer than that
// is answered Cancel (the question stays for the next start).
inline const bool kQuietDefaultBrowserQuestion = [] {
    maintimers::SetDefaultBrowserQuestion([] { return int(QMessageBox::Cancel); });
    return true;
}();

inline void resetProgramState()
{
    resetPluginGlobals();
    resetSettingsServices();
    resetUikitGlobals();
    resetMainGlobals();
    resetAppGlobals();
    resetClosedPages();
    resetFiltratePages();
}

inline void beginMainWindowTest(const QTemporaryDir& dir, ScopedEnv& env)
{
    resetProgramState();
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
    // The favourites folder of the run, inside the test's folder.
    env.set("CORVANE_FAVORITES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("Favorites"))));
    // The desktop folder of the run is the test's "Desktop" folder, which
    // does not exist unless a test makes it: the shortcut of the start goes
    // nowhere else.
    const QString config = dir.filePath(QStringLiteral("xdg-config"));
    QDir().mkpath(config);
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    if (dirs.open(QIODevice::WriteOnly | QIODevice::Truncate))
        dirs.write("XDG_DESKTOP_DIR=\"" + QFile::encodeName(dir.filePath(QStringLiteral("Desktop"))) + "\"\n");
    env.set("XDG_CONFIG_HOME", QFile::encodeName(config));
}

// Whether the page in front has finished loading, waiting for it. A test
// that relies on its pages loading waits for this first: run in one
// process, the tests before it may have closed many pages (the page-limit
// test opens sixty), and the engine goes on tearing those down for a while
// (most of a minute on a busy machine) after their window has gone. A new
// page's load waits behind that work, so the test's own waits are timed
// from an engine that has caught up, not from one still busy with the
// pages of an earlier test.
inline bool frontPageLoaded(int timeoutMs = 120000)
{
    return WaitFor(
        [] {
            const MainGlobals& g = mainGlobals();
            if (g.gActivePage < 1 || g.gActivePage > kMaxPages || !g.gPages[size_t(g.gActivePage)])
                return false;
            const frmBrowser* form = g.gPages[size_t(g.gActivePage)]->webForm;
            const webctl::WebBrowserControl* control = form ? form->webMe() : nullptr;
            return control && control->ReadyState() == webctl::READYSTATE_COMPLETE;
        },
        timeoutMs);
}

inline void endMainWindowTest(std::unique_ptr<MDIFrmMain>& main)
{
    if (main) {
        main->gIsUnload = 1;
        main->close();
        main.reset();
    }
    resetProgramState();
}
