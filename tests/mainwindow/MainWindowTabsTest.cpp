// The tab area of the real main window (offscreen): clicks, marks, the tab
// menu's commands, the side buttons, the skin and the tab sizes.
#include "MainWindowTabsFixture.h"
#include "support/Wait.h"
#include "mainwindow/mTabDecisions.h"
#include "platform/cmnctrl_rebar.h"
#include "support/DialogDriver.h"
#include "uikit/UikitGlobals.h"

#include <QMdiArea>
#include <QLabel>
#include <QAbstractButton>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

namespace {

// Adds nothing to the fixture and gives these tests a suite name. Each test gets a folder and a
// window of its own, so files changed in one test don't reach the next.
class MainWindowTabs : public MainWindowTabsEnv {};

// Counts the marks on the buttons themselves. The window keeps gSelectedTabCount separately, so a
// test can compare the two and notice when they drift apart.
int countMarked(cButtonBar* bar)
{
    int n = 0;
    for (const cButtonRef& b : bar->Buttons())
        n += b->Selected() ? 1 : 0;
    return n;
}

TEST_F(MainWindowTabs, ShiftClickMarksAndAPlainClickSwitchesAndClearsTheMarks)
{
    // start returns once the last page is current, so page 5 is current here and the tabs clicked
    // below are not.
    start(5);
    MainGlobals& g = mainGlobals();
    const int current = g.gActivePage;
    click(centreOf(3), Qt::LeftButton, Qt::ShiftModifier);
    click(centreOf(1), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(tab(3)->Selected());
    EXPECT_EQ(g.gSelectedTabCount, 2);
    click(centreOf(1), Qt::LeftButton, Qt::ShiftModifier); // unmarks
    EXPECT_FALSE(tab(1)->Selected());
    // The count has gone 1, 2 and back to 1: tab 3 is still marked, and the second shift-click on
    // tab 1 took its mark away.
    EXPECT_EQ(g.gSelectedTabCount, 1);
    EXPECT_EQ(g.gActivePage, current); // marking keeps the page

    click(centreOf(2));
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == slotAt(2); }));
    EXPECT_TRUE(tab(2)->Checked());
    // Both the buttons' own flags and the counter have to be cleared. A leftover in either would
    // make a later command act on marks that the user no longer sees.
    EXPECT_EQ(countMarked(strip()), 0);
    EXPECT_EQ(g.gSelectedTabCount, 0);
    // The new current page is blank: the address box takes the focus.
    EXPECT_TRUE(WaitFor([&] { return main->cmbAdd()->hasFocus() || !main->isActiveWindow(); }));

    // Pressed on one tab and released on another: nothing.
    press(centreOf(4));
    release(centreOf(5));
    // A switch or close could still be waiting in the event queue, so the queue is emptied before
    // checking that nothing changed.
    ASSERT_TRUE(WaitForPostedEvents());
    EXPECT_EQ(g.gActivePage, slotAt(2));
    EXPECT_EQ(g.gPageCount, 5);
}

TEST_F(MainWindowTabs, RightDragMarksTheRangeBetweenThePressedTabAndThePointer)
{
    start(5);
    MainGlobals& g = mainGlobals();
    // The pressed tab, position 3, is the fixed end of the range. Each move below sets the other
    // end.
    press(centreOf(3), Qt::RightButton);
    // The pointer goes 5 pixels right and 30 down. The long way down doesn't count; a plain right
    // click with a shaky hand must not mark tabs.
    moveHeld(centreOf(3) + QPoint(5, 30), Qt::RightButton); // not far enough sideways
    EXPECT_EQ(countMarked(strip()), 0);
    // Both ends belong to the range: from 3 to 5 makes three marks.
    moveHeld(centreOf(5), Qt::RightButton);
    EXPECT_EQ(g.gSelectedTabCount, 3);
    EXPECT_TRUE(tab(3)->Selected() && tab(4)->Selected() && tab(5)->Selected());
    // The range is worked out again from the pressed tab and not just extended: going back to 4
    // leaves 3 and 4 marked and takes the mark off 5.
    moveHeld(centreOf(4), Qt::RightButton);
    EXPECT_EQ(g.gSelectedTabCount, 2);
    EXPECT_FALSE(tab(5)->Selected());
    // Released over another tab than the pressed one: no menu.
    release(centreOf(4), Qt::RightButton);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The close button then closes the marked tabs, not the current page.
    const int current = g.gActivePage;
    // The slots are noted before closing, because positions shift as soon as a tab goes while a
    // slot keeps naming the same page.
    const int s3 = slotAt(3), s4 = slotAt(4);
    // The close button acts on the press, so no release is sent. Two marked tabs go and 5 pages
    // become 3; the current page, last in the strip, lost its mark when the pointer went back.
    send(main->TabCloseBar(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(5, 5));
    EXPECT_EQ(g.gPageCount, 3);
    EXPECT_FALSE(g.gPages[size_t(s3)]);
    EXPECT_FALSE(g.gPages[size_t(s4)]);
    EXPECT_TRUE(g.gPages[size_t(current)]);
}

// Clicks close the tab that was clicked, and a close box counts only where
// it is drawn: not on plain tabs, not outside the 16 x 16 icon.
TEST_F(MainWindowTabs, MiddleAndDoubleClicksCloseTheClickedTab)
{
    start(4);
    MainGlobals& g = mainGlobals();
    const int current = g.gActivePage; // at position 4
    // Taken before the click: once the tab is closed, slotAt(2) names the page that moved up.
    const int second = slotAt(2);
    click(centreOf(2), Qt::MiddleButton);
    EXPECT_FALSE(g.gPages[size_t(second)]) << "the middle-clicked tab closes";
    EXPECT_EQ(g.gPageCount, 3);
    EXPECT_TRUE(g.gPages[size_t(current)]);

    // A middle click on the current tab outside its close box: nothing.
    const int pos = main->PositionOfSlot(g.gActivePage);
    ASSERT_GT(pos, 0);
    // centreOf gives a point a third of the way across the tab, well left of the close box near
    // the right end.
    click(centreOf(pos), Qt::MiddleButton);
    EXPECT_EQ(g.gPageCount, 3);

    // A double click: the first click switches, the double click closes the
    // tab that was double-clicked.
    const int first = slotAt(1);
    // The point is kept for all the events of the double click, since a real pointer stays put
    // even if the tabs under it change.
    const QPoint at = centreOf(1);
    click(at);
    // The order is that of the window system: press, release, double click, release. The second
    // press arrives as the double click event and not as another press.
    send(strip(), QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, at);
    release(at);
    EXPECT_FALSE(g.gPages[size_t(first)]);
    EXPECT_EQ(g.gPageCount, 2);

    // A double click on "+": its first click opens a page, whose tab then
    // lies under the pointer for the second; that tab stays.
    cButtonBar* add = main->TabAddBar();
    const QPoint onAdd(10, 10);
    // The same screen point in the strip's coordinates. It is worked out before the press, because
    // the strip grows and "+" moves right when the new tab comes.
    const QPoint there = strip()->mapFromGlobal(add->mapToGlobal(onAdd));
    send(add, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, onAdd);
    send(add, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, onAdd);
    ASSERT_EQ(g.gPageCount, 3);
    // Proves that the new tab really lies under the pointer. Otherwise the double click would hit
    // nothing and the last check would pass without testing anything.
    ASSERT_TRUE(strip()->Hittest(there.x(), there.y()));
    // sendEvent delivers to the widget it is given and doesn't look for the one under the pointer,
    // so the second half goes to the strip explicitly.
    send(strip(), QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, there);
    send(strip(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, there);
    EXPECT_EQ(g.gPageCount, 3);
}

TEST_F(MainWindowTabs, CloseBoxCountsOnlyWhereItIsDrawn)
{
    // The close box needs both the skin and IsTabCloseVi. With either one off, a click at the same
    // place must leave the page open.
    const struct {
        const char* enabled;
        const char* closeVi;
        bool closes;
    } cases[] = {{"1", "1", true}, {"0", "1", false}, {"1", "0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("skin ") + c.enabled + " IsTabCloseVi " + c.closeVi);
        // The folder is shared by the three rounds, so each round writes both keys anew, and does
        // so before start so that the new window loads with them.
        writeIni(QStringLiteral("tabs/tabs.ini"), QStringLiteral("skin"), QStringLiteral("enabled"),
                 QString::fromLatin1(c.enabled));
        writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("Visual"), QStringLiteral("IsTabCloseVi"),
                 QString::fromLatin1(c.closeVi));
        start(2);
        MainGlobals& g = mainGlobals();
        const cButtonRef cur = tab(2);
        ASSERT_TRUE(cur->Checked());
        // Inside the old, wider close zone but left of the drawn icon: never closes.
        const QPoint zoneOnly(cur->left() + cur->width() - 22, 10);
        click(zoneOnly);
        EXPECT_EQ(g.gPageCount, 2);
        // CloseBoxPos is relative to the tab, so the tab's left edge is added to get strip
        // coordinates. Adding 8 and 8 gives the middle of the 16 x 16 icon.
        const QPoint icon = QPoint(cur->left(), 0) + cur->CloseBoxPos() + QPoint(8, 8);
        click(icon);
        EXPECT_EQ(g.gPageCount, c.closes ? 1 : 2);
        main->gIsUnload = 1;
        main->close();
        // The window is destroyed before the globals are reset, so that it doesn't go down with
        // its page table already emptied. Without the reset the next round would not begin at two
        // pages.
        main.reset();
        resetMainGlobals();
    }
}

TEST_F(MainWindowTabs, TabMenuCommands)
{
    start(5);
    MainGlobals& g = mainGlobals();
    // The slots of the five tabs, with all[0] for position 1. They keep naming the same pages
    // while the commands below change the positions.
    const QList<int> all = order();

    main->DoTabMenuCommand(tabs::kCloseLeft, all[0]); // leftmost: nothing
    EXPECT_EQ(g.gPageCount, 5);
    // all[3] is the fourth tab, so just the fifth closes. The clicked tab itself stays.
    main->DoTabMenuCommand(tabs::kCloseRight, all[3]);
    EXPECT_EQ(order(), all.mid(0, 4));
    // Closes all[0] and all[1], which leaves all[2] at position 1 and all[3] at position 2.
    main->DoTabMenuCommand(tabs::kCloseLeft, all[2]);
    EXPECT_EQ(order(), all.mid(2, 2));

    main->DoTabMenuCommand(tabs::kToggleMark, all[2]);
    EXPECT_TRUE(tab(1)->Selected());
    EXPECT_EQ(g.gSelectedTabCount, 1);
    main->DoTabMenuCommand(tabs::kToggleMark, all[2]);
    EXPECT_EQ(g.gSelectedTabCount, 0);

    main->DoTabMenuCommand(tabs::kDuplicate, all[2]);
    EXPECT_EQ(g.gPageCount, 3);
    // The copy is looked for at position 3, the end of the strip, and has to show the same address
    // as the page it came from.
    EXPECT_EQ(g.gPages[size_t(slotAt(3))]->webForm->GetWebUrl(), g.gPages[size_t(all[2])]->webForm->GetWebUrl());

    // Closing the others: No keeps all, Yes closes all but the page.
    answerNextModal<QMessageBox>([](QMessageBox* box) {
        // The number in the question leaves out the page that is kept: 3 pages make 2 to close.
        EXPECT_EQ(box->text(), QStringLiteral("确定要关闭除当前标签外的2个标签吗?"));
        box->button(QMessageBox::No)->click();
    });
    // The answer is prepared before the command, because the question is asked and answered inside
    // this call and the count is checked right after it.
    main->DoTabMenuCommand(tabs::kCloseOthers, all[3]);
    EXPECT_EQ(g.gPageCount, 3);
    answerNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    main->DoTabMenuCommand(tabs::kCloseOthers, all[3]);
    EXPECT_EQ(order(), QList<int>{all[3]});
    // With one page it asks nothing and closes nothing.
    main->DoTabMenuCommand(tabs::kCloseOthers, all[3]);
    EXPECT_EQ(g.gPageCount, 1);

    // A page reports its address only once it has got there, and the home page command takes the
    // address from the page. The fourth page was opened with #4.
    ASSERT_TRUE(WaitFor([&] { return g.gPages[size_t(all[3])]->webForm->GetWebUrl() == QStringLiteral("about:blank#4"); }));
    answerNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    main->DoTabMenuCommand(tabs::kSetHomePage, all[3]);
    EXPECT_EQ(appGlobals().gIndexPage, QStringLiteral("about:blank#4"));
    cINIFile ini;
    ini.IniFile = dir.filePath(QStringLiteral("tarnwick.ini"));
    // The new home page must be in the file as well as in memory, so it is read back through a
    // separate cINIFile.
    EXPECT_EQ(ini.ReadKey(QStringLiteral("General"), QStringLiteral("IndexPage"), QString()),
              QStringLiteral("about:blank#4"));

    main->DoTabMenuCommand(0, all[3]); // dismissed
    // An id that is no command of the menu is ignored, just like 0.
    main->DoTabMenuCommand(9999, all[3]);
    EXPECT_EQ(g.gPageCount, 1);
}

TEST_F(MainWindowTabs, ClosingMarkedTabsByRangeTakesTheirMarksOutOfTheCount)
{
    start(5);
    MainGlobals& g = mainGlobals();
    click(centreOf(4), Qt::LeftButton, Qt::ShiftModifier);
    click(centreOf(5), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(g.gSelectedTabCount, 2);
    // SwitchTabs changes the page without a plain click, which would clear the two marks this test
    // needs.
    main->SwitchTabs(slotAt(2), 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == slotAt(2); }));
    // Tabs 4 and 5 close, both of them marked, so the count has to go from 2 to 0.
    main->DoTabMenuCommand(tabs::kCloseRight, slotAt(3));
    EXPECT_EQ(g.gPageCount, 3);
    EXPECT_EQ(g.gSelectedTabCount, 0);
    // So the close button closes the current page again.
    const int current = g.gActivePage;
    // With a count left above 0 the close button would go for marked tabs, of which there are
    // none, and the current page would stay open.
    send(main->TabCloseBar(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(5, 5));
    EXPECT_EQ(g.gPageCount, 2);
    EXPECT_FALSE(g.gPages[size_t(current)]);
}

TEST_F(MainWindowTabs, SendToBackMakesAnotherPageCurrent)
{
    start(3);
    MainGlobals& g = mainGlobals();
    const int current = g.gActivePage;
    main->DoTabMenuCommand(tabs::kSendToBack, current);
    // Two conditions, because 0 also differs from the old page but names no page.
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage != current && g.gActivePage != 0; }));
    EXPECT_EQ(g.gPageCount, 3);
}

// The right button on a tab shows the tab menu for that tab: "send to the
// back" greyed on a tab that is not current; the chosen item acts on the
// clicked tab's page.
TEST_F(MainWindowTabs, RightClickShowsTheMenuForTheClickedTab)
{
    start(3);
    MainGlobals& g = mainGlobals();
    const int clicked = slotAt(1);
    // Starts as true, so the check below fails if the item is not found in the menu at all.
    bool sendToBackEnabled = true;
    QStringList texts;
    // Set up before the click, since the menu is shown and answered while the release is being
    // handled. The timer fires inside that wait and chooses an item.
    QTimer::singleShot(0, [&] {
        QMenu* popup = WaitForPopupMenu();
        if (!popup)
            return;
        for (QAction* a : popup->actions()) {
            // Separators are left out, so the 13 counted below are commands.
            if (a->isSeparator())
                continue;
            texts << a->text();
            if (a->text() == QStringLiteral("置于最底层(&M)"))
                sendToBackEnabled = a->isEnabled();
        }
        QTest::keyClick(popup, Qt::Key_C); // 关闭标签(&C)
    });
    click(centreOf(1), Qt::RightButton);
    EXPECT_EQ(texts.size(), 13);
    EXPECT_FALSE(sendToBackEnabled);
    // The page at position 1 closes although the page at position 3 is current, so the command
    // followed the click.
    EXPECT_FALSE(g.gPages[size_t(clicked)]);
    EXPECT_EQ(g.gPageCount, 2);
}

TEST_F(MainWindowTabs, SideButtonsAndTheEmptyArea)
{
    start(2);
    MainGlobals& g = mainGlobals();
    cButtonBar* add = main->TabAddBar();
    cButtonBar* close = main->TabCloseBar();
    ASSERT_TRUE(add && close);
    EXPECT_TRUE(add->isVisible());
    EXPECT_EQ(add->GetButtonByIndex(1)->tiptext(),
              QStringLiteral("左键单击：新建标签\r\n右键单击：打开剪贴板中链接"));
    // The "+" picture: its cells are 20 x 20.
    ASSERT_TRUE(add->GetButtonByIndex(1)->ImageNormal());
    EXPECT_EQ(add->GetButtonByIndex(1)->ImageNormal()->bitmap->image.size(), QSize(20, 20));
    EXPECT_EQ(close->GetButtonByIndex(1)->ImageNormal()->bitmap->image.size(), QSize(16, 14));
    // Never over one another, and "+" right after the last tab.
    EXPECT_GE(close->x(), add->x() + add->width());
    // The strip begins at the left edge of the area, so its width is also the place where "+"
    // starts.
    EXPECT_EQ(add->x(), strip()->width());

    send(add, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(5, 5));
    EXPECT_EQ(g.gPageCount, 3);
    // The new page takes the next slot, 3, and its tab goes to the end.
    EXPECT_EQ(slotAt(3), 3);

    // A double click on the empty area: a blank page right after the current tab.
    main->SwitchTabs(slotAt(1), 0);
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == slotAt(1); }));
    QWidget* area = main->pctTabs();
    const QPoint empty(add->x() + add->width() + 5, area->height() - 2);
    // No child widget lies at the point, so the event belongs to the area itself. The next check
    // keeps the point left of the close button.
    ASSERT_EQ(area->childAt(empty), nullptr);
    ASSERT_LT(empty.x(), close->x());
    send(area, QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, empty);
    EXPECT_EQ(g.gPageCount, 4);
    // Slot and position differ here: the fourth page opened has slot 4 but stands second, right
    // after the current tab.
    EXPECT_EQ(slotAt(2), 4);

    // The close button closes whatever page is current, so the new page has to be current before
    // the press.
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == 4; }));
    send(close, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(5, 5));
    EXPECT_EQ(g.gPageCount, 3);
    EXPECT_FALSE(g.gPages[4]) << "the close button closes the current page";
}

TEST_F(MainWindowTabs, RightClickOnTheEmptyAreaShowsTheToolbarsMenu)
{
    start(1);
    QWidget* area = main->pctTabs();
    const QPoint empty(main->TabAddBar()->x() + main->TabAddBar()->width() + 5, area->height() - 2);
    ASSERT_EQ(area->childAt(empty), nullptr);
    QString shown;
    QTimer::singleShot(0, [&] {
        QMenu* popup = WaitForPopupMenu();
        if (!popup)
            return;
        for (QAction* a : popup->actions())
            shown += a->text() + QLatin1Char('|');
        // The menu is closed without a choice, so nothing is carried out and the page count stays
        // at 1.
        popup->close();
    });
    QTest::mouseClick(area, Qt::RightButton, Qt::NoModifier, empty);
    // The text is filled in by the timer, which may come after the click has returned.
    EXPECT_TRUE(WaitFor([&] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.contains(QStringLiteral("锁定工具栏"))) << shown.toStdString();
    EXPECT_EQ(mainGlobals().gPageCount, 1);
}

TEST_F(MainWindowTabs, HiddenNewTabButton)
{
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("Visual"), QStringLiteral("IsAddVi"), QStringLiteral("0"));
    start(1);
    EXPECT_FALSE(main->TabAddBar()->isVisible());
    // IsAddVi concerns "+" alone; the close button stays.
    EXPECT_TRUE(main->TabCloseBar()->isVisible());
}

TEST_F(MainWindowTabs, SkinHeightAndPlainTabsWhenAPictureIsMissing)
{
    writeIni(QStringLiteral("tabs/tabs.ini"), QStringLiteral("skin"), QStringLiteral("height"), QStringLiteral("28"));
    start(2);
    EXPECT_TRUE(strip()->UseSkin());
    // The height from tabs.ini must reach the window's own measure, the strip and the frame alike,
    // or the tabs would be cut off or leave a gap.
    EXPECT_EQ(main->TabButtonHeight(), 28);
    EXPECT_EQ(strip()->height(), 28);
    EXPECT_EQ(main->fraHoldOpt()->height(), 28);
    main->gIsUnload = 1;
    main->close();
    main.reset();
    resetMainGlobals();

    // A skin picture gone: plain tabs at 20 pixels and one line in the log.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("tabs/tabActive_c.bmp"))));
    // Counted before the second start, so that the check below sees just the lines that this start
    // adds.
    const qsizetype before = errorLogLines().size();
    start(3);
    EXPECT_FALSE(strip()->UseSkin());
    // tabs.ini still says 28: the height belongs to the skin and is not used for plain tabs.
    EXPECT_EQ(main->TabButtonHeight(), 20);
    EXPECT_EQ(strip()->count(), 3);
    // One line for three tabs: the failure is logged for the skin, not once for each tab.
    EXPECT_EQ(errorLogLines().size(), before + 1);
    EXPECT_TRUE(errorLogLines().last().contains(QStringLiteral("InitTabBar")));
}

TEST_F(MainWindowTabs, ReloadingTheSkinFallsBackToPlainTabs)
{
    start(3);
    ASSERT_TRUE(strip()->UseSkin());
    main->ReloadTabSkin();
    EXPECT_TRUE(strip()->UseSkin());
    // A reload that succeeds writes nothing to the log.
    EXPECT_EQ(errorLogLines().size(), 0);

    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("tabs/tab_r.bmp"))));
    main->ReloadTabSkin();
    EXPECT_FALSE(strip()->UseSkin());
    // The strip and each button have a skin switch of their own. A button left with its switch on
    // would still be drawn from a skin that is no longer there.
    for (const cButtonRef& b : strip()->Buttons())
        EXPECT_FALSE(b->UseSkin());
    EXPECT_EQ(main->TabButtonHeight(), 20);
    EXPECT_EQ(strip()->height(), 20);
    EXPECT_EQ(errorLogLines().size(), 1);
    // New tabs come plain, without a failure.
    open(QStringLiteral("about:blank#4"));
    EXPECT_EQ(strip()->count(), 4);
    EXPECT_FALSE(tab(4)->UseSkin());
}

TEST_F(MainWindowTabs, NarrowTabsShareTheRoomAndLoseTheCloseMark)
{
    start(1, QSize(600, 400));
    MainGlobals& g = mainGlobals();
    EXPECT_EQ(main->TabButtonWidth(), 160);
    EXPECT_EQ(g.gIsTabCloseVisible, 1);
    for (int i = 2; i <= 20; ++i)
        open(QStringLiteral("about:blank#%1").arg(i));
    // 600 pixels shared by 20 tabs is 30 each, even before "+" and the close button take their
    // part, so the width must fall below 36.
    EXPECT_LT(main->TabButtonWidth(), 36);
    EXPECT_EQ(g.gIsTabCloseVisible, 0);
    EXPECT_EQ(strip()->ButtonWidth(), main->TabButtonWidth());
    EXPECT_GE(main->TabCloseBar()->x(), main->TabAddBar()->x() + main->TabAddBar()->width());
    // Back to few tabs: full width and the close mark again.
    main->unloadBrowsers(2, 20);
    EXPECT_EQ(main->TabButtonWidth(), 160);
    EXPECT_EQ(g.gIsTabCloseVisible, 1);
}

} // namespace

namespace {

class TabPlacement : public MainWindowTabsEnv {
protected:
    // A band is looked up by its id, because the style is asked for by index. It counts as shown
    // when the hidden bit is not set.
    bool bandShown(CmnRebar* rebar, int id) const
    {
        return !(rebar->GetBandStyle(rebar->IdToIndex(id)) & Rb::RBBS_HIDDEN);
    }
    QWidget* bandChild(CmnRebar* rebar, int id) const { return rebar->BandChild(rebar->IdToIndex(id)); }
};

TEST_F(TabPlacement, TheTabAreaMovesBetweenTheMainAndTheBottomRebar)
{
    start(3);
    CmnRebar* top = main->Rebar();
    CmnRebar* bottom = main->BottomRebar();
    ASSERT_TRUE(top && bottom && main->pctHoldTabBottom());
    QWidget* area = main->pctTabs();
    ASSERT_EQ(bandChild(top, 103), area);
    // The band holds the whole tab area: 30 pixels for 22-pixel tabs.
    EXPECT_EQ(area->height(), 30);
    // The base line takes the lowest 3 of the 30 pixels, from 27 on, between the tabs and the
    // pages below them.
    EXPECT_EQ(main->ImageBase()->geometry(), QRect(0, 27, area->width(), 3));

    EXPECT_EQ(main->PutTabsAtBottom(), 0);
    EXPECT_EQ(appGlobals().gTabDownBar, -1);
    EXPECT_FALSE(bandShown(top, 103));
    // The band stays in the main rebar, hidden and without a child, ready to take the area back.
    EXPECT_EQ(bandChild(top, 103), nullptr);
    EXPECT_EQ(bandChild(bottom, 101), area);
    EXPECT_EQ(area->parentWidget(), bottom);
    EXPECT_TRUE(area->isVisibleTo(main.get()));
    EXPECT_TRUE(main->pctHoldTabBottom()->isVisibleTo(main.get()));
    EXPECT_EQ(area->height(), 30);
    // With the pages now above the tabs, the base line moves to the top edge, and "+" goes down to
    // 3, just below it.
    EXPECT_EQ(main->ImageBase()->y(), 0);
    EXPECT_EQ(main->TabAddBar()->y(), 3);
    // The holder is as high as the bottom rebar.
    EXPECT_EQ(main->pctHoldTabBottom()->height(), bottom->height());
    EXPECT_GE(bottom->height(), 30);
    // The strip still works where it stands now.
    const int second = slotAt(2);
    click(centreOf(2));
    EXPECT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == second; }));

    EXPECT_EQ(main->PutTabsOnTop(), 0);
    EXPECT_EQ(appGlobals().gTabDownBar, 0);
    EXPECT_TRUE(bandShown(top, 103));
    // The same widget comes back, not a new one, so its tabs and its state outlive both moves.
    EXPECT_EQ(bandChild(top, 103), area);
    EXPECT_EQ(bandChild(bottom, 101), nullptr);
    EXPECT_FALSE(main->pctHoldTabBottom()->isVisibleTo(main.get()));
    EXPECT_TRUE(area->isVisibleTo(main.get()));
    EXPECT_EQ(main->ImageBase()->y(), 27);
    EXPECT_EQ(main->TabAddBar()->y(), 2);
}

TEST_F(TabPlacement, WithTheTabBarSwitchedOffNothingShows)
{
    // The bar switches as the start procedure read them.
    appGlobals().gShowTabsbar = 0;
    start(1);
    ASSERT_EQ(appGlobals().gShowTabsbar, 0);
    CmnRebar* top = main->Rebar();
    // The move is carried out even with the bar off, but it must not make the area, its holder or
    // its band visible.
    main->PutTabsAtBottom();
    EXPECT_FALSE(main->pctTabs()->isVisibleTo(main.get()));
    EXPECT_FALSE(main->pctHoldTabBottom()->isVisibleTo(main.get()));
    EXPECT_FALSE(bandShown(top, 103));
    main->PutTabsOnTop();
    EXPECT_FALSE(main->pctTabs()->isVisibleTo(main.get()));
    EXPECT_FALSE(main->pctHoldTabBottom()->isVisibleTo(main.get()));
    EXPECT_FALSE(bandShown(top, 103));
    // The area is back in its band although that band is hidden.
    EXPECT_EQ(bandChild(top, 103), main->pctTabs());
}

TEST_F(TabPlacement, SavedBottomPlaceAppliesAtStartWithTheSkinOfThatPlace)
{
    // Set before start, as a saved setting would be. The window must then put the area at the
    // bottom by itself.
    appGlobals().gTabDownBar = -1;
    start(2);
    EXPECT_NE(appGlobals().gTabDownBar, 0);
    EXPECT_EQ(bandChild(main->BottomRebar(), 101), main->pctTabs());
    EXPECT_FALSE(bandShown(main->Rebar(), 103));
    ASSERT_TRUE(strip()->UseSkin());
    const QImage down(dir.filePath(QStringLiteral("tabs/tabsDown/tab_L.bmp")));
    const QImage up(dir.filePath(QStringLiteral("tabs/tab_L.bmp")));
    // If the two pictures were equal, the checks below could not tell one skin from the other.
    // Both are converted to one format, because QImage counts images of different formats as
    // different.
    ASSERT_NE(down.convertToFormat(QImage::Format_RGB32), up.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(strip()->NormalSkin().left->image, down.convertToFormat(QImage::Format_RGB32));

    // Back on top, the skin of the tabs above the pages.
    main->PutTabsOnTop();
    // The skin is loaded again for the place the tabs have now, so the move has to come first.
    main->ReloadTabSkin();
    EXPECT_EQ(strip()->NormalSkin().left->image, up.convertToFormat(QImage::Format_RGB32));
}

TEST_F(TabPlacement, ViewMenuCommandMovesTheTabsAndTheirSkin)
{
    start(2);
    const QImage down = QImage(dir.filePath(QStringLiteral("tabs/tabsDown/tab_L.bmp"))).convertToFormat(QImage::Format_RGB32);
    const QImage up = QImage(dir.filePath(QStringLiteral("tabs/tab_L.bmp"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(strip()->UseSkin());
    main->SubCls_WM_COMMAND(506); // View > Toolbars > 标签置底
    EXPECT_NE(appGlobals().gTabDownBar, 0);
    EXPECT_EQ(bandChild(main->BottomRebar(), 101), main->pctTabs());
    EXPECT_TRUE(uikitGlobals().gToolbarsMenu->GetItemState(506) & MF_CHECKED);
    // No ReloadTabSkin is called here: the command changes the skin together with the place.
    EXPECT_EQ(strip()->NormalSkin().left->image, down);
    // The bottom holder stands below the pages.
    EXPECT_TRUE(main->pctHoldTabBottom()->isVisible());
    const QPoint holder = main->pctHoldTabBottom()->mapTo(main.get(), QPoint(0, 0));
    // The lower edge of the page area. Both points are mapped to the main window, since y values
    // relative to different parents can't be compared.
    const QPoint pages = main->mdiArea()->mapTo(main.get(), QPoint(0, main->mdiArea()->height()));
    EXPECT_GE(holder.y(), pages.y());

    // The same command switches back, so place, check mark, skin and holder must all return to
    // where they began.
    main->SubCls_WM_COMMAND(506);
    EXPECT_EQ(appGlobals().gTabDownBar, 0);
    EXPECT_EQ(bandChild(main->Rebar(), 103), main->pctTabs());
    EXPECT_FALSE(uikitGlobals().gToolbarsMenu->GetItemState(506) & MF_CHECKED);
    EXPECT_EQ(strip()->NormalSkin().left->image, up);
    EXPECT_FALSE(main->pctHoldTabBottom()->isVisible());
}

TEST_F(TabPlacement, TheBottomHolderFollowsTheBottomRebarsHeight)
{
    start(1);
    main->PutTabsAtBottom();
    CmnRebar* bottom = main->BottomRebar();
    bottom->SetBandChildSize(101, 0, 44);
    // Height passes from the bottom rebar to its holder: a taller band makes both grow to at least
    // 44.
    EXPECT_EQ(bottom->height(), main->pctHoldTabBottom()->height());
    EXPECT_GE(main->pctHoldTabBottom()->height(), 44);
    // Width passes the other way, from the holder to the rebar. The height is kept as it is, so
    // this step changes the width alone.
    main->pctHoldTabBottom()->resize(640, main->pctHoldTabBottom()->height());
    EXPECT_EQ(bottom->width(), 640);
}

} // namespace
