// The options dialog of the running browser, used as a person uses it: it
// opens from the Tools menu, and on each page one setting is changed with
// the mouse and the keyboard and saved or applied; the browser then follows
// (the home page, new pages for typed addresses, a pop-up now blocked, a new
// search address in the go menu, scripts of new pages, a page rule, the
// address history pruned, the hide-to-tray strip and the tabs' close box, a
// new search engine searched, another favourites folder, a plug-in off).
#include "mainwindow/CommandsFixture.h"

#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "pagehost/cFiltratePages.h"
#include "favorites/mFavorites.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/cPlugin.h"
#include "options/frmOrgUrlHisList.h"
#include "platform/codepage.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cButton.h"
#include "uikit/cPopMenu.h"
#include "uikit/cButtonBar.h"
#include "options/OptionPage.h"
#include "options/frmOption.h"
#include "platform/cmnctrl_views.h"
#include "support/DialogDriver.h"
#include "support/HttpTestServer.h"
#include "support/Wait.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

using namespace options;

namespace {

// Drives the dialog with synthesized mouse and key events on top of the main window that
// CommandsFixture sets up. A test opens the frame through openFromMenu(), picks a page with
// chooseItem(), finds its widgets by object name with control(), and then checks the program
// globals, the main window or the requests that reached a local server. Opening the dialog through
// the real menu means a broken menu fails here too.
class OptionsGui : public CommandsFixture {
protected:
    void SetUp() override
    {
        // The shipped tab skin, whose current tab draws a close box.
        copyShippedResources(dir.path(), QStringLiteral("tabs"));
        // The skin files are copied first so that they are already in the folder when the base
        // brings up the program. This relies on dir being usable before the base SetUp has run.
        CommandsFixture::SetUp();
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs, so TearDown has
        // to cope with servers that did not start.
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(other.start());
        main->move(10, 10);
        // Synthesized clicks and screen grabs need a window that is really on screen, so no test
        // starts before the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 10000));
    }
    void TearDown() override
    {
        // A test that stopped at a failed ASSERT may have left the dialog open. It is closed here,
        // while the main window still exists, rather than after the base has torn down.
        if (frmOption* f = CurrentOptionFrame())
            f->close();
        // Closing may only schedule the deletion. No event loop is running at this point, so the
        // deferred deletes are delivered by hand before the base cleans up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CommandsFixture::TearDown();
    }

    // Tools > "澜钧浏览器  选项..." chosen with the mouse.
    frmOption* openFromMenu()
    {
        // Menu positions count from zero: the fourth submenu is Tools, and its fourth entry must
        // carry command 44. If the menu is rearranged, this check fails before a wrong entry is
        // clicked.
        const HMENU tools = GetSubMenu(uikitGlobals().gMainMenu, 3);
        EXPECT_EQ(GetMenuItemID(tools, 3), 44u);
        // The click is queued before the menu is opened, because it has to run from the event loop
        // while the popup is up. The handle is captured by value.
        QTimer::singleShot(0, [tools] {
            QMenu* popup = MenuWidget(tools);
            // Being visible is not enough: the popup must also be the active one, or the mouse
            // events could come before it handles input. On a timeout the popup is closed so that
            // it does not stay open with nothing left to dismiss it.
            if (!WaitFor([&] { return popup->isVisible() && QApplication::activePopupWidget() == popup; },
                                 10000)) {
                ADD_FAILURE() << "the Tools menu did not show";
                popup->close();
                return;
            }
            // The entry is taken by position, matching the position whose command id was checked
            // above, and is highlighted before the click, as a real pointer would do.
            QAction* item = popup->actions().at(3);
            if (!HoverMenuItem(popup, item)) {
                ADD_FAILURE() << "the item was not highlighted";
                popup->close();
                return;
            }
            QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, popup->actionGeometry(item).center());
        });
        const QPoint at = main->mapToGlobal(QPoint(40, 40));
        TrackPopupMenu(tools, 0, at.x(), at.y(), main.get());
        // The wait stores the frame in f as a side effect, so f stays null if no frame appears.
        // ASSERT macros cannot be used in a function that returns a value; failures are recorded
        // with EXPECT, and callers must check the result for null.
        frmOption* f = nullptr;
        EXPECT_TRUE(WaitFor([&] { return (f = CurrentOptionFrame()) && f->isVisible(); }));
        if (f)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(f, 10000));
        return f;
    }
    // Clicks the tree item at position 0..15.
    static void chooseItem(frmOption* f, int position)
    {
        // TreeItemAt() hands out an opaque item handle, which is really the QTreeWidgetItem.
        // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not
        // to the tree itself. Nothing scrolls here, so the item must already be in view.
        CmnTreeView* tree = f->TreeView();
        auto* item = reinterpret_cast<QTreeWidgetItem*>(f->TreeItemAt(position));
        const QRect r = tree->visualItemRect(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    template <class T>
    static T* control(frmOption* f, int page, const QString& name)
    {
        // The lookup is limited to one page because names repeat between pages: Command1 and
        // cmdSave occur on several. A missing page or widget records a failure with the name and
        // gives null.
        T* c = f->PageAt(page) ? f->PageAt(page)->findChild<T*>(name) : nullptr;
        EXPECT_TRUE(c) << name.toStdString();
        return c;
    }
    static void click(QWidget* w, QPoint at = QPoint())
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on. A hidden widget
        // counts as a failure because a person could not click it.
        ASSERT_TRUE(w && w->isVisible()) << (w ? w->objectName().toStdString() : "none");
        // A null point stands for the centre. QPoint(0, 0) is also null, so the top left corner
        // cannot be asked for.
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
    }
    // A check box is clicked on its box, at its left.
    static void tick(QCheckBox* box) { click(box, QPoint(8, box->height() / 2)); }
    // Clicks a button whose handler shows "设置成功"; answers it with Enter.
    static QString clickAndConfirm(QPushButton* button)
    {
        QString shown;
        // The answer is set up before the click, because the click does not return while a modal
        // box is open. The text is taken before Enter closes the box; if no box is answered, the
        // result is an empty string.
        answerNextModal<QMessageBox>([&shown](QMessageBox* box) {
            shown = box->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        click(button);
        // Delivers pending deletions, so that a frame which closed itself on saving is gone when
        // the caller asks for CurrentOptionFrame().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return shown;
    }
    // Picks item `index` of a drop-down list with the keyboard.
    static void pick(QComboBox* combo, int index)
    {
        click(combo);
        ASSERT_TRUE(WaitFor([&] { return combo->view()->isVisible(); }));
        // Home makes the result independent of the current choice. For index 3 the keys are Home
        // (row 0), Down three times (rows 1, 2, 3) and Return. The index must lie within the list.
        QTest::keyClick(combo->view(), Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(combo->view(), Qt::Key_Down);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        // Waits for the list to close, so that later clicks do not land on the popup.
        ASSERT_TRUE(WaitFor([&] { return !combo->view()->isVisible(); }));
    }
    // Types the text key by key; characters without a key of their own
    // come as the text of a key event, as an input method sends them.
    static void typeText(QWidget* w, const QString& text)
    {
        // Goes through the text one UTF-16 unit at a time. In "q={keyword}" the letters and "=" go
        // as key clicks, while "{" and "}" take the other branch with the Chinese characters and
        // arrive as event text.
        for (QChar c : text) {
            if (c.unicode() < 128 && c != u'{' && c != u'}') {
                QTest::keyClick(w, char(c.unicode()));
            } else {
                QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }
    static void typeInto(QWidget* edit, const QString& text)
    {
        // Ctrl+A selects the old content, so the first typed character replaces it. Use typeText()
        // alone where the content or selection should stay as it is.
        click(edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        typeText(edit, text);
    }
    QString at(const HttpTestServer& s, const char* path) const { return s.url(QString::fromLatin1(path)).toString(); }
    void screenshot(QWidget* w, const char* name)
    {
        QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens"));
        // Grabs the desktop area under the window frame, so the title bar and anything lying on
        // top are in the picture. The widget must be a top-level window, since frameGeometry() is
        // otherwise relative to its parent. The result of saving is not checked: pictures do not
        // decide a test.
        const QRect g = w->frameGeometry();
        w->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height())
            .save(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens/") + QLatin1String(name));
    }

    // Two servers stand for two web sites, each with its own record of requests. This lets a test
    // tell a rule for one site from the general setting.
    HttpTestServer server;
    HttpTestServer other;
};

TEST_F(OptionsGui, OpensFromTheToolsMenuOnceAndClosesWithEscape)
{
    frmOption* f = openFromMenu();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("澜钧浏览器 选项"));
    EXPECT_TRUE(f->PageAt(General)->isVisible());
    screenshot(f, "options-general.png");
    // The menu again brings the same frame forward.
    EXPECT_EQ(openFromMenu(), f);
    chooseItem(f, 9);
    EXPECT_TRUE(WaitFor([&] { return f->PageAt(PageRule)->isVisible(); }));
    screenshot(f, "options-page-rules.png");
    // The gesture item ("鼠标手势") shows the mouse page with its gesture
    // panel in place of the page rules.
    chooseItem(f, 11);
    // Only the switch of page is waited for. Once the mouse page shows, the rule page must be
    // hidden and the gesture panel chosen, so those are checked at once.
    EXPECT_TRUE(WaitFor([&] { return f->PageAt(Mouse)->isVisible(); }));
    EXPECT_FALSE(f->PageAt(PageRule)->isVisible());
    EXPECT_TRUE(control<QWidget>(f, Mouse, QStringLiteral("pctMouse1"))->isVisible());
    EXPECT_FALSE(control<QWidget>(f, Mouse, QStringLiteral("pctMouse0"))->isVisible());
    // The frame deletes itself on closing, so f dangles afterwards. The QPointer turns null at
    // that moment and is the one safe way to see it happen.
    QPointer<frmOption> guard = f;
    // The key is sent to the tree, a child widget, so the test also shows that Escape reaches the
    // frame from there.
    f->TreeView()->setFocus();
    QTest::keyClick(f->TreeView(), Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
}

TEST_F(OptionsGui, GeneralHomePageIsWhereTheHomeButtonGoes)
{
    frmOption* f = openFromMenu();
    ASSERT_TRUE(f);
    auto* combo = control<QComboBox>(f, General, QStringLiteral("Combo_Url"));
    typeInto(combo->lineEdit(), at(server, "/page/home"));
    auto* apply = control<QPushButton>(f, General, QStringLiteral("Command1"));
    click(apply);
    // The button going grey marks the change as applied. The global is checked while the dialog is
    // still open, so applying must not depend on closing.
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(appGlobals().gIndexPage, at(server, "/page/home"));
    f->close();
    // The toolbar handler is called directly with the button's id. The request at the server then
    // proves that the new address was really visited and not just stored.
    main->m_cTbrMain_ButtonClick(119);
    EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/page/home"); }, 20000));
}

TEST_F(OptionsGui, TabPageMakesTypedAddressesOpenNewPages)
{
    // A page that is not blank (a blank one would be reused).
    const int first = mainGlobals().gActivePage;
    page(first)->Navigate(at(server, "/page/first"));
    // The title shows that the page has loaded; until then it could still count as blank and take
    // the typed address itself.
    ASSERT_TRUE(WaitFor([&] { return page(first)->GetWebTitle() == QStringLiteral("Page first"); }, 20000));
    frmOption* f = openFromMenu();
    ASSERT_TRUE(f);
    chooseItem(f, 4);
    auto* box = control<QCheckBox>(f, Tab, QStringLiteral("Chk_newwin"));
    ASSERT_TRUE(WaitFor([&] { return box->isVisible(); }));
    tick(box);
    // The setting changes with the tick itself, before the button below is clicked.
    EXPECT_EQ(appGlobals().gIsNew, 1);
    click(control<QPushButton>(f, Tab, QStringLiteral("Command1")));
    f->close();
    // Counted just before typing, so that one more page can only come from the typed address.
    const int before = mainGlobals().gPageCount;
    main->activateWindow();
    typeInto(main->cmbAdd()->lineEdit(), at(server, "/page/typed"));
    QTest::keyClick(main->cmbAdd()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return mainGlobals().gPageCount == before + 1; }));
    EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/page/typed"); }, 20000));
}

TEST_F(OptionsGui, StrictPopupLevelBlocksAPopupAtOnce)
{
    // Starts from level 0, so that picking row 3 is a real change whatever the loaded settings
    // say.
    appGlobals().gPreventPopWindow = 0;
    frmOption* f = openFromMenu();
    ASSERT_TRUE(f);
    chooseItem(f, 1);
    auto* level = control<QComboBox>(f, BlockPop, QStringLiteral("cobPvnPop"));
    ASSERT_TRUE(WaitFor([&] { return level->isVisible(); }));
    pick(level, 3);
    // The level is in force as soon as it is picked; the save that follows also closes the dialog.
    EXPECT_EQ(appGlobals().gPreventPopWindow, 3);
    EXPECT_EQ(clickAndConfirm(control<QPushButton>(f, BlockPop, QStringLiteral("cmdSave"))),
              QStringLiteral("设置成功"));
    EXPECT_EQ(CurrentOptionFrame(), nullptr);

    const int blocked = gFiltratePages().count();
    open(at(server, "/popup-timer"));
    // The growing count proves that the page tried its pop-up. Without this wait the next check
    // would pass simply because nothing had happened yet.
    EXPECT_TRUE(WaitFor([&] { return gFiltratePages().count() > blocked; }, 20000));
    EXPECT_FALSE(server.wasRequested("/page/timed"));
}

TEST_F(OptionsGui, NewSearchAddressReachesTheGoMenu)
{
    frmOption* f = openFromMenu();
    ASSERT_TRUE(f);
    chooseItem(f, 2);
    auto* add = control<QPushButton>(f, AddBar, QStringLiteral("cmdSearchAdd"));
    ASSERT_TRUE(WaitFor([&] { return add->isVisible(); }));
    click(add);
    typeInto(control<QLineEdit>(f, AddBar, QStringLiteral("txtSearchTitle")), QStringLiteral("本地搜索"));
    typeInto(control<QLineEdit>(f, AddBar, QStringLiteral("txtSearchUrl")), at(server, "/page/s?q={keyword}"));
    // The count is taken before OK and compared before cmdSave, so the menu must gain its entry at
    // OK and not only on saving.
    const int items = main->TurnToMenu()->GetItemCount();
    click(control<QPushButton>(f, AddBar, QStringLiteral("cmdSearchOk")));
    ASSERT_EQ(main->TurnToMenu()->GetItemCount(), items + 1);
    clickAndConfirm(control<QPushButton>(f, AddBar, QStringLiteral("cmdSave")));
    // The new entry searches with the address box's text.
    main->cmbAdd()->setEditText(QStringLiteral("word"));
    // Search addresses are numbered from 1 and the new one is last, so its number equals the
    // count: with five before, it is entry 6.
    main->OpenSearchUrl(mainGlobals().gSearchUrls.Count());
    EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/page/s"); }, 20000));
}

TEST_F(OptionsGui, ScriptsOffForNewPagesAndAPageRuleForOneSite)
{
    frmOption* f = openFromMenu();
    ASSERT_TRUE(f);
    // 页面属性: no scripts for new pages.
    chooseItem(f, 8);
    auto* scripts = control<QCheckBox>(f, PageRule, QStringLiteral("chkGDlctl3"));
    ASSERT_TRUE(WaitFor([&] { return scripts->isVisible(); }));
    // The box starts ticked, so this click clears it. The later steps rely on scripts being off
    // from here on.
    tick(scripts);
    EXPECT_EQ(appGlobals().gDlctlScript, 0);
    // 页面规则: scripts on again for the other site only.
    chooseItem(f, 9);
    auto* add = control<QPushButton>(f, PageRule, QStringLiteral("cmdPageRuleAdd"));
    ASSERT_TRUE(WaitFor([&] { return add->isVisible(); }));
    click(add);
    // No click and no Ctrl+A here: the keys go straight to the widget, so the caret or selection
    // left by the Add button stays in effect.
    typeText(control<QLineEdit>(f, PageRule, QStringLiteral("txtPageRuleTitle")), QStringLiteral("另一站点"));
    // The pattern is the site's root address followed by "*;", where the star covers every path
    // below it and the semicolon ends the entry.
    typeInto(control<QPlainTextEdit>(f, PageRule, QStringLiteral("txtPageRuleUrls")),
             other.url(QStringLiteral("/")).toString() + QStringLiteral("*;"));
    auto* ruleScripts = control<QCheckBox>(f, PageRule, QStringLiteral("chkPageRuleDlctl3"));
    EXPECT_FALSE(ruleScripts->isChecked()) << "a new rule takes the switches in force";
    // The rule began with scripts off, copied from the general switch, so one click turns them on.
    // If the general switch had been left on, the same click would turn them off and the test
    // would check the opposite.
    tick(ruleScripts);
    screenshot(f, "options-page-rule-edited.png");
    clickAndConfirm(control<QPushButton>(f, PageRule, QStringLiteral("cmdSave")));
    ASSERT_EQ(appGlobals().gPageRuleCount, 1);

    const int plain = open(at(server, "/scripts"));
    open(at(other, "/scripts"));
    EXPECT_TRUE(WaitFor([&] { return other.wasRequested("/res/app.js"); }, 20000)) << "the rule's site runs scripts";
    // The script would be fetched while the page loads: once it has loaded,
    // the answer is final.
    EXPECT_TRUE(WaitFor([&] { return page(plain) && page(plain)->GetWebTitle() == QStringLiteral("Scripts") &&
                                     !page(plain)->webMe()->Busy(); }, 20000));
    EXPECT_FALSE(server.wasRequested("/res/app.js")) << "new pages run no scripts";
}

TEST_F(OptionsGui, PrivacyOrganiserPrunesTheAddressBoxList)
{
    // Both lists are prepared by hand: the history is set directly, and RefreshAddbarUrl() then
    // fills the address box from it.
    mainGlobals().gAddressHistory = {at(server, "/page/one"), at(server, "/page/two")};
    main->RefreshAddbarUrl();
    frmOption* f = openFromMenu();
    ASSERT_TRUE(f);
    chooseItem(f, 5);
    auto* organise = control<QPushButton>(f, ClsCache, QStringLiteral("Command3"));
    ASSERT_TRUE(WaitFor([&] { return organise->isVisible(); }));
    // Set up before the click that opens the organiser, since that click returns only when the
    // dialog has closed. If some other dialog comes up, the cast gives null and nothing in it is
    // touched.
    answerNextModal<QDialog>([](QDialog* dialog) {
        auto* organiser = dynamic_cast<frmOrgUrlHisList*>(dialog);
        if (!organiser)
            return;
        QListWidget* list = organiser->lstMain();
        // Row 0 is the first address, "/page/one", so deleting it must leave "/page/two" in both
        // the history and the address box.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
        QTest::mouseClick(organiser->cmdDel(), Qt::LeftButton);
        QTest::mouseClick(organiser->cmdOk(), Qt::LeftButton);
    });
    click(organise);
    EXPECT_EQ(mainGlobals().gAddressHistory, QStringList{at(server, "/page/two")});
    ASSERT_EQ(main->cmbAdd()->count(), 1);
    EXPECT_EQ(main->cmbAdd()->itemText(0), at(server, "/page/two"));
}

TEST_F(OptionsGui, AppearanceTakesTheCloseBoxOffTheCurrentTabAtOnce)
{
    cButtonBar* tabs = main->TabBar();
    ASSERT_TRUE(tabs);
    // Looks the current tab up afresh on each call, and gives false when no tab is checked. The
    // ASSERT before the dialog opens rules that case out, so a later false means the box was taken
    // off.
    const auto closeBoxShown = [tabs] {
        for (const cButtonRef& b : tabs->Buttons())
            if (b->Checked())
                return b->CloseBoxShown();
        return false;
    };
    ASSERT_TRUE(closeBoxShown());
    frmOption* f = openFromMenu();
    ASSERT_TRUE(f);
    chooseItem(f, 6);
    auto* close = control<QCheckBox>(f, Visual, QStringLiteral("Chk_TabClose"));
    ASSERT_TRUE(WaitFor([&] { return close->isVisible(); }));
    // The first tick hides the box and the second brings it back. Both are seen on the tab before
    // saving, so the change does not wait for the button.
    tick(close);
    EXPECT_FALSE(closeBoxShown());
    screenshot(f, "options-appearance.png");
    tick(close);
    EXPECT_TRUE(closeBoxShown());
    EXPECT_EQ(clickAndConfirm(control<QPushButton>(f, Visual, QStringLiteral("cmdSave"))), QStringLiteral("设置成功"));
}

TEST_F(OptionsGui, ThemeChoiceIsAppliedOnce)
{
    frmOption* f = openFromMenu();
    ASSERT_TRUE(f);
    chooseItem(f, 7);
    auto* list = control<QListWidget>(f, Theme, QStringLiteral("List1"));
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(1)).center());
    auto* apply = control<QPushButton>(f, Theme, QStringLiteral("Command1"));
    click(apply);
    EXPECT_FALSE(apply->isEnabled());
    screenshot(f, "options-theme.png");
    cINIFile ini;
    ini.IniFile = appGlobals().gAppPath + QStringLiteral("tarnwick.ini");
    // The settings file is read back to show that applying wrote it. The default of -1 tells a
    // missing key from a stored 0.
    EXPECT_EQ(ini.ReadInt(QStringLiteral("Visual"), QStringLiteral("gUseTheme"), -1), 1);
    EXPECT_EQ(ini.ReadKey(QStringLiteral("Visual"), QStringLiteral("gUseThemeName"), QString()), QStringLiteral("vIvori"));
}

TEST_F(OptionsGui, NewSearchEngineIsSearchedFromTheSearchBox)
{
    copyShippedResources(dir.path(), QStringLiteral("search"));
    // The engine files are copied after SetUp, so the list has to be loaded again. It must not be
    // empty, so that the new engine is added behind shipped ones.
    LoadSearchEngines();
    ASSERT_GT(appGlobals().gSearchEngineCount, 0);
    frmOption* f = openFromMenu();
    ASSERT_TRUE(f);
    chooseItem(f, 3);
    auto* add = control<QPushButton>(f, SearchBar, QStringLiteral("cmdSearchAdd"));
    ASSERT_TRUE(WaitFor([&] { return add->isVisible(); }));
    click(add);
    typeInto(control<QLineEdit>(f, SearchBar, QStringLiteral("txtSearchTitle")), QStringLiteral("本机搜索"));
    typeInto(control<QLineEdit>(f, SearchBar, QStringLiteral("txtSearchUrl")),
             at(server, "/page/engine?q=") + QStringLiteral("{keyword}"));
    screenshot(f, "options-search-bar.png");
    const QString said = clickAndConfirm(control<QPushButton>(f, SearchBar, QStringLiteral("Command2")));
    // Only the start of the message is compared, since more text may follow the title. On failure
    // the typed address is printed as well.
    EXPECT_TRUE(said.startsWith(QStringLiteral("成功添加搜索菜单 本机搜索")))
        << said.toStdString() << " " << control<QLineEdit>(f, SearchBar, QStringLiteral("txtSearchUrl"))->text().toStdString();
    // Engines are numbered from 1, so the count is also the number of the one just added. It is
    // kept to check the choice at the end.
    const int engine = appGlobals().gSearchEngineCount;
    ASSERT_EQ(appGlobals().gSearchEngines.value(engine).Title, QStringLiteral("本机搜索"));
    click(control<QPushButton>(f, SearchBar, QStringLiteral("Command1")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The engine menu of the search box, dropped with Ctrl+Alt, offers it
    // last; choosing it searches the box's text there.
    main->activateWindow();
    typeInto(main->cmbSearch()->lineEdit(), QStringLiteral("word"));
    // The menu shows from the key's handling: a polling timer chooses the
    // item once it is up, without waiting inside an event loop of its own.
    auto* chooser = new QTimer(main.get());
    chooser->setInterval(50);
    QObject::connect(chooser, &QTimer::timeout, chooser, [] {
        QMenu* menu = nullptr;
        // Looks for a visible menu among the top-level windows. While there is none, this tick
        // does nothing and the timer tries again 50 ms later.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                menu = m;
        if (!menu)
            return;
        const QRect r = menu->actionGeometry(menu->actions().last());
        QTest::mouseMove(menu, r.center());
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, r.center());
    });
    chooser->start();
    QTest::keyClick(main->cmbSearch()->lineEdit(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/page/engine"); }, 20000));
    // The timer repeats, so it must go once the search has arrived; otherwise it would click the
    // last entry of whatever menu opens next.
    delete chooser;
    EXPECT_EQ(appGlobals().gSearchEngine, engine);
}

TEST_F(OptionsGui, FavouritesFromAnotherFolderAtOnce)
{
    // gAppPath already ends with a separator, so the folder name is simply appended.
    const QString folder = appGlobals().gAppPath + QStringLiteral("fav");
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/本机页.url"),
              codepage::toAnsi(QStringLiteral("[InternetShortcut]\r\nURL=") + at(server, "/page/fav") + QStringLiteral("\r\n")));
    frmOption* f = openFromMenu();
    ASSERT_TRUE(f);
    chooseItem(f, 14);
    auto* custom = control<QRadioButton>(f, Favorite, QStringLiteral("optFavorite_Path_Cus"));
    ASSERT_TRUE(WaitFor([&] { return custom->isVisible(); }));
    click(custom, QPoint(8, custom->height() / 2));
    // The relative path is resolved against the program folder, so "./fav" must lead to the folder
    // created above. Both sides are cleaned before comparing, which removes "./" and a trailing
    // slash.
    typeInto(control<QLineEdit>(f, Favorite, QStringLiteral("txtFavorite_Path")), QStringLiteral("./fav"));
    screenshot(f, "options-favourites.png");
    EXPECT_EQ(clickAndConfirm(control<QPushButton>(f, Favorite, QStringLiteral("cmdSave"))), QStringLiteral("设置成功"));
    const FavoriteTables& t = favoriteTables();
    EXPECT_EQ(QDir::cleanPath(t.gFavoritePath), QDir::cleanPath(folder));
    EnumerateFavFolder(0); // what the Favourites menu does when it opens
    QStringList items;
    for (int i = 0; i < GetMenuItemCount(t.hMnuFavorite); ++i) {
        QString text;
        GetMenuStringW(t.hMnuFavorite, UINT(i), &text, 256, MF_BYPOSITION);
        items << text;
    }
    // The entry is named after the file without its ".url" ending. Only its presence is checked,
    // not its place among the others.
    EXPECT_TRUE(items.contains(QStringLiteral("本机页"))) << items.join(u'|').toStdString();
}

TEST_F(OptionsGui, PluginSwitchedOffDropsItsObject)
{
    const QString dir = appGlobals().gAppPath + QStringLiteral("plugin/");
    QDir().mkpath(dir);
    QFile::copy(QStringLiteral(CORVANE_BINARY_DIR "/tests/plugins/sample_command.so"), dir + QStringLiteral("sample_command.so"));
    // The description names the library by its bare file name, so both files go into the same
    // folder. %app% in the path given to ReadData() stands for the program folder.
    writeFile(dir + QStringLiteral("sample.ini"),
              codepage::toAnsi(QStringLiteral("[General]\r\nFlag=TW_Plugin\r\n[plugin]\r\nFileName=sample_command.so\r\n"
                                              "name=示例\r\nclassid={00000004-0000-0000-0000-000000000000}\r\n")));
    PluginGlobals& p = pluginGlobals();
    auto plugin = std::make_shared<cPlugin>();
    plugin->ReadData(QStringLiteral("%app%plugin/sample.ini"));
    plugin->LoadPluginDLL();
    ASSERT_TRUE(plugin->IsLoaded());
    // Plugins are numbered from 1 and slot 0 is unused. With a count of 2, the list is resized to
    // 3 (slots 0 to 2) and the new plugin lands in slot 3, which is the new count. This must be
    // done before the dialog opens and fills its list.
    p.gPlugins.resize(size_t(p.gPluginCount) + 1);
    p.gPlugins.push_back(plugin);
    p.gPluginCount += 1;

    frmOption* f = openFromMenu();
    ASSERT_TRUE(f);
    chooseItem(f, 12);
    auto* list = control<QListWidget>(f, Plugin, QStringLiteral("lstPlugin_List"));
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
    // The plugin was added last, so it is the last row. The mark before the name shows its state:
    // "*" for on, "-" for off.
    const int row = list->count() - 1;
    EXPECT_EQ(list->item(row)->text(), QStringLiteral("* 示例"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(row)).center());
    click(control<QPushButton>(f, Plugin, QStringLiteral("cmdEnable")));
    EXPECT_EQ(list->item(row)->text(), QStringLiteral("- 示例"));
    // The test holds its own shared pointer, so the plugin can still be asked after its library
    // object has been dropped.
    EXPECT_FALSE(plugin->IsLoaded());
    EXPECT_FALSE(control<QPushButton>(f, Plugin, QStringLiteral("cmdSetup"))->isEnabled());
    screenshot(f, "options-plugins.png");
    click(control<QPushButton>(f, Plugin, QStringLiteral("Command1")));
    EXPECT_FALSE(plugin->Enabled()) << "the switch stays after cancel";
}

} // namespace
