// The keyboard in the real window (Xvfb): the message hook installed as the
// program installs it, keys sent to the page's own input widget (the view's
// focus proxy, where the engine takes its input) or to the boxes, and what
// each key does; focus moving between the page and the boxes; the page's
// context menus.
#include "mainwindow/CommandsFixture.h"

#include "app/AppGlobals.h"
#include "favorites/frmCollectBoard.h"
#include "favorites/frmSpPageList.h"
#include "input/mGetMessage.h"
#include "platform/cmnctrl_views.h"
#include "platform/webctl.h"
#include "platform/webctl_WebBrowserControl.h"
#include "support/DialogDriver.h"
#include "support/HttpTestServer.h"
#include "support/Wait.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QWheelEvent>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>

namespace {

class KeyboardGui : public CommandsFixture {
protected:
    void SetUp() override
    {
        CommandsFixture::SetUp();
        ASSERT_TRUE(server.start());
        server.setPage("/a", "<html><head><title>a</title></head>"
                             "<body oncontextmenu='return false' style='margin:0'>"
                             "<div id=target style='width:400px;height:200px;background:#0a0'>target <b>bold</b></div>"
                             "<div style='position:absolute;left:10px;top:230px'>"
                             "<object id=o data='x.bin' width=50 height=20></object><input id=i1><input id=i2></div>"
                             "<script>var typed = ''; document.addEventListener('keydown', function(e) {"
                             " typed += e.key; });</script></body></html>");
        server.setPage("/m", "<html><body style='margin:0'>"
                             "<div id=target style='width:400px;height:200px;background:#0a0'>target <b>bold</b></div>"
                             "</body></html>");
        server.setPage("/b", "<html><head><title>b</title></head><body>b</body></html>");
        // The favourites folder of the add-favourite dialog: inside the test.
        appGlobals().gFavUseDefaultPath = 0;
        appGlobals().gFavCustomPath = dir.path();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        InstallMessageHook();
    }

    int openLoaded(const QByteArray& path) { return openLoadedFrom(server, path); }
    static frmBrowser* current() { return page(mainGlobals().gActivePage); }
    static QWidget* proxy() { return current() ? current()->webMe()->InputWidget() : nullptr; }
    // Clicks into the page (the keyboard focus goes there) and waits until
    // the page reported it.
    void clickIntoPage(QPoint at = QPoint(700, 100))
    {
        ASSERT_TRUE(WaitFor([&] { return proxy() && proxy()->isVisible(); }));
        // A dialog that closed leaves no window active (no window manager
        // here to give it back): the page takes the focus in an active one.
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        ASSERT_TRUE(ClickUntil(proxy, at, [&] { return mainGlobals().gFocusState == 101 && proxy()->hasFocus(); }));
    }
    // A key pressed in the page.
    static void key(int k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(proxy(), Qt::Key(k), m); }
    // A key whose command opens a modal dialog of type D: the dialog is
    // answered with Cancel; true when it came.
    template <typename D>
    bool keyOpensDialog(int k, Qt::KeyboardModifiers m)
    {
        bool seen = false;
        answerNextModal<D>([&](D* d) {
            seen = true;
            d->reject();
        });
        key(k, m);
        const bool came = WaitFor([&] { return seen && !QApplication::activeModalWidget(); });
        // Without a window manager nothing gives the window the keyboard
        // back when the dialog closes.
        activate();
        return came;
    }
    void activate()
    {
        main->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }

    HttpTestServer server;
};

// Each key of the accelerator table, pressed in the page.
TEST_F(KeyboardGui, EveryAcceleratorKeyActs)
{
    MainGlobals& g = mainGlobals();
    const int a = openLoaded("/a");
    clickIntoPage();
    const int pages = g.gPageCount;

    // Ctrl+B: a new blank page, after the current one.
    key(Qt::Key_B, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return g.gPageCount == pages + 1 && g.gActivePage != a; }));
    const int blank = g.gActivePage;
    // F2 and F3: previous and next tab.
    key(Qt::Key_F2);
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == a; })) << "F2";
    key(Qt::Key_F3);
    EXPECT_TRUE(WaitFor([&] { return g.gActivePage == blank; })) << "F3";
    // Ctrl+W closes the current page.
    key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return g.gPageCount == pages && !page(blank); })) << "Ctrl+W";
    // F4 closes it as well.
    const int b = openLoaded("/b");
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == b; }));
    key(Qt::Key_F4);
    EXPECT_TRUE(WaitFor([&] { return g.gPageCount == pages && !page(b); })) << "F4";
    ASSERT_TRUE(WaitFor([&] { return g.gActivePage == a; }));
    clickIntoPage();

    // F11 enters full screen and leaves it.
    key(Qt::Key_F11);
    EXPECT_TRUE(WaitFor([&] { return g.gFullScreen; })) << "F11 on";
    key(Qt::Key_F11);
    EXPECT_TRUE(WaitFor([&] { return !g.gFullScreen; })) << "F11 off";

    // Ctrl+= and Ctrl+- zoom the page in steps (100% -> 120% -> 100%).
    const auto zoom = [&] { return js(current(), "document.body.style.zoom"); };
    key(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return zoom() == "1.2"; })) << "Ctrl+=";
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return zoom() == "1"; })) << "Ctrl+-";
    // The keypad's minus is not in the table.
    // Had it zoomed out, the next Ctrl+= would not reach 120%.
    key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    key(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return zoom() == "1.2"; })) << "keypad minus, then Ctrl+=: " << zoom().toStdString();
    key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return zoom() == "1"; })) << "Ctrl+-";

    // Ctrl+E removes the page's objects; Ctrl+H its mouse restrictions.
    key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return js(current(), "!!document.getElementById('o')") == "false"; })) << "Ctrl+E";
    key(Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return js(current(), "typeof document.body.oncontextmenu") != "function"; }))
        << "Ctrl+H";

    // Ctrl+O, Ctrl+S, Ctrl+P and Ctrl+D open their dialogs.
    EXPECT_TRUE(keyOpensDialog<QFileDialog>(Qt::Key_O, Qt::ControlModifier)) << "Ctrl+O";
    EXPECT_TRUE(keyOpensDialog<QFileDialog>(Qt::Key_S, Qt::ControlModifier)) << "Ctrl+S";
    EXPECT_TRUE(keyOpensDialog<QDialog>(Qt::Key_P, Qt::ControlModifier)) << "Ctrl+P";
    EXPECT_TRUE(keyOpensDialog<QDialog>(Qt::Key_D, Qt::ControlModifier)) << "Ctrl+D";
    EXPECT_EQ(g.gPageCount, pages);

    // Ctrl+F is the page's own: its find dialog opens.
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return current()->webMe()->FindDialog() && current()->webMe()->FindDialog()->isVisible(); }))
        << "Ctrl+F";
    if (QWidget* find = current()->webMe()->FindDialog())
        find->close();

    // F1 opens the help page in a new page (offline: nothing leaves the
    // machine).
    webctl::SetWebOffline(true);
    ASSERT_TRUE(WaitFor([&] { return proxy() && g.gActivePage == a; }));
    clickIntoPage();
    key(Qt::Key_F1);
    EXPECT_TRUE(WaitFor([&] { return g.gPageCount == pages + 1; })) << "F1";
    if (g.gPageCount == pages + 1)
        EXPECT_TRUE(current()->webMe()->RequestedURL().contains(QStringLiteral("help"))) << "F1";
    webctl::SetWebOffline(false);

    // F12 hides the window; it comes back the program's own way.
    key(Qt::Key_F12);
    EXPECT_TRUE(WaitFor([&] { return main->isMinimized() || main->isHidden(); })) << "F12";
    // It is back as soon as it is asked (without a window manager, as here,
    // the X server may later report the window minimised again: that late
    // report is not the program's).
    main->ShowMe(true);
    EXPECT_TRUE(main->isVisible() && !main->isMinimized()) << int(main->windowState());
}

// The keys the browser control handles itself, pressed in the page, as a
// table: what the page shows after each (in this order: the history moves).
TEST_F(KeyboardGui, TheControlsOwnKeys)
{
    const QByteArray body = "<body style='margin:0'><p id=p>one two</p><input id=f value='abc'></body></html>";
    server.setPage("/k1", "<html><head><title>k1</title></head>" + body);
    server.setPage("/k2", "<html><head><title>k2</title></head>" + body);
    HttpTestServer::Response hang;
    hang.body = "<html><head><title>hang</title></head><body>";
    hang.neverFinish = true;
    server.setResponse("/hang", hang);
    const int slot = openLoaded("/k1");
    page(slot)->Navigate(server.url(QStringLiteral("/k2")).toString());
    const auto shows = [&](const char* path) {
        return WaitFor([&] {
            frmBrowser* f = page(slot);
            return f && !f->webMe()->Busy() && f->webMe()->LocationURL().endsWith(QString::fromLatin1(path));
        });
    };
    ASSERT_TRUE(shows("/k2"));
    // A script's answer comes after what the page did with the keys before.
    const auto settled = [&] { return js(page(slot), "1") == "1" && WaitForPostedEvents(); };
    const auto stillAt = [&](const char* path) {
        return settled() && !page(slot)->webMe()->Busy()
            && page(slot)->webMe()->LocationURL().endsWith(QString::fromLatin1(path));
    };
    const auto requests = [&](const char* path) { return server.requestsFor(QByteArray(path)).size(); };
    qsizetype asked = 0;

    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> before;
        std::function<bool()> after;
    } rows[] = {
        {"Alt+Left goes back", Qt::Key_Left, Qt::AltModifier, [] {}, [&] { return shows("/k1"); }},
        {"Alt+Right goes forward", Qt::Key_Right, Qt::AltModifier, [] {}, [&] { return shows("/k2"); }},
        {"Backspace goes back", Qt::Key_Backspace, {}, [] {}, [&] { return shows("/k1"); }},
        {"Shift+Backspace goes forward", Qt::Key_Backspace, Qt::ShiftModifier, [] {}, [&] { return shows("/k2"); }},
        {"Backspace in a field deletes there",
         Qt::Key_Backspace, {},
         [&] { js(page(slot), "var f = document.getElementById('f'); f.focus(); f.setSelectionRange(3, 3); 1"); },
         [&] {
             return WaitFor([&] { return js(page(slot), "document.getElementById('f').value") == "ab"; })
                 && stillAt("/k2");
         }},
        {"F5 reloads",
         Qt::Key_F5, {},
         [&] {
             js(page(slot), "window.mark = 1");
             asked = requests("/k2");
         },
         [&] {
             return WaitFor([&] { return requests("/k2") > asked && js(page(slot), "typeof window.mark") == "undefined"; })
                 && shows("/k2");
         }},
        {"Ctrl+F5 reloads from the server",
         Qt::Key_F5, Qt::ControlModifier,
         [&] {
             js(page(slot), "window.mark = 1");
             asked = requests("/k2");
         },
         [&] {
             return WaitFor([&] { return requests("/k2") > asked && js(page(slot), "typeof window.mark") == "undefined"; })
                 && shows("/k2");
         }},
        {"Ctrl+A selects the page",
         Qt::Key_A, Qt::ControlModifier, [] {},
         [&] { return WaitFor([&] { return js(page(slot), "String(getSelection())").contains("one two"); }); }},
        {"Ctrl+C copies the selection",
         Qt::Key_C, Qt::ControlModifier,
         [&] {
             // The click before each row cleared the selection.
             key(Qt::Key_A, Qt::ControlModifier);
             EXPECT_TRUE(WaitFor([&] { return js(page(slot), "String(getSelection())").contains("one two"); }));
             QGuiApplication::clipboard()->clear();
         },
         [&] { return WaitFor([&] { return QGuiApplication::clipboard()->text().contains("one two"); }); }},
        {"Esc stops a load",
         Qt::Key_Escape, {},
         [&] {
             page(slot)->Navigate(server.url(QStringLiteral("/hang")).toString());
             EXPECT_TRUE(WaitFor([&] { return server.wasRequested("/hang") && page(slot)->webMe()->Busy(); }));
         },
         [&] { return WaitFor([&] { return !page(slot)->webMe()->Busy(); }); }},
    };
    for (const auto& r : rows) {
        // The click reaches the page's document on its own way, which a busy
        // machine can let arrive after a row's script set the focus (and
        // the click took it away again): each row goes on once the document
        // has seen its click.
        // (A document that a reload replaced meanwhile is clicked again.)
        bool seen = false;
        for (int tries = 0; tries < 5 && !seen; ++tries) {
            js(page(slot), "window.clicksSeen = 0; addEventListener('mousedown', function() { ++window.clicksSeen; }, true); 1");
            clickIntoPage();
            seen = WaitFor([&] { return js(page(slot), "window.clicksSeen > 0 ? 'seen' : ''") == "seen"; }, 3000);
        }
        ASSERT_TRUE(seen) << r.name;
        r.before();
        key(r.key, r.modifiers);
        EXPECT_TRUE(r.after()) << r.name << ": at " << page(slot)->webMe()->LocationURL().toStdString();
    }

    // The wheel with Ctrl held steps the text size, a notch at a time.
    const auto wheel = [&](int delta) {
        const QPoint at(300, 100);
        QWheelEvent event(at, proxy()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(proxy(), &event);
    };
    page(slot)->Navigate(server.url(QStringLiteral("/k1")).toString());
    ASSERT_TRUE(shows("/k1"));
    clickIntoPage();
    ASSERT_EQ(page(slot)->WebFontSize(), 2);
    wheel(120);
    EXPECT_EQ(page(slot)->WebFontSize(), 3) << "Ctrl+wheel away";
    wheel(60);
    wheel(60);
    EXPECT_EQ(page(slot)->WebFontSize(), 4) << "two half notches";
    wheel(-360);
    EXPECT_EQ(page(slot)->WebFontSize(), 1) << "Ctrl+wheel towards";
}

// Keys typed in the address box stay there: the page sees none of them, and
// a key the window's handler takes (Tab) moves the focus once.
TEST_F(KeyboardGui, KeysTypedInTheAddressBoxStayThere)
{
    const int a = openLoaded("/a");
    clickIntoPage();
    QLineEdit* edit = main->cmbAdd()->lineEdit();
    edit->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return edit->hasFocus(); }));
    EXPECT_EQ(mainGlobals().gFocusState, 1);
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("hello 5"));
    EXPECT_EQ(edit->text(), QStringLiteral("hello 5"));
    EXPECT_EQ(js(page(a), "typed"), QString());
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return main->cmbSearch()->lineEdit()->hasFocus(); }));
    // The page's answer comes after anything the key sent it.
    EXPECT_EQ(js(page(a), "typed"), QString());
    ASSERT_TRUE(WaitForPostedEvents());
    EXPECT_TRUE(main->cmbSearch()->lineEdit()->hasFocus()) << "the focus moved once";
    EXPECT_EQ(mainGlobals().gFocusState, 2);
    EXPECT_EQ(edit->text(), QStringLiteral("hello 5"));
}

// Tab in a page where no element has the focus reaches the address box;
// Shift+Tab the search box; with an element focused, Tab stays in the page.
TEST_F(KeyboardGui, TabFromAPageReachesTheBoxes)
{
    MainGlobals& g = mainGlobals();
    const int a = openLoaded("/a");
    clickIntoPage();
    ASSERT_EQ(js(page(a), "document.activeElement === document.body"), "true");
    key(Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return main->cmbAdd()->lineEdit()->hasFocus(); }));
    EXPECT_EQ(g.gFocusState, 1);

    clickIntoPage();
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return main->cmbSearch()->lineEdit()->hasFocus(); }));
    EXPECT_EQ(g.gFocusState, 2);

    // An input of the page has the focus: Tab moves on inside the page, and
    // what is typed right after it lands in the next input.
    const QString at = js(page(a), "(function() { var b = document.getElementById('i1').getBoundingClientRect();"
                                   " return Math.round(b.left + b.width / 2) + ',' + Math.round(b.top + b.height / 2); })()");
    clickIntoPage(QPoint(at.section(QLatin1Char(','), 0, 0).toInt(), at.section(QLatin1Char(','), 1, 1).toInt()));
    ASSERT_TRUE(WaitFor([&] { return js(page(a), "document.activeElement.id") == "i1"; }));
    key(Qt::Key_Tab);
    QTest::keyClicks(proxy(), QStringLiteral("xy"));
    EXPECT_TRUE(WaitFor([&] { return js(page(a), "document.getElementById('i2').value") == "xy"; }));
    EXPECT_EQ(js(page(a), "document.getElementById('i1').value"), QString());
    EXPECT_EQ(g.gFocusState, 101);
    EXPECT_TRUE(proxy()->hasFocus());
}

// Space and Enter pressed in a page mark the time of the user's input, which
// lets a pop-up opened right then pass as the user's.
TEST_F(KeyboardGui, SpaceAndEnterInAPageStampTheInputTime)
{
    const int a = openLoaded("/a");
    clickIntoPage();
    for (int k : {int(Qt::Key_Space), int(Qt::Key_Return)}) {
        page(a)->nTimer = 0;
        key(Qt::Key_X);
        EXPECT_EQ(page(a)->nTimer, 0) << "another key";
        key(k);
        EXPECT_NEAR(page(a)->nTimer, pagehost::SecondsSinceMidnight(), 5.0) << k;
    }
}

// Re-activating the window gives the focus back where it was.
TEST_F(KeyboardGui, ReactivationGivesTheFocusBack)
{
    const int a = openLoaded("/a");
    // The blank start page stays behind the page in front.
    ASSERT_NE(a, 1);
    ASSERT_NE(page(1), nullptr);
    main->cmbSearch()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return mainGlobals().gFocusState == 2; }));
    QMessageBox other(QMessageBox::NoIcon, QStringLiteral("x"), QStringLiteral("y"));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.close();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    EXPECT_TRUE(WaitFor([&] { return main->cmbSearch()->lineEdit()->hasFocus(); }));
    // The page's answer comes after any focus it asked for on activation.
    EXPECT_EQ(js(current(), "'answered'"), QStringLiteral("answered"));
    ASSERT_TRUE(WaitForPostedEvents());
    EXPECT_TRUE(main->cmbSearch()->lineEdit()->hasFocus()) << "the page did not take it";
    // A blank page behind that completes its load late (the start page on a
    // busy machine, after the user moved on) leaves the keyboard there.
    QSignalSpy completed(page(1)->webMe(), &webctl::WebBrowserControl::DocumentComplete);
    page(1)->Navigate(QStringLiteral("about:blank"));
    ASSERT_TRUE(WaitFor([&] { return !completed.isEmpty(); }));
    ASSERT_TRUE(WaitForPostedEvents());
    EXPECT_TRUE(main->cmbSearch()->lineEdit()->hasFocus()) << "the blank page behind took it for the address box";
    EXPECT_EQ(mainGlobals().gFocusState, 2);

    clickIntoPage();
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // A key while another window is in front passes untouched.
    const int pages = mainGlobals().gPageCount;
    QTest::keyClick(&other, Qt::Key_B, Qt::ControlModifier);
    ASSERT_TRUE(WaitForPostedEvents());
    EXPECT_EQ(mainGlobals().gPageCount, pages);
    other.close();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    EXPECT_TRUE(WaitFor([&] { return proxy()->hasFocus(); }));
    EXPECT_EQ(mainGlobals().gFocusState, 101);
}

// The main window's keys in its tool windows. The page manager, opened from
// the window by its key, gets the keyboard in its list: Ctrl+O there opens
// the window's 打开 dialog. Ctrl+G there brings the collection board, whose
// text box keeps what is typed into it while Ctrl+W from it closes the page.
TEST_F(KeyboardGui, TheMainWindowsKeysWorkInItsToolWindows)
{
    MainGlobals& g = mainGlobals();
    openLoaded("/b");
    const int a = openLoaded("/a");
    clickIntoPage();
    const int pages = g.gPageCount;

    key(Qt::Key_F2, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([] { return DefaultPageManager() && DefaultPageManager()->isVisible(); })) << "Ctrl+F2";
    frmSpPageList* manager = DefaultPageManager();
    ASSERT_TRUE(QTest::qWaitForWindowActive(manager));
    QWidget* list = manager->CurrentList();
    ASSERT_TRUE(list);
    QTest::mouseClick(manager->CurrentList()->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == list; }));

    // Ctrl+O: the main window's open dialog (a file dialog for pages).
    bool opened = false;
    answerNextModal<QFileDialog>([&](QFileDialog* d) {
        opened = d->acceptMode() == QFileDialog::AcceptOpen
                 && d->nameFilters().join(QLatin1Char(';')).contains(QStringLiteral("网页文件"));
        d->reject();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return opened && !QApplication::activeModalWidget(); })) << "Ctrl+O in the page manager";
    EXPECT_EQ(g.gPageCount, pages);

    // Ctrl+G: the collection board comes; typing stays in its box, the
    // window's Ctrl+W from there closes the current page.
    manager->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(manager));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([] { return CollectBoard() && CollectBoard()->isVisible(); })) << "Ctrl+G in the page manager";
    frmCollectBoard* board = CollectBoard();
    board->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(board));
    QPlainTextEdit* box = board->VisibleBox();
    box->setFocus();
    box->clear();
    QTest::keyClicks(box, QStringLiteral("ab"));
    QTest::keyClick(box, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return g.gPageCount == pages - 1 && !page(a); })) << "Ctrl+W in the collection board";
    EXPECT_EQ(box->toPlainText(), QStringLiteral("ab"));
    board->close();
    manager->close();
}

// Ctrl+Shift+E gives back a main window left disabled.
TEST_F(KeyboardGui, CtrlShiftEEnablesTheWindow)
{
    openLoaded("/a");
    clickIntoPage();
    main->setEnabled(false);
    QTest::keyClick(main->windowHandle(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return main->isEnabled(); }));
}

// Ctrl+right-click: the program's element menu; "删除" removes the element.
// A plain right click shows the engine's own menu. The menus run their own
// loops: a timer answers them from inside.
TEST_F(KeyboardGui, CtrlRightClickMenuDeletesAnElement)
{
    const int a = openLoaded("/m");
    clickIntoPage();
    ASSERT_EQ(js(page(a), "!!document.getElementById('target')"), "true");

    // Answers the next pop-up menu: notes its items and picks `pick` (or
    // closes it when no item has that text).
    QStringList texts;
    auto answerMenu = [&texts](const QString& pick) {
        texts.clear();
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, pick, &texts] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            QAction* chosen = nullptr;
            for (QAction* act : menu->actions()) {
                texts << act->text();
                if (act->text() == pick)
                    chosen = act;
            }
            if (chosen)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            else
                menu->close();
        });
        timer->start();
    };

    answerMenu(QStringLiteral("删除"));
    QTest::mouseClick(proxy(), Qt::RightButton, Qt::ControlModifier, QPoint(50, 50));
    EXPECT_TRUE(WaitFor([&] { return js(page(a), "!!document.getElementById('target')") == "false"; }));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("显示 &outerhtml"), QStringLiteral("显示 &innerhtml"),
                                  QStringLiteral("重置 &innerhtml"), QStringLiteral("在新页面打开当前帧"),
                                  QStringLiteral("删除")}));

    // Without Ctrl: the engine's own menu.
    answerMenu(QString());
    QTest::mouseClick(proxy(), Qt::RightButton, {}, QPoint(50, 50));
    ASSERT_TRUE(WaitFor([&] { return !texts.isEmpty(); }));
    EXPECT_FALSE(texts.contains(QStringLiteral("删除")));
}

} // namespace
