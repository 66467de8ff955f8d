// The menu bar as the user works it (Xvfb): menus opened and switched with
// the mouse and with the keyboard (Alt and a letter, Alt alone, the arrows,
// Esc), and items chosen that change what the window shows.
#include "BarsFixture.h"

#include "input/mGetMessage.h"

#include "platform/cmnctrl_toolbar.h"
#include "support/MenuScript.h"
#include "support/Wait.h"

#include <QMdiArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <functional>

namespace {

class MenuBarGui : public BarsFixture {
protected:
    MDIFrmMain& openActiveWindow()
    {
        MDIFrmMain& w = openWindow();
        // The keys reach the window's keyboard handler through the message
        // hook, installed once the window is shown, as the program does.
        InstallMessageHook();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.windowHandle()));
        EXPECT_TRUE(WaitFor([&] { return bar() && bar()->isVisible() && bar()->GetButtonRect(106).Right > 0; }));
        return w;
    }
    CmnToolbar* bar() const { return main ? main->TbrMainMenu() : nullptr; }
    // The middle of bar button id in the window (input goes through the
    // window as the user's does, so that an open menu sees it first).
    QPoint buttonCenter(int id) const
    {
        const CmnRect r = bar()->GetButtonRect(id);
        return bar()->mapTo(main.get(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    }
    static HMENU topMenu(int pos) { return GetSubMenu(uikitGlobals().gMainMenu, pos); }
    static QMenu* view(HMENU menu) { return MenuWidget(menu); }
    static QWidget* popup() { return QApplication::activePopupWidget(); }
    static bool popupIs(HMENU menu) { return popup() && popup() == view(menu); }
    static QPoint itemCenter(HMENU menu, int pos)
    {
        QMenu* v = view(menu);
        return v->actionGeometry(v->actions().at(pos)).center();
    }
    QWindow* win() const { return main->windowHandle(); }
    void shot(const QString& name)
    {
        QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/screens"));
        QPixmap all = QGuiApplication::primaryScreen()->grabWindow(0);
        all.save(QStringLiteral(CORVANE_BINARY_DIR "/screens/menubar_%1.png").arg(name));
    }
};

TEST_F(MenuBarGui, MouseOpensSwitchesByMovingAndChoosesAnItem)
{
    MDIFrmMain& w = openActiveWindow();
    MainGlobals& g = mainGlobals();
    const int pages = g.gPageCount;
    Script s;
    s.add("click File", [] { return true; }, [&] { QTest::mouseClick(win(), Qt::LeftButton, {}, buttonCenter(100)); });
    // The first move after opening is ignored; the next one over View
    // switches.
    s.add("File open", [&] { return popupIs(topMenu(0)) && w.MenuBarOpen(); },
          [&] { QTest::mouseMove(win(), buttonCenter(100) + QPoint(2, 0)); });
    s.add("move to View", [] { return true; }, [&] { QTest::mouseMove(win(), buttonCenter(101)); });
    s.add("View open", [&] { return popupIs(topMenu(1)) && w.DroppedMenuId() == 101; },
          [&] {
              shot(QStringLiteral("view_by_mouse"));
              QTest::mouseMove(win(), buttonCenter(100) + QPoint(2, 0)); // the first move again
              QTest::mouseMove(win(), buttonCenter(100));
          });
    s.add("File again", [&] { return popupIs(topMenu(0)) && w.DroppedMenuId() == 100; },
          [&] { QTest::mouseClick(popup()->windowHandle(), Qt::LeftButton, {}, itemCenter(topMenu(0), 0)); }); // 新建空白页
    s.add("new page", [&] { return !popup() && !w.MenuBarOpen() && g.gPageCount == pages + 1; });
    QString stuck;
    EXPECT_TRUE(s.run(&stuck)) << stuck.toStdString();
    EXPECT_EQ(w.DroppedMenuId(), -1);
}

TEST_F(MenuBarGui, ClickOnTheOpenMenusButtonClosesIt)
{
    MDIFrmMain& w = openActiveWindow();
    QSignalSpy favouritesShown(view(topMenu(2)), &QMenu::aboutToShow);
    Script s;
    s.add("click Favourites", [] { return true; }, [&] { QTest::mouseClick(win(), Qt::LeftButton, {}, buttonCenter(102)); });
    s.add("open", [&] { return popupIs(topMenu(2)); },
          [&] { QTest::mouseClick(win(), Qt::LeftButton, {}, buttonCenter(102)); });
    s.add("closed", [&] { return !popup() && !w.MenuBarOpen(); });
    // It stays closed: the user's next menu is the next to open.
    s.add("Alt+V", [] { return true; }, [&] { QTest::keyClick(win(), Qt::Key_V, Qt::AltModifier); });
    s.add("View open", [&] { return popupIs(topMenu(1)); }, [&] { QTest::keyClick(popup(), Qt::Key_Escape); });
    s.add("View closed", [&] { return !popup(); });
    QString stuck;
    ASSERT_TRUE(s.run(&stuck)) << stuck.toStdString();
    EXPECT_EQ(favouritesShown.size(), 1);
}

TEST_F(MenuBarGui, AltLetterArrowsAndEscape)
{
    MDIFrmMain& w = openActiveWindow();
    Script s;
    s.add("Alt+F", [] { return true; }, [&] { QTest::keyClick(win(), Qt::Key_F, Qt::AltModifier); });
    // Opened from the keyboard, the menu starts on its first item.
    s.add("File open", [&] { return popupIs(topMenu(0)) && view(topMenu(0))->activeAction(); },
          [&] { QTest::keyClick(popup(), Qt::Key_Right); });
    s.add("View", [&] { return popupIs(topMenu(1)); }, [&] { QTest::keyClick(popup(), Qt::Key_Left); });
    s.add("File", [&] { return popupIs(topMenu(0)); }, [&] { QTest::keyClick(popup(), Qt::Key_Left); });
    s.add("Help (Left on the first)", [&] { return popupIs(topMenu(6)); },
          [&] { shot(QStringLiteral("help_by_keys")); QTest::keyClick(popup(), Qt::Key_Escape); });
    // Esc closes the menu and leaves the bar with its button hot; Esc again
    // leaves the bar.
    s.add("back on the bar", [&] { return !popup() && !w.MenuBarOpen() && bar()->GetHotItem() == 6; },
          [&] { QTest::keyClick(win(), Qt::Key_Escape); });
    s.add("bar left", [&] { return bar()->GetHotItem() == -1; });
    QString stuck;
    EXPECT_TRUE(s.run(&stuck)) << stuck.toStdString();
}

TEST_F(MenuBarGui, AltAloneThenArrowsIntoASubmenuAndAToolbarSwitchedOff)
{
    MDIFrmMain& w = openActiveWindow();
    ASSERT_TRUE(w.TbrMain()->isVisible());
    const HMENU toolbars = GetSubMenu(topMenu(1), 0);
    Script s;
    s.add("Alt", [] { return true; }, [&] {
        QTest::keyPress(win(), Qt::Key_Alt);
        QTest::keyRelease(win(), Qt::Key_Alt, Qt::AltModifier);
    });
    s.add("hot File", [&] { return bar()->GetHotItem() == 0; }, [&] { QTest::keyClick(win(), Qt::Key_Right); });
    s.add("hot View", [&] { return bar()->GetHotItem() == 1; }, [&] { QTest::keyClick(win(), Qt::Key_Down); });
    // View opens on its first item, the Toolbars submenu: Right opens it
    // and does not switch to the next menu.
    s.add("View open", [&] { return popupIs(topMenu(1)) && view(topMenu(1))->activeAction(); },
          [&] { QTest::keyClick(popup(), Qt::Key_Right); });
    s.add("Toolbars open", [&] { return popupIs(toolbars); }, [&] { QTest::keyClick(popup(), Qt::Key_Left); });
    // Left inside the submenu closes only the submenu: View stays open, so
    // Right opens the submenu again (had Left gone on to File, Right would
    // open View itself).
    s.add("back in View", [&] { return popupIs(topMenu(1)) && !view(toolbars)->isVisible() && w.DroppedMenuId() == 101; },
          [&] { QTest::keyClick(popup(), Qt::Key_Right); });
    // Opened with Right, the submenu starts on its first item, 标准按钮.
    s.add("Toolbars again", [&] { return popupIs(toolbars) && view(toolbars)->activeAction(); },
          [&] { QTest::keyClick(popup(), Qt::Key_Return); });
    s.add("main toolbar off", [&] { return !popup() && !w.MenuBarOpen() && !w.TbrMain()->isVisible(); });
    QString stuck;
    EXPECT_TRUE(s.run(&stuck)) << stuck.toStdString();
    shot(QStringLiteral("main_toolbar_off"));
}

// Alt and a letter typed in either box drops that letter's menu and puts
// nothing into the box: a menu key is never text.
TEST_F(MenuBarGui, AltLetterInTheBoxesOpensTheMenuAndTypesNothing)
{
    MDIFrmMain& w = openActiveWindow();
    for (QComboBox* box : {w.cmbAdd(), w.cmbSearch()}) {
        QLineEdit* edit = box->lineEdit();
        edit->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(WaitFor([&] { return edit->hasFocus(); }));
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("typed"));
        Script s;
        // The key carries its text, as the keyboard's does.
        s.add("Alt+A", [] { return true; }, [&] {
            QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_A, QStringLiteral("a"), Qt::AltModifier);
            QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_A, QStringLiteral("a"), Qt::AltModifier);
        });
        s.add("Favourites open", [&] { return popupIs(topMenu(2)); },
              [&] { QTest::keyClick(popup(), Qt::Key_Escape); });
        s.add("closed", [&] { return !popup(); });
        QString stuck;
        EXPECT_TRUE(s.run(&stuck)) << stuck.toStdString() << " in " << box->objectName().toStdString();
        EXPECT_EQ(edit->text().toStdString(), "typed") << box->objectName().toStdString();
        // The bar is left with the button hot; Esc leaves it.
        QTest::keyClick(win(), Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return bar()->GetHotItem() == -1; }));
    }
}

TEST_F(MenuBarGui, AltDAndTabMoveTheFocus)
{
    MDIFrmMain& w = openActiveWindow();
    w.cmbSearch()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return w.cmbSearch()->hasFocus(); }));
    QTest::keyClick(win(), Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return w.cmbAdd()->hasFocus(); }));
    EXPECT_EQ(mainGlobals().gFocusState, 1);
    QTest::keyClick(win(), Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return w.cmbSearch()->hasFocus(); }));
    EXPECT_EQ(mainGlobals().gFocusState, 2);
    QTest::keyClick(win(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return w.cmbAdd()->hasFocus(); }));
    // Alt+Z with no closed page is used up and opens nothing (by the time
    // the next key has moved the focus).
    const int pages = mainGlobals().gPageCount;
    QTest::keyClick(win(), Qt::Key_Z, Qt::AltModifier);
    QTest::keyClick(win(), Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return w.cmbSearch()->hasFocus(); }));
    EXPECT_EQ(mainGlobals().gPageCount, pages);
}

} // namespace

namespace {

TEST_F(MenuBarGui, CtrlTabMovesOneTabOnwards)
{
    MDIFrmMain& w = openActiveWindow();
    MainGlobals& g = mainGlobals();
    bool back = false;
    w.NewWebbrowser(QStringLiteral("about:blank#2"), nullptr, back, false, -1, false);
    w.NewWebbrowser(QStringLiteral("about:blank#3"), nullptr, back, false, -1, false);
    ASSERT_EQ(g.gPageCount, 3);
    w.SwitchTabs(1, 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == w.SlotAtPosition(1); }));
    // With the keyboard in the page, where the page windows' own area would
    // also take Ctrl+Tab.
    ASSERT_TRUE(w.FocusCurrentPage());
    ASSERT_TRUE(WaitFor([&] { return w.mdiArea()->isAncestorOf(QApplication::focusWidget()); }));
    // Ctrl held a moment before its release: the page windows' area must
    // not switch once more on it.
    QTest::keyPress(win(), Qt::Key_Control);
    QTest::keyClick(win(), Qt::Key_Tab, Qt::ControlModifier);
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    QTest::keyRelease(win(), Qt::Key_Control);
    QCoreApplication::processEvents();
    EXPECT_EQ(g.gActivePage, w.SlotAtPosition(2));
    QTest::keyPress(win(), Qt::Key_Control);
    QTest::keyClick(win(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    QTest::keyRelease(win(), Qt::Key_Control);
    QCoreApplication::processEvents();
    EXPECT_EQ(g.gActivePage, w.SlotAtPosition(1));
}

} // namespace
