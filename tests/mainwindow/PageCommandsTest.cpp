// The view commands of the main window: zoom steps and stepping, text size,
// full-screen mode and the picture of a whole page; first the decisions on
// their own, then the commands in the real window on pages of a local server.
#include "CommandsFixture.h"

#include "app/cINIFile.h"
#include "mainwindow/mPageCommands.h"
#include "platform/menu.h"
#include "platform/webctl_WebBrowserControl.h"
#include "support/DialogDriver.h"
#include "support/HttpTestServer.h"

#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

using namespace pagecmds;

namespace {

// The limit texts are compared whole at two levels, once with what NextZoomStep returns and once
// with what the message box shows, so a change of wording must be made here too.
const QString kMaxMessage = QStringLiteral("当前已经缩放为最大尺寸 \"200%\"");
const QString kMinMessage = QStringLiteral("当前已经缩放为最小尺寸 \"50%\"");

// ---- Decisions ------------------------------------------------------------------

TEST(PageZoomSteps, StepsFromTheStoredZoom)
{
    // A step is an index into the zoom table 50, 60, 80, 100, 120, 140, 150, 200. From 100 (index
    // 3), zooming in gives 4 and zooming out gives 2. A stored value outside 1 to 200 is treated
    // as 100, while one inside that range but not in the table, such as 90, is treated as 50
    // (index 0): out hits the limit, in gives 1.
    struct Case {
        int stored;
        bool enlarge;
        int step;        // -1: a limit message
        const char* why;
    };
    const Case cases[] = {
        {100, true, 4, "100% in: 120%"},
        {100, false, 2, "100% out: 80%"},
        {0, true, 4, "missing counts as 100%"},
        {-20, false, 2, "below 1 counts as 100%"},
        {250, true, 4, "above 200 counts as 100%"},
        {200, true, -1, "200% is the largest"},
        {200, false, 6, "200% out: 150%"},
        {50, false, -1, "50% is the smallest"},
        {50, true, 1, "50% in: 60%"},
        {90, false, -1, "a value outside the table counts as 50%"},
        {90, true, 1, "... and zooms in to 60%"},
        {150, true, 7, "150% in: 200%"},
    };
    for (const Case& c : cases) {
        const ZoomMove m = NextZoomStep(c.stored, c.enlarge);
        EXPECT_EQ(m.step, c.step) << c.why;
        // The message and the step exclude each other: a negative step comes with the text for the
        // direction that was asked for, and a real step leaves the text empty.
        if (c.step < 0)
            EXPECT_EQ(m.limitMessage, c.enlarge ? kMaxMessage : kMinMessage) << c.why;
        else
            EXPECT_TRUE(m.limitMessage.isEmpty()) << c.why;
    }
}

TEST(PageZoomSteps, EachStepIsStoredAsItsPercentage)
{
    // Written out again rather than taken from kZoomSteps, so that a changed or reordered table
    // fails here. These texts end up in the ini file, and values stored earlier must keep their
    // meaning.
    const char* stored[] = {"50", "60", "80", "100", "120", "140", "150", "200"};
    for (int i = 0; i < kZoomStepCount; ++i) {
        EXPECT_EQ(StoredZoomText(i), QLatin1String(stored[i]));
        // What is stored leads back to the same step.
        EXPECT_EQ(ZoomStepOfStored(StoredZoomText(i).toInt()), i);
        // Menu ids run in step with the table, so id 66 is step 5, which is stored as 140.
        EXPECT_EQ(kZoomSteps[size_t(i)].menuId, 61 + i);
        // The factor is a float, and one like 1.4 has no exact binary form, so the product is
        // compared with a rounding tolerance instead of for equality.
        EXPECT_FLOAT_EQ(kZoomSteps[size_t(i)].factor * 100.0f, float(kZoomSteps[size_t(i)].stored));
    }
    // Both neighbours of the valid range 0 to 7 give an empty text instead of reading past the
    // table.
    EXPECT_TRUE(StoredZoomText(8).isEmpty());
    EXPECT_TRUE(StoredZoomText(-1).isEmpty());
}

TEST(PageTextSize, MenuIndexToSize)
{
    // The order is reversed: the first menu item is the largest size, 4, and the fifth is the
    // smallest, 0. An index outside 0 to 4 gives -1, which cannot be mistaken for a size.
    const int sizes[] = {4, 3, 2, 1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TextSizeOfMenuIndex(i), sizes[i]);
    EXPECT_EQ(TextSizeOfMenuIndex(5), -1);
    EXPECT_EQ(TextSizeOfMenuIndex(-1), -1);
}

TEST(FullScreenHolders, WhatEachModeShows)
{
    struct Case {
        bool on;
        int isHideVi;
        bool status;
        bool title, rebar, statusBar;
    };
    // Full-screen mode overrides both settings and hides all three. Outside it the rebar is back
    // in each case, the status bar follows its own setting, and the caption button depends on
    // isHideVi alone: 0 hides it, and any other value tried here, 7 as well as 1, shows it.
    const Case cases[] = {
        {true, 1, true, false, false, false},
        {false, 1, true, true, true, true},
        {false, 1, false, true, true, false},
        {true, 0, true, false, false, false},
        {false, 0, true, false, true, true}, // IsHideVi 0 keeps the caption button hidden
        {false, 7, false, true, true, false},
    };
    for (const Case& c : cases) {
        const FullScreenHolders h = FullScreenVisibility(c.on, c.isHideVi, c.status);
        EXPECT_EQ(h.titleButton, c.title) << c.on << c.isHideVi << c.status;
        EXPECT_EQ(h.rebar, c.rebar) << c.on << c.isHideVi << c.status;
        EXPECT_EQ(h.statusBar, c.statusBar) << c.on << c.isHideVi << c.status;
    }
}

// ---- The window -----------------------------------------------------------------

class PageCommands : public CommandsFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first. If the server does not start, the fatal assertion
        // makes the test framework skip the test body, so no test waits for pages that cannot
        // come.
        CommandsFixture::SetUp();
        ASSERT_TRUE(server.start());
        // Two blocks of 1500 pixels without a margin make a document exactly 3000 pixels high, red
        // above and blue below. The picture test relies on these numbers and colours.
        server.setPage("/tall", "<html><head><title>tall</title></head>"
                                "<body style='margin:0'><div style='height:1500px;background:#f00'></div>"
                                "<div style='height:1500px;background:#00f'></div></body></html>");
        server.setPage("/other", "<html><head><title>other</title></head><body>x</body></html>");
    }
    // Each call makes a new object aimed at the ini file in the application's folder. The tests
    // use it both to plant a setting before a command and to see what the command stored.
    cINIFile ini() const
    {
        cINIFile f;
        f.IniFile = appGlobals().gAppPath + QStringLiteral("tarnwick.ini");
        return f;
    }
    QString storedZoom() { return ini().ReadKey(QStringLiteral("General"), QStringLiteral("PageZoom"), QString()); }
    void storeZoom(const QString& v) { ini().WriteKey(QStringLiteral("General"), QStringLiteral("PageZoom"), v); }
    // Opens a page of the server and waits until its document is complete.
    int openLoaded(const QByteArray& path) { return openLoadedFrom(server, path); }
    // Found by position, counted from 0: the sixth entry of the fifth top-level menu. Moving a
    // menu breaks this, which is why the first zoom test checks the ids of the items it finds.
    static HMENU zoomPopup() { return GetSubMenu(GetSubMenu(uikitGlobals().gMainMenu, 4), 5); }
    // Gives the position of the first checked item, or -1 if none is. Should an old check mark be
    // left standing above the new one, the old position is returned and the comparison fails.
    static int checkedPosition(HMENU menu)
    {
        for (int i = 0; i < GetMenuItemCount(menu); ++i)
            if (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_CHECKED)
                return i;
        return -1;
    }
    // As a member of the fixture, the server is still there during TearDown and goes before the
    // base fixture's own members do.
    HttpTestServer server;
};

TEST_F(PageCommands, ZoomItemZoomsStoresAndChecks)
{
    const HMENU zoom = zoomPopup();
    ASSERT_TRUE(zoom);
    // The pop-up the commands check is the one that holds the steps.
    ASSERT_EQ(GetMenuItemCount(zoom), kZoomStepCount);
    // Position i must hold the item of step i, because the tests compare checkedPosition directly
    // with a step index.
    for (int i = 0; i < kZoomStepCount; ++i)
        EXPECT_EQ(GetMenuItemID(zoom, i), UINT(kZoomSteps[size_t(i)].menuId));

    const int slot = openLoaded("/tall");
    // Item 66 is step 5 (66 - 61): 140 is stored, position 5 is checked and the page's zoom style
    // becomes 1.4. The style is polled, since the page takes the zoom over in its own time.
    fromMenu(zoom, 66);
    EXPECT_EQ(storedZoom(), QStringLiteral("140"));
    EXPECT_EQ(checkedPosition(zoom), 5);
    EXPECT_TRUE(WaitFor([&] { return js(page(slot), QStringLiteral("document.body.style.zoom")) == QStringLiteral("1.4"); }));

    // A page opened later takes the stored zoom over.
    const int later = openLoaded("/other");
    // No zoom command was given for this page, so 1.4 can come from nothing but the stored value.
    EXPECT_TRUE(WaitFor([&] { return js(page(later), QStringLiteral("document.body.style.zoom")) == QStringLiteral("1.4"); }));
}

TEST_F(PageCommands, StepwiseZoomAndItsLimits)
{
    const int slot = openLoaded("/other");
    // Ctrl+= from a stored 150%: 200%.
    storeZoom(QStringLiteral("150"));
    // Key command 5002 zooms in and 5001 zooms out. Both start from the value in the ini file, not
    // from the page's present zoom: 150 is step 6, so the next is step 7, 200%.
    fromKey(5002);
    EXPECT_EQ(storedZoom(), QStringLiteral("200"));
    EXPECT_EQ(checkedPosition(zoomPopup()), 7);
    EXPECT_TRUE(WaitFor([&] { return js(page(slot), QStringLiteral("document.body.style.zoom")) == QStringLiteral("2"); }));

    struct Case {
        const char* stored;
        int key;
        QString message;
    };
    // The last row leaves 90 in the ini file, and the zoom after the loop starts from it. Keep
    // that row last: after a stored 200 the same key would bring up a message box instead.
    const Case limits[] = {
        {"200", 5002, kMaxMessage},
        {"50", 5001, kMinMessage},
        {"90", 5001, kMinMessage},
    };
    for (const Case& c : limits) {
        storeZoom(QLatin1String(c.stored));
        QString shown;
        QString title;
        // The answer has to be arranged before the key is sent, because the modal box holds up
        // fromKey until it is closed. If no box comes, shown stays empty and the comparison below
        // fails.
        answerNextModal<QMessageBox>([&](QMessageBox* box) {
            shown = box->text();
            title = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
        fromKey(c.key);
        EXPECT_EQ(shown, c.message) << c.stored;
        EXPECT_EQ(title, QStringLiteral("澜钧浏览器"));
        // For 90 this also shows that the value is left as it was: it counts as 50 for the
        // decision but is not rewritten to 50.
        EXPECT_EQ(storedZoom(), QLatin1String(c.stored)) << "a limit changes nothing";
    }
    // 90 is not a step: zooming in goes to 60%.
    fromKey(5002);
    EXPECT_EQ(storedZoom(), QStringLiteral("60"));
}

TEST_F(PageCommands, TextSizeItemsSetTheSize)
{
    const int slot = openLoaded("/other");
    const HMENU textSize = popup(uikitGlobals().gTextSizeMenu);
    // The ids begin at 22, so 22, 26 and 24 are the menu indexes 0, 4 and 2 and give the sizes 4,
    // 0 and 2. The size is read without waiting: it must be set by the time the command returns.
    fromMenu(textSize, 22);
    EXPECT_EQ(page(slot)->WebFontSize(), 4);
    fromMenu(textSize, 26);
    EXPECT_EQ(page(slot)->WebFontSize(), 0);
    fromMenu(textSize, 24);
    EXPECT_EQ(page(slot)->WebFontSize(), 2);
}

TEST_F(PageCommands, FullScreenHidesTheBarsAndBringsThemBack)
{
    // The button is declared after its parent frame and so is destroyed before it. In the reverse
    // order the frame would try to delete a child that lives on the stack.
    QWidget titleFrame;
    QWidget titleButton(&titleFrame);
    main->SetTitleButton(&titleFrame, &titleButton);
    titleFrame.show();
    // Once with the status bar switched on and once with it off, so that leaving full-screen mode
    // is seen to restore the setting and not simply to show the bar. Each round opens a new page,
    // because the round before ends with the caption "tall" and this one has to start from
    // "other".
    for (int16_t statusShown : {int16_t(-1), int16_t(0)}) {
        appGlobals().gShowStatusbar = statusShown;
        main->ApplyStatusBarVisibility();
        const int slot = openLoaded("/other");
        ASSERT_TRUE(WaitFor([&] { return main->windowTitle().startsWith(QStringLiteral("other")); }));

        ASSERT_EQ(mainGlobals().gActivePage, slot);
        fromMenu(0, 32);
        EXPECT_EQ(mainGlobals().gActivePage, slot) << "the current page stays";
        EXPECT_TRUE(mainGlobals().gFullScreen);
        EXPECT_TRUE(main->windowState() & Qt::WindowFullScreen);
        EXPECT_FALSE(main->pctReBar()->isVisible());
        EXPECT_FALSE(main->pctHoldStatus()->isVisible());
        EXPECT_FALSE(titleFrame.isVisible());
        // The bar switches do nothing meanwhile.
        main->ToggleStatusBar();
        // The switch must not be remembered for later either: after full-screen mode the bar is
        // compared with statusShown, which would fail if the setting had been flipped here.
        EXPECT_FALSE(main->pctHoldStatus()->isVisible());

        // A page title arriving in full-screen mode is the caption after it.
        page(slot)->Navigate(server.url(QStringLiteral("/tall")).toString(), false, QString());
        // The title has reached the page's tab (and the caption with it).
        ASSERT_TRUE(WaitFor([&] { return mainGlobals().gPages[size_t(slot)]->TabBtn->Caption() == QStringLiteral("tall"); }));
        // This means something only after the wait for the tab. Checked earlier, the old caption
        // could be there just because the new title had not arrived yet.
        EXPECT_TRUE(main->windowTitle().startsWith(QStringLiteral("other")));

        fromMenu(0, 32);
        EXPECT_FALSE(mainGlobals().gFullScreen);
        EXPECT_FALSE(main->windowState() & Qt::WindowFullScreen);
        EXPECT_TRUE(main->windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(main->pctReBar()->isVisible());
        EXPECT_EQ(main->pctHoldStatus()->isVisible(), statusShown != 0);
        // Back only where it has a title bar to stand on (a window without
        // a frame has none: it would sit alone in the screen's corner).
        EXPECT_EQ(titleFrame.isVisible(), main->titleButtonPlaced());
        EXPECT_TRUE(WaitFor([&] { return main->windowTitle().startsWith(QStringLiteral("tall")); }))
            << main->windowTitle().toStdString();
    }
}

TEST_F(PageCommands, FullScreenKeepsTheCaptionButtonHiddenWhenSoSet)
{
    // Written before the first toggle, so that both switches work with the setting. The frame is
    // shown by hand below, which makes the first check prove that entering hides it and the second
    // that leaving does not bring it back.
    ini().WriteKey(QStringLiteral("Visual"), QStringLiteral("IsHideVi"), QStringLiteral("0"));
    QWidget titleFrame;
    main->SetTitleButton(&titleFrame, nullptr);
    titleFrame.show();
    main->ToggleFullScreen();
    EXPECT_FALSE(titleFrame.isVisible());
    main->ToggleFullScreen();
    EXPECT_FALSE(titleFrame.isVisible());
}

TEST_F(PageCommands, EnteringFullScreenTwiceKeepsTheCaptionForTheWayBack)
{
    main->setWindowTitle(QStringLiteral("before"));
    // FullScreen is called directly here, without ToggleFullScreen, so the test keeps the flag in
    // step itself, before entering and before leaving.
    mainGlobals().gFullScreen = true;
    main->FullScreen(true);
    QString title = QStringLiteral("during");
    main->ChangeCaption(title);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("before"));
    // The main toolbar's button enters again while it is on.
    main->FullScreen(true);
    mainGlobals().gFullScreen = false;
    main->FullScreen(false);
    // The caption kept during full-screen mode is the one set last, with the program's name added.
    // If the second entry had taken the window's current title as the one to restore, "before"
    // would come back instead.
    EXPECT_EQ(main->windowTitle(), QStringLiteral("during - 澜钧浏览器"));
}

TEST_F(PageCommands, SavesAPictureOfTheWholePage)
{
    openLoaded("/tall");
    const QString file = dir.filePath(QStringLiteral("page.png"));
    QString title;
    answerNextModal<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        // The name is typed into the edit field of Qt's own file dialog, found by its object name.
        // The accept call goes through QDialog because QFileDialog declares its override
        // protected; being virtual, it still runs the file dialog's version.
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
        static_cast<QDialog*>(d)->accept();
    });
    fromMenu(0, 90);
    EXPECT_EQ(title, QStringLiteral("保存网页截图"));
    // The file is written after the command has returned. QImage stays null until the file can be
    // decoded, so a missing or half-written picture keeps the wait going.
    ASSERT_TRUE(WaitFor([&] { return !QImage(file).isNull(); }, 30000));
    const QImage picture(file);
    // The whole document, not just what the window shows.
    EXPECT_EQ(picture.height(), 3000);
    // Row 10 lies in the red block (0 to 1499) and row 2900 in the blue one (1500 to 2999). The
    // lower pixel shows that the part below the window was really drawn, not just given room in
    // the picture.
    EXPECT_EQ(picture.pixelColor(10, 10), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(10, 2900), QColor(0, 0, 255));
}

TEST_F(PageCommands, CancelledPictureDialogSavesNothing)
{
    openLoaded("/other");
    // Without this flag the test would also pass if the command never opened a dialog.
    bool asked = false;
    answerNextModal<QFileDialog>([&](QFileDialog* d) {
        asked = true;
        d->reject();
    });
    fromMenu(0, 90);
    EXPECT_TRUE(asked);
    // The next picture the user saves is the only one there.
    const QString later = dir.filePath(QStringLiteral("later.png"));
    answerNextModal<QFileDialog>([&](QFileDialog* d) {
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(later);
        static_cast<QDialog*>(d)->accept();
    });
    fromMenu(0, 90);
    ASSERT_TRUE(WaitFor([&] { return !QImage(later).isNull(); }, 30000));
    // Waiting for the second picture gives one wrongly saved by the cancelled command time to
    // appear. The name filters leave out other files in the folder, such as settings.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png")}, QDir::Files),
              QStringList{QStringLiteral("later.png")});
}

// ---- Content filters of the Page menu ----------------------------------------

class PageFilters : public PageCommands {
protected:
    void SetUp() override
    {
        // The base SetUp has to come first, as it starts the server these pages are added to. Each
        // element is one case for a filter: the upper-case .SWF tests that letter case is ignored,
        // and the .mp4 embed, the relative box and the still box must survive. The inner page
        // repeats the object, the floating box and the handler, so that each filter is also tested
        // inside a frame.
        PageCommands::SetUp();
        server.setPage("/inner", "<html><body oncontextmenu='return false'>"
                                 "<object id=o2 data='x.bin'></object>"
                                 "<div id=f2 style='position:absolute;top:5px;left:5px'>ad</div></body></html>");
        server.setPage(
            "/blocked",
            "<html><head><title>blocked</title></head>"
            "<body oncontextmenu='return false' ondragstart='return false'>"
            "<div id=f style='position:absolute;top:10px;left:10px'>float<b>ad</b></div>"
            "<span id=s style='position:absolute;top:0'>still</span>"
            "<div id=r style='position:relative;top:0'>relative</div>"
            "<object id=o data='movie.bin'></object><embed id=e1 src='a.SWF'><embed id=e2 src='b.mp4'>"
            "<iframe id=fr src='/inner'></iframe>"
            "<script>document.onmousedown = function() { return false; };"
            " document.onselectstart = function() { return false; };</script></body></html>");
    }
    // Waits until the frame's document is there too.
    int openBlocked()
    {
        const int slot = openLoaded("/blocked");
        // f2 is the last element of the inner page, so once it is found, the o2 before it has been
        // parsed as well. The frame comes from the same server, which is what lets the outer
        // page's script look into it.
        EXPECT_TRUE(WaitFor([&] {
            return js(page(slot), QStringLiteral("(function(){ var f = frames[0]; return !!(f && f.document.body"
                                                 " && f.document.getElementById('f2')); })()"))
                == QStringLiteral("true");
        }));
        return slot;
    }
    // Runs a filter of the page and waits until every frame is done.
    static void run(frmBrowser* f, void (frmBrowser::*filter)(std::function<void()>))
    {
        // The filters report through a callback, and this turns that into a plain wait. The flag
        // is a local that the callback writes to, so the function stays until it has been set.
        bool done = false;
        (f->*filter)([&] { done = true; });
        ASSERT_TRUE(WaitFor([&] { return done; }));
    }
};

TEST_F(PageFilters, ObjectFilterRemovesObjectsAndFlashOnly)
{
    const int slot = openBlocked();
    fromMenu(0, 56); // the menu's way: nothing to wait for, so run it again below
    // The menu's run may already have removed everything, so this also requires a second run over
    // the same page to do no harm. Its callback is what makes the check below reliable.
    run(page(slot), &frmBrowser::NoShowObject);
    const QString seen = js(page(slot), QStringLiteral(
        "[!!document.getElementById('o'), !!document.getElementById('e1'), !!document.getElementById('e2'),"
        " !!frames[0].document.getElementById('o2')].join()"));
    EXPECT_EQ(seen, QStringLiteral("false,false,true,false"));
}

TEST_F(PageFilters, FloaterFilterHidesAbsoluteBoxesWhenTheyMove)
{
    const int slot = openBlocked();
    run(page(slot), &frmBrowser::NoShowFloat);
    // Nothing is hidden at once.
    EXPECT_EQ(js(page(slot), QStringLiteral("document.getElementById('f').style.display")), QString());
    // One script moves three boxes: f and f2, which are absolute and must vanish, and r, which is
    // relative and must stay. As they move together, the filter has had its chance at r once the
    // waits for the other two are over.
    js(page(slot), QStringLiteral("document.getElementById('f').style.top = '40px';"
                                  " document.getElementById('r').style.top = '40px';"
                                  " frames[0].document.getElementById('f2').style.left = '9px'; 1"));
    // Hiding takes three forms: display none, visibility hidden and emptied content. The expected
    // text therefore ends with the separator and nothing after it.
    EXPECT_TRUE(WaitFor([&] {
        return js(page(slot), QStringLiteral("(function(){ var f = document.getElementById('f');"
                                             " return f.style.display + '|' + f.style.visibility + '|' + f.innerHTML; })()"))
            == QStringLiteral("none|hidden|");
    }));
    EXPECT_TRUE(WaitFor([&] {
        return js(page(slot), QStringLiteral("frames[0].document.getElementById('f2').style.display")) == QStringLiteral("none");
    }));
    // A box that is not absolutely positioned stays; an absolute one that
    // did not move stays too.
    EXPECT_EQ(js(page(slot), QStringLiteral("document.getElementById('r').style.display + '|' +"
                                            " document.getElementById('r').innerHTML + '|' +"
                                            " document.getElementById('s').style.display")),
              QStringLiteral("|relative|"));
}

TEST_F(PageFilters, MouseLimitFilterRemovesTheBlockingHandlers)
{
    const int slot = openBlocked();
    // In JavaScript typeof null is "object", so "function" means that a handler is in place and
    // "object" that it has been cleared. The first check proves that all five were there, in the
    // page and in its frame, before the filter ran.
    const QString probe = QStringLiteral(
        "[typeof document.onmousedown, typeof document.onselectstart, typeof document.body.oncontextmenu,"
        " typeof document.body.ondragstart, typeof frames[0].document.body.oncontextmenu].join()");
    EXPECT_EQ(js(page(slot), probe), QStringLiteral("function,function,function,function,function"));
    fromMenu(0, 58);
    EXPECT_TRUE(WaitFor([&] { return js(page(slot), probe) == QStringLiteral("object,object,object,object,object"); }))
        << js(page(slot), probe).toStdString();
}

TEST_F(PageFilters, SwitchedOnFiltersRunWhenAPageCompletes)
{
    // The switches are set before the page is opened, because the filters run when it completes,
    // and no menu command is given. Neither filter touches f2, so openBlocked can still wait for
    // it.
    appGlobals().gCmdNoObject = 1;
    appGlobals().gCmdNoMouseLimit = 1;
    const int slot = openBlocked();
    EXPECT_TRUE(WaitFor([&] {
        return js(page(slot), QStringLiteral("[!!document.getElementById('o'), typeof document.body.oncontextmenu].join()"))
            == QStringLiteral("false,object");
    }));
}

// A frame that the page's script adds after the page completed gets the
// switched-on filters as well, and so does a frame added later inside it.
TEST_F(PageFilters, SwitchedOnFiltersReachFramesAddedLater)
{
    appGlobals().gCmdNoObject = 1;
    const int slot = openBlocked();
    // The run at completion must be over before the frame is added. Otherwise that run could cover
    // the new frame too, and the test would say nothing about later ones.
    ASSERT_TRUE(WaitFor([&] { return js(page(slot), QStringLiteral("String(!!document.getElementById('o'))")) == QStringLiteral("false"); }));
    ASSERT_EQ(js(page(slot), QStringLiteral("(function(){ var f = document.createElement('iframe'); f.id = 'late';"
                                            " f.src = '/inner'; document.body.appendChild(f); return 'added'; })()")),
              QStringLiteral("added"));
    // Answering "loading" until f2 exists keeps an unfinished frame apart from a filtered one: a
    // new frame's empty document has no o2 either and would give "false" at once.
    const QString late = QStringLiteral("(function(){ var f = document.getElementById('late');"
                                        " var d = f && f.contentDocument; if (!d || !d.getElementById('f2')) return 'loading';"
                                        " return String(!!d.getElementById('o2')); })()");
    ASSERT_TRUE(WaitFor([&] { return js(page(slot), late) == QStringLiteral("false"); })) << js(page(slot), late).toStdString();

    // The same step one level deeper, begun only after the late frame has been filtered. The
    // script returns "added", so one that fails halfway is noticed here and not as a timeout
    // further on.
    ASSERT_EQ(js(page(slot), QStringLiteral("(function(){ var d = document.getElementById('late').contentDocument;"
                                            " var f = d.createElement('iframe'); f.id = 'nested';"
                                            " f.src = '/inner'; d.body.appendChild(f); return 'added'; })()")),
              QStringLiteral("added"));
    const QString nested = QStringLiteral("(function(){ var f = document.getElementById('late').contentDocument"
                                          ".getElementById('nested'); var d = f && f.contentDocument;"
                                          " if (!d || !d.getElementById('f2')) return 'loading';"
                                          " return String(!!d.getElementById('o2')); })()");
    EXPECT_TRUE(WaitFor([&] { return js(page(slot), nested) == QStringLiteral("false"); }))
        << js(page(slot), nested).toStdString();
}

} // namespace
