// Steps of the real main window that show only with real windows: the
// desktop shortcut and the stored zoom at start, the window icon, the tab
// icon, the size a script asks for its pop-up, the address box's go menu
// (Ctrl+Alt), text dropped on the box and the focus coming to the box.
#include "CommandsFixture.h"

#include "app/cINIFile.h"
#include "app/mSharedWithUpdater.h"
#include "mainwindow/mPagePlacement.h"
#include "platform/cmnctrl_toolbar.h"
#include "support/QStringPrinter.h"
#include "uikit/cButton.h"
#include "support/Wait.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <sys/stat.h>
#include <tuple>

namespace {

class StartStepsGui : public CommandsFixture {
protected:
    void SetUp() override {} // each test starts the window with its settings
    void start(const QByteArray& ini, bool withDesktop)
    {
        ASSERT_TRUE(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("tarnwick.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();
        if (withDesktop)
            QDir().mkpath(desktop());
        CommandsFixture::SetUp();
    }
    QString desktop() const { return dir.filePath(QStringLiteral("Desktop")); }
    QString shortcut() const { return desktop() + QStringLiteral("/澜钧浏览器.desktop"); }
    QString readKey(const char* section, const char* key) const
    {
        cINIFile ini;
        ini.IniFile = dir.filePath(QStringLiteral("tarnwick.ini"));
        return ini.ReadKey(QString::fromLatin1(section), QString::fromLatin1(key), QStringLiteral("<none>"));
    }
};

TEST_F(StartStepsGui, DesktopShortcutMadeWhenAskedAndAcceptedByTheValidator)
{
    start("[General]\r\nIsShortcut=1\r\n", true);
    ASSERT_TRUE(QFile::exists(shortcut()));
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {shortcut()});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString()
                                      << validate.readAllStandardError().toStdString();
    QFile file(shortcut());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Name=澜钧浏览器"))) << text.toStdString();
    EXPECT_TRUE(text.contains(appGlobals().gAppPath)) << text.toStdString();
}

TEST_F(StartStepsGui, NoShortcutWhenNotAskedAndAnExistingOneIsLeftAlone)
{
    start("[General]\r\nIsShortcut=0\r\n", true);
    EXPECT_FALSE(QFile::exists(shortcut()));
    endMainWindowTest(main);
    // Asked for, with a shortcut of the user's already there.
    QFile own(shortcut());
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("[Desktop Entry]\nType=Application\nName=mine\nExec=true\n");
    own.close();
    start("[General]\r\nIsShortcut=1\r\n", true);
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_TRUE(own.readAll().contains("Name=mine"));
}

// The stored zoom marks its item in the zoom pop-up; the start neither
// rewrites the stored value nor fails without a desktop folder.
TEST_F(StartStepsGui, StoredZoomIsMarkedAndKeptAndTheWindowHasItsIcon)
{
    struct Case {
        const char* zoom;
        UINT marked;
    };
    for (const Case& c : {Case{"110", 3}, Case{"150", 6}, Case{"50", 0}}) {
        SCOPED_TRACE(c.zoom);
        start("[General]\r\nPageZoom=" + QByteArray(c.zoom) + "\r\n", false);
        const HMENU zoom = GetSubMenu(GetSubMenu(uikitGlobals().gMainMenu, 4), 5);
        ASSERT_NE(zoom, HMENU(0));
        for (UINT pos = 0; pos < 8; ++pos)
            EXPECT_EQ((GetMenuState(zoom, pos, MF_BYPOSITION) & MF_CHECKED) != 0, pos == c.marked) << pos;
        EXPECT_EQ(readKey("General", "PageZoom"), QString::fromLatin1(c.zoom));
        EXPECT_FALSE(QFile::exists(shortcut()));
        endMainWindowTest(main);
    }
}

// The start's own changes to the settings are one save: a first start
// writes the crash marker and the update check's date together, and the
// update timer writes nothing after them. A start whose settings already
// say all of it (after a crash, on the day of the last check) leaves the
// file as it was, bytes and time: a large settings file is not rewritten
// for nothing.
TEST_F(StartStepsGui, TheStartSavesTheSettingsOnceAndOnlyWhenTheyChange)
{
    const QString path = dir.filePath(QStringLiteral("tarnwick.ini"));
    const QByteArray today = UpdateCheckDateText(maintimers::Today()).toLatin1();
    const auto stamp = [&] {
        struct stat st{};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return std::tuple(st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    };
    const QByteArray settings = "[General]\r\nIsNormal=0\r\n[Load]\r\nAutoDefault=0\r\n[Update]\r\nLastUpTime=\r\n";
    start(settings, false);
    // Written once the window has shown, beside the first page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readKey("General", "IsNormal") == QStringLiteral("1"); }, 20000));
    EXPECT_EQ(readKey("Update", "LastUpTime"), QString::fromLatin1(today));
    const auto afterStart = stamp();
    main->TimerUpdate_Timer();
    EXPECT_EQ(stamp(), afterStart);
    endMainWindowTest(main);

    const QByteArray written = "[General]\r\nIsNormal=1\r\n[Load]\r\nAutoDefault=0\r\n[Update]\r\nLastUpTime=" + today + "\r\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(written), written.size());
    ASSERT_TRUE(file.flush());
    // An hour old: a rewrite would bring a new time even on a coarse clock.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    const auto before = stamp();
    CommandsFixture::SetUp();
    main->TimerUpdate_Timer();
    EXPECT_EQ(stamp(), before);
    EXPECT_EQ(readFile(path), written);
}

// A window closed before its start's save was issued writes that save
// first: the exit's crash marker "0" is the last word, and the update
// check's date is kept.
TEST_F(StartStepsGui, TheStartSaveComesBeforeTheExit)
{
    const QString path = dir.filePath(QStringLiteral("tarnwick.ini"));
    start("[General]\r\nIsNormal=0\r\n[Load]\r\nAutoDefault=0\r\n[Update]\r\nLastUpTime=\r\n", false);
    main->SubQueryUnload();
    EXPECT_EQ(readKey("General", "IsNormal"), QStringLiteral("0"));
    EXPECT_EQ(readKey("Update", "LastUpTime"), UpdateCheckDateText(maintimers::Today()));
    // The window's first showing, which would issue the save, changes
    // nothing any more.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 10000));
    const QByteArray closed = readFile(path);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    main.reset();
    EXPECT_EQ(readFile(path), closed);
    EXPECT_EQ(readKey("General", "IsNormal"), QStringLiteral("0"));
}

// Where a widget is as it shows, for a menu that shows and closes again
// within one call.
struct ShowPlace : QObject {
    QPoint at{-1, -1};
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            at = static_cast<QWidget*>(watched)->geometry().topLeft();
        return false;
    }
};

class MainStepsGui : public CommandsFixture {
protected:
    void beforeLoad() override
    {
        // The rendered icons of the program folder.
        const QDir icons(QStringLiteral(CORVANE_BINARY_DIR "/bin/icons"));
        QDir().mkpath(dir.filePath(QStringLiteral("icons")));
        for (const QString& f : icons.entryList(QDir::Files))
            QFile::copy(icons.filePath(f), dir.filePath(QStringLiteral("icons/") + f));
    }
    void SetUp() override
    {
        CommandsFixture::SetUp();
        main->move(20, 20);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 10000));
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), 10000));
        ASSERT_TRUE(WaitFor([] { return mainGlobals().gActivePage > 0; }));
    }
    QLineEdit* edit() const { return main->cmbAdd()->lineEdit(); }
    static bool enabled(CmnToolbar* bar, int id) { return (bar->GetButtonState(id) & 4) != 0; }
    static QMdiSubWindow* frame(int slot) { return qobject_cast<QMdiSubWindow*>(page(slot)->FrameWindow()); }
};

TEST_F(MainStepsGui, WindowAndTabIconsFromTheProgramFolder)
{
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("icons/aico.ico"))));
    const QIcon icon = main->windowIcon();
    ASSERT_FALSE(icon.isNull());
    // The caption's small icon and the task switcher's large one.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(48, 48)));
    const int slot = open(QStringLiteral("about:blank#icon"));
    const auto& rec = mainGlobals().gPages[size_t(slot)];
    ASSERT_TRUE(rec && rec->TabBtn);
    EXPECT_TRUE(rec->TabBtn->ImageNormal());
}

// The toolbars follow the page count: the page buttons work only while a
// page is open.
TEST_F(MainStepsGui, PageButtonsFollowThePageCount)
{
    CmnToolbar* mainBar = main->TbrMain();
    CmnToolbar* small = main->TbrSmall();
    CmnToolbar* search = main->TbrSearch();
    ASSERT_TRUE(mainBar && small && search);
    MainGlobals& g = mainGlobals();
    const int open = g.gPageCount;
    ASSERT_GT(open, 0);
    for (const int count : {0, open}) {
        SCOPED_TRACE(count);
        g.gPageCount = count;
        main->RefreshPageButtons();
        const bool on = count > 0;
        EXPECT_EQ(enabled(mainBar, 104), on);
        EXPECT_EQ(enabled(mainBar, 105), on);
        for (const int id : {101, 102, 103, 104, 105, 108})
            EXPECT_EQ(enabled(small, id), on) << id;
        EXPECT_EQ(search->GetButtonState(3) == 4, on);
        EXPECT_EQ(search->GetButtonState(4) == 4, on);
        if (!on) {
            EXPECT_FALSE(enabled(mainBar, 102));
            EXPECT_FALSE(enabled(mainBar, 103));
            EXPECT_FALSE(small->IsButtonChecked(108));
            EXPECT_EQ(main->windowTitle(), QStringLiteral("澜钧浏览器"));
        }
    }
}

// A script's window.open with size features, from a button clicked with the
// X server's own mouse (xdotool). Beside a maximised page the pop-up is
// maximised like every page and its page fills its window; among normal
// windows it gets the size asked for, kept inside the area of the pages and
// never smaller than a usable window.
TEST_F(MainStepsGui, ScriptPopupIsMaximisedBesideAMaximisedPageElseGetsItsSize)
{
    if (QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}) != 0)
        GTEST_SKIP() << "needs xdotool";
    HttpTestServer server;
    ASSERT_TRUE(server.start());
    struct Case {
        const char* features;
        bool maximised; // the opener's window
        bool ownSize;
        QSize client; // the page's size asked for (when it is kept)
    };
    const Case cases[] = {
        {"width=400,height=300", true, true, {}},
        {"width=400,height=300", false, true, {400, 300}},
        {"width=100000,height=100000", false, true, {}},
        {"width=0,height=0", false, false, {}},
    };
    // The pop-up's page is green to its edges.
    server.setPage("/child", "<html><body style='margin:0;background:#00c000'>child</body></html>");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.features) + (c.maximised ? " maximised" : " normal"));
        const QByteArray path = "/opener" + QByteArray::number(++n);
        // The button opens one window however often it is clicked: a click
        // repeated below while the first one's window is still on its way
        // would otherwise open a second.
        server.setPage(path, "<html><body style='margin:0'><button style='position:absolute;left:0;top:0;"
                             "width:600px;height:400px' onclick=\"if(!window.asked){window.asked=1;"
                             "window.open('/child', '', '"
                                 + QByteArray(c.features) + "')}\">open</button></body></html>");
        const int opener = openLoadedFrom(server, path);
        frmBrowser* f = page(opener);
        ASSERT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == opener; }));
        ASSERT_TRUE(frame(opener)->isMaximized());
        if (!c.maximised) {
            frame(opener)->showNormal();
            frame(opener)->setGeometry(0, 0, 700, 420);
        }
        const int before = mainGlobals().gPageCount;
        bool opened = false;
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), 10000));
        ASSERT_TRUE(WaitFor([&] { return f->webMe()->InputWidget() && f->webMe()->InputWidget()->isVisible(); }));
        for (int i = 0; i < 20 && !opened; ++i) {
            const QPoint at = f->webMe()->InputWidget()->mapToGlobal(QPoint(100, 100));
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()),
                                                          QString::number(at.y()), QStringLiteral("click"),
                                                          QStringLiteral("1")});
            // A click before the page takes input is lost and tried again;
            // one that only takes long on a busy machine must not be, or it
            // opens a second popup.
            opened = WaitFor([&] { return mainGlobals().gPageCount > before; }, 5000);
        }
        ASSERT_TRUE(opened) << frame(opener)->isMaximized() << ' ' << frame(opener)->width() << 'x'
                            << frame(opener)->height() << ' ' << f->BlockedUrls().join(u' ').toStdString() << ' '
                            << f->webMe()->InputWidget()->isVisible() << ' ' << QApplication::activeWindow();
        ASSERT_TRUE(WaitFor([&] { return mainGlobals().gActivePage != opener && mainGlobals().gActivePage > 0; }));
        const int popup = mainGlobals().gActivePage;
        QMdiSubWindow* sub = frame(popup);
        ASSERT_TRUE(sub);
        auto* area = static_cast<QMdiArea*>(main->hMDIClient());
        const QSize room = area->viewport()->size();
        EXPECT_EQ(page(popup)->HaveSetRect(), c.ownSize);
        EXPECT_LE(sub->width(), room.width());
        EXPECT_LE(sub->height(), room.height());
        EXPECT_GE(sub->width(), kMinPageWindow.width());
        EXPECT_GE(sub->height(), kMinPageWindow.height());
        // The page fills its window.
        EXPECT_TRUE(page(popup)->webMe()->geometry().contains(page(popup)->rect()))
            << page(popup)->webMe()->width() << 'x' << page(popup)->webMe()->height() << " in "
            << page(popup)->width() << 'x' << page(popup)->height();
        if (c.maximised) {
            EXPECT_TRUE(sub->isMaximized());
            EXPECT_EQ(sub->size(), room);
            // Drawn to the area's far corner: green there, on the screen.
            const QPoint corner = area->viewport()->mapToGlobal(QPoint(room.width() - 8, room.height() - 8));
            const bool green = WaitFor(
                [&] {
                    const QImage shot =
                        QGuiApplication::primaryScreen()->grabWindow(0, corner.x(), corner.y(), 1, 1).toImage();
                    return shot.pixelColor(0, 0) == QColor(0, 0xc0, 0);
                },
                20000);
            EXPECT_TRUE(green);
        } else if (c.ownSize) {
            EXPECT_FALSE(sub->isMaximized());
            if (c.client.isValid()) {
                EXPECT_EQ(sub->size(), QSize(page(popup)->GetSetWinWidth(), page(popup)->GetSetWinHeight()));
                EXPECT_GE(sub->width(), c.client.width());
                EXPECT_LE(sub->width(), c.client.width() + 40);
                EXPECT_GE(sub->height(), c.client.height());
                EXPECT_LE(sub->height(), c.client.height() + 40);
            } else {
                // The engine may cap the size itself first; what arrives is
                // never more than the area (checked above), in either direction
                // at least the area or what was asked.
                EXPECT_TRUE(sub->width() == room.width() || sub->width() == page(popup)->GetSetWinWidth());
                EXPECT_TRUE(sub->height() == room.height() || sub->height() == page(popup)->GetSetWinHeight());
            }
        } else {
            // No size of its own: the opener's.
            EXPECT_FALSE(sub->isMaximized());
            EXPECT_EQ(sub->size(), QSize(700, 420));
        }
        main->UnloadBrowser(popup);
        main->UnloadBrowser(opener);
        ASSERT_TRUE(WaitFor([&] { return mainGlobals().gPageCount == before - 1; }))
            << mainGlobals().gPageCount << " pages, " << before << " before the popup";
        // The page left in front is maximised again for the next case.
        if (frmBrowser* left = page(mainGlobals().gActivePage))
            qobject_cast<QMdiSubWindow*>(left->FrameWindow())->showMaximized();
    }
}

// Ctrl and Alt held in the box drop the go menu under the box's left edge;
// its 转到 sends the box text to the current page.
TEST_F(MainStepsGui, CtrlAltDropsTheGoMenuUnderTheBox)
{
    const int slot = open(QStringLiteral("about:blank#start"));
    ASSERT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == slot && pageUrl(slot) == QStringLiteral("about:blank#start"); }));
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), 10000));
    edit()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return edit()->hasFocus(); }));
    edit()->selectAll();
    QTest::keyClicks(edit(), QStringLiteral("about:blank#went"));
    const HMENU go = main->TurnToMenu()->hwnd();
    // Each Ctrl+Alt drops the menu once.
    int drops = 0;
    QObject::connect(MenuWidget(go), &QMenu::aboutToShow, main.get(), [&drops] { ++drops; });
    // Where the menu is as it shows (it is placed before it shows).
    ShowPlace shown;
    MenuWidget(go)->installEventFilter(&shown);
    clickWhenShown(go, -1, 101);
    // Should the choice not reach the menu, the menu closes (and the test
    // fails below) instead of waiting for ever.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [go] { MenuWidget(go)->close(); });
    watchdog.start(20000);
    QTest::keyPress(edit(), Qt::Key_Control);
    QTest::keyPress(edit(), Qt::Key_Alt, Qt::ControlModifier);
    QTest::keyRelease(edit(), Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyRelease(edit(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(drops, 1);
    MenuWidget(go)->removeEventFilter(&shown);
    EXPECT_EQ(shown.at, main->cmbAdd()->mapToGlobal(QPoint(0, main->cmbAdd()->height())));
    EXPECT_TRUE(WaitFor([&] { return pageUrl(slot) == QStringLiteral("about:blank#went"); })) << pageUrl(slot).toStdString();

    // Enter right after Ctrl+Alt takes the highlighted 转到: the text as typed.
    edit()->selectAll();
    QTest::keyClicks(edit(), QStringLiteral("about:blank#typed"));
    QTimer::singleShot(0, [go] {
        QMenu* m = MenuWidget(go);
        if (WaitFor([&] { return m->isVisible() && m->activeAction() && m->activeAction() == m->defaultAction(); },
                            10000))
            QTest::keyClick(m, Qt::Key_Return);
    });
    watchdog.start(20000);
    QTest::keyPress(edit(), Qt::Key_Alt);
    QTest::keyPress(edit(), Qt::Key_Control, Qt::AltModifier);
    QTest::keyRelease(edit(), Qt::Key_Control, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyRelease(edit(), Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(drops, 2);
    EXPECT_TRUE(WaitFor([&] { return pageUrl(slot) == QStringLiteral("about:blank#typed"); })) << pageUrl(slot).toStdString();
    // Chosen in the menu, 转到 enters the typed history.
    EXPECT_TRUE(mainGlobals().gAddressHistory.contains(QStringLiteral("about:blank#typed")));

    // Enter while Ctrl and Alt are still held is Ctrl+Alt+Enter: the text
    // as typed, never entered in the typed history; with Shift as well,
    // nothing happens.
    const struct {
        const char* text;
        Qt::KeyboardModifiers held;
        const char* shown;
    } held[] = {
        {"about:blank#ctrl-alt", Qt::ControlModifier | Qt::AltModifier, "about:blank#ctrl-alt"},
        {"about:blank#with-shift", Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, "about:blank#ctrl-alt"},
    };
    for (const auto& c : held) {
        SCOPED_TRACE(c.text);
        edit()->selectAll();
        QTest::keyClicks(edit(), QString::fromLatin1(c.text));
        bool entered = false;
        QTimer::singleShot(0, [go, &c, &entered] {
            QMenu* m = MenuWidget(go);
            if (WaitFor([&] { return m->isVisible() && m->activeAction() == m->defaultAction(); }, 10000)) {
                QTest::keyClick(m, Qt::Key_Return, c.held);
                entered = true;
            }
        });
        watchdog.start(20000);
        QTest::keyPress(edit(), Qt::Key_Control);
        QTest::keyPress(edit(), Qt::Key_Alt, Qt::ControlModifier);
        QTest::keyRelease(edit(), Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyRelease(edit(), Qt::Key_Control, Qt::ControlModifier);
        ASSERT_TRUE(entered);
        EXPECT_EQ(drops, 3 + int(&c - held));
        EXPECT_FALSE(MenuWidget(go)->isVisible());
        EXPECT_TRUE(WaitFor([&] { return pageUrl(slot) == QString::fromLatin1(c.shown); })) << pageUrl(slot).toStdString();
        EXPECT_FALSE(mainGlobals().gAddressHistory.contains(QString::fromLatin1(c.text)));
    }
}

// Text dropped on the box replaces its text and opens nothing; a drop that
// holds no text is not taken.
TEST_F(MainStepsGui, DroppedTextReplacesTheBoxText)
{
    const int slot = open(QStringLiteral("about:blank#here"));
    ASSERT_TRUE(WaitFor([&] { return pageUrl(slot) == QStringLiteral("about:blank#here"); }));
    const int pages = mainGlobals().gPageCount;
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        QString expected;
    };
    const Case cases[] = {
        {"text", [](QMimeData& d) { d.setText(QStringLiteral("http://127.0.0.1:9/掉落")); },
         QStringLiteral("http://127.0.0.1:9/掉落")},
        {"no text", [](QMimeData& d) { d.setData(QStringLiteral("application/x-other"), "x"); },
         QStringLiteral("http://127.0.0.1:9/掉落")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        c.fill(data);
        const QPoint at = edit()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit(), &drop);
        EXPECT_EQ(main->cmbAdd()->currentText(), c.expected);
    }
    ASSERT_TRUE(WaitForPostedEvents());
    EXPECT_EQ(mainGlobals().gPageCount, pages);
    EXPECT_EQ(pageUrl(slot), QStringLiteral("about:blank#here"));
}

// The focus coming to the box (or the search box) leaves the menu bar
// without a hot button and tells the page the keyboard has left it.
TEST_F(MainStepsGui, FocusInTheBoxesClearsTheMenuBarsHotButton)
{
    CmnToolbar* bar = main->TbrMainMenu();
    ASSERT_TRUE(bar);
    for (QComboBox* box : {main->cmbAdd(), static_cast<QComboBox*>(main->findChild<QComboBox*>(QStringLiteral("cmbSearch")))}) {
        ASSERT_TRUE(box);
        SCOPED_TRACE(box->objectName().toStdString());
        page(mainGlobals().gActivePage)->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(WaitFor([&] { return !box->lineEdit()->hasFocus(); }));
        bar->SetHotItem(1);
        ASSERT_EQ(bar->GetHotItem(), 1);
        box->lineEdit()->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(WaitFor([&] { return box->lineEdit()->hasFocus(); }));
        EXPECT_EQ(bar->GetHotItem(), -1);
        EXPECT_EQ(mainGlobals().gFocusState, box == main->cmbAdd() ? 1 : 2);
    }
}

// Typing a path drops the folder's entries under the box; Tab moves through
// them and puts the entry into the box.
TEST_F(MainStepsGui, TypedPathDropsSuggestionsUnderTheBox)
{
    edit()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return edit()->hasFocus(); }));
    edit()->selectAll();
    const QString typed = dir.path() + QStringLiteral("/ic");
    QTest::keyClicks(edit(), typed);
    QAbstractItemView* list = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        list = qobject_cast<QAbstractItemView*>(QApplication::activePopupWidget());
        return list && list->isVisible() && list->model()->rowCount() > 0;
    }));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), dir.path() + QStringLiteral("/icons/"));
    EXPECT_GE(list->mapToGlobal(QPoint(0, 0)).y(), edit()->mapToGlobal(QPoint(0, edit()->height())).y() - 2);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(edit()->text(), dir.path() + QStringLiteral("/icons/"));
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !list->isVisible(); }));
}

} // namespace
