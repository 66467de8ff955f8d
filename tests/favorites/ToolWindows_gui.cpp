// The tool windows in a real window manager (openbox on the test's X
// display): the collection board and the page manager stay above the main
// window that owns them when the user clicks that window, and a modal
// dialog comes in front of the page manager, which stays above every other
// window.
#include "favorites/cClosedPages.h"
#include "pagehost/cFiltratePages.h"
#include "favorites/frmCollectBoard.h"
#include "favorites/frmSpPageList.h"

#include "app/AppGlobals.h"
#include "app/OpenSaveDlg.h"
#include "mainstate/MainGlobals.h"
#include "support/MainFormStub.h"
#include "support/Wait.h"
#include "support/X11Windows.h"

#include <QFileDialog>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class ToolWindowsGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(X11Windows::onX11()) << "runs on the xcb platform";
        ASSERT_TRUE(x.connected());
        ASSERT_TRUE(x.startWindowManager()) << "openbox (scripts/install-deps) is needed";
        resetAppGlobals();
        resetMainGlobals();
        resetClosedPages();
        resetFiltratePages();
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
        // The page manager finds a main window: it never makes one here.
        mainGlobals().gMainForm = &stub;
        main.setWindowTitle(QStringLiteral("main"));
        main.resize(700, 500);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    }
    void TearDown() override
    {
        delete CollectBoard();
        delete DefaultPageManager();
        resetMainGlobals();
        resetClosedPages();
        resetFiltratePages();
        resetAppGlobals();
    }
    // A click of the user's on the main window, where no other window
    // covers it (through the X server, so that the window manager sees it).
    bool clickMain(const QWidget& tool)
    {
        QPoint at;
        for (int y = 10; y < main.height() && at.isNull(); y += 20)
            for (int xPos = 10; xPos < main.width() && at.isNull(); xPos += 20) {
                const QPoint global = main.mapToGlobal(QPoint(xPos, y));
                if (!tool.frameGeometry().adjusted(-10, -10, 10, 10).contains(global))
                    at = global;
            }
        if (at.isNull())
            return false;
        return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                             QString::number(at.y()), QStringLiteral("click"),
                                                             QStringLiteral("1")})
            == 0;
    }

    QTemporaryDir dir;
    X11Windows x;
    MainFormStub stub;
    QMainWindow main;
};

TEST_F(ToolWindowsGui, OwnedToolWindowsStayAboveTheMainWindowWhenItIsClicked)
{
    struct Case {
        const char* name;
        std::function<QWidget*()> show;
    };
    const Case cases[] = {
        {"collection board", [this]() -> QWidget* { return &ShowCollectBoard(&main); }},
        {"page manager", [this]() -> QWidget* {
             ShowDefaultPageManager(&main);
             return DefaultPageManager();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* tool = c.show();
        ASSERT_TRUE(tool);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tool));
        // The window manager knows the main window as its owner.
        ASSERT_TRUE(WaitFor([&] { return x.transientFor(*tool) == X11Windows::id(main); }));
        ASSERT_TRUE(WaitFor([&] { return x.stackedAbove(*tool, main); }));

        // The user clicks the page: the main window becomes active, and the
        // tool window stays where text can be dragged onto it.
        ASSERT_TRUE(clickMain(*tool));
        ASSERT_TRUE(WaitFor([&] { return main.isActiveWindow(); }));
        EXPECT_TRUE(x.stackedAbove(*tool, main));
        tool->hide();
        ASSERT_TRUE(WaitFor([&] { return !tool->isVisible(); }));
    }
}

// The page manager stays above every window; the 打开 and 另存为 dialogs
// (modal, owned by the main window) open in front of it all the same.
TEST_F(ToolWindowsGui, ModalDialogsComeInFrontOfThePageManager)
{
    ShowDefaultPageManager(&main);
    frmSpPageList* pages = DefaultPageManager();
    ASSERT_TRUE(pages);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pages));
    ASSERT_TRUE(WaitFor([&] { return x.states(*pages).contains("_NET_WM_STATE_ABOVE"); }));

    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "另存为" : "打开");
        bool checked = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = nullptr;
            EXPECT_TRUE(WaitFor([&] {
                dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return dialog && dialog->isVisible();
            }));
            if (!dialog)
                return;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
            EXPECT_TRUE(WaitFor([&] { return x.stackedAbove(*dialog, *pages); }));
            // The page manager does not cover any part of it.
            EXPECT_TRUE(x.states(*dialog).contains("_NET_WM_STATE_ABOVE")) << x.states(*dialog).join(' ').constData();
            checked = true;
            dialog->close();
        });
        OpenSaveDlg dlg;
        dlg.Filter = QStringLiteral("*.txt|*.txt");
        dlg.InitDir = dir.path();
        EXPECT_FALSE(save ? dlg.ShowSave(&main) : dlg.ShowOpen(&main));
        EXPECT_TRUE(checked);
    }
    // Once it has gone, a dialog is no more put on top than any other.
    delete pages;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (dialog = QApplication::activeModalWidget()) && dialog->isVisible(); }));
        if (!dialog)
            return;
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        dialog->close();
    });
    OpenSaveDlg dlg;
    EXPECT_FALSE(dlg.ShowOpen(&main));
}

} // namespace
