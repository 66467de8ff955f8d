// The main menu in a real window: its File menu and the mail site menu are
// shown with owner-drawn items (icons, a check, a separator, a site icon),
// photographed from the screen and used with the keyboard.
#include "support/Wait.h"
#include "MenuFixture.h"
#include "ScaledScreen.h"
#include "uikit/ClsSMenu.h"
#include "uikit/cImageList.h"
#include "uikit/cPopMenu.h"
#include "uikit/cSmpMenu.h"
#include "uikit/mMainMenu.h"
#include "uikit/mMenuResource.h"
#include "platform/menuTheme.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

QString screenshotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens"));
    return QStringLiteral(CORVANE_BINARY_DIR "/tests/screens/") + name;
}

// Runs `steps` with the menu's popup once it is on the screen.
void whenShown(HMENU menu, std::function<void(QMenu*)> steps)
{
    QTimer::singleShot(0, [menu, steps] {
        QMenu* popup = MenuWidget(menu);
        bool up = WaitFor([&] { return popup->isVisible() && QApplication::activePopupWidget() == popup; },
                                  10000) &&
                  QTest::qWaitForWindowExposed(popup, 10000);
        if (!up) {
            ADD_FAILURE() << "the menu did not show";
            popup->close();
            return;
        }
        steps(popup);
    });
}

QImage grabScreen(QWidget* w)
{
    QScreen* screen = w->screen();
    return screen->grabWindow(0, w->x(), w->y(), w->width(), w->height()).toImage().convertToFormat(QImage::Format_RGB32);
}

// How many opaque pixels of the image-list image differ from the screenshot
// at (x, y).
int iconMismatches(const QImage& shot, QPoint at, const QImage& icon)
{
    int bad = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qAlpha(icon.pixel(x, y)) == 255 && shot.pixel(at + QPoint(x, y)) != (icon.pixel(x, y) | 0xFF000000))
                ++bad;
    return bad;
}

class MainMenuGui : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        uxmenu::SetThemeActive(true);
        owner.setWindowTitle(QStringLiteral("澜钧浏览器"));
        owner.resize(640, 480);
        owner.move(40, 40);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, 10000));
        uikitGlobals().gODMenus->IniImageList(LoadMenuIconStrip(108), 16, 16, QStringLiteral("def"));
        BuildMainMenu();
    }
    QImage cell(int i)
    {
        return ImageList_GetImage(uikitGlobals().gODMenus->GetImgLstObj(QStringLiteral("def"))->hwnd(), i);
    }
    MenuOwnerWindow owner;
};

} // namespace

TEST_F(MainMenuGui, FileMenuShowsOwnerDrawnItemsAndTakesAKeyboardChoice)
{
    UikitGlobals& g = uikitGlobals();
    const HMENU file = GetSubMenu(g.gMainMenu, 0);
    // Icons as the main window gives them: pages, a folder for "open", the
    // favourites star; the separator and the work-offline check.
    const int icons[] = {6, 6, 6, -1, 5, 2, 2, -1, -1};
    for (int pos = 0; pos < 9; ++pos)
        ASSERT_TRUE(g.gODMenus->RstMenu(file, pos, QString(), icons[pos], -1, -1, 1, QStringLiteral("main"),
                                        QStringLiteral("def"), QString()));
    ASSERT_TRUE(g.gODMenus->RstMenu(file, 20, QString(), -1, -1, -1, 1, QStringLiteral("main"),
                                    QStringLiteral("def"), QString()));
    g.gWorkOfflineItem->CheckItem(true);
    EnableMenuItem(file, 7, MF_BYCOMMAND | MF_GRAYED);

    int chosenMismatch = -1, starMismatch = -1;
    QRect firstRect, sepRect;
    QString shotFile = screenshotPath(QStringLiteral("main_menu_file.png"));
    whenShown(file, [&](QMenu* popup) {
        QTest::keyClick(popup, Qt::Key_Down); // highlights the first item
        EXPECT_TRUE(WaitFor([&] { return popup->activeAction() == popup->actions().at(0); }, 5000));
        firstRect = popup->actionGeometry(popup->actions().at(0));
        sepRect = popup->actionGeometry(popup->actions().at(3));
        const QRect starRect = popup->actionGeometry(popup->actions().at(5));
        // The screen shows the highlighted item once its paint got there.
        QImage shot;
        EXPECT_TRUE(WaitFor(
            [&] {
                shot = grabScreen(popup);
                chosenMismatch = iconMismatches(shot, firstRect.topLeft() + QPoint(5, 4), cell(6));
                starMismatch = iconMismatches(shot, starRect.topLeft() + QPoint(5, 4), cell(2));
                return chosenMismatch == 0 && starMismatch == 0;
            },
            5000));
        shot.save(shotFile);
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
    });
    const int chosen = TrackPopupMenu(file, TPM_RETURNCMD, owner.x() + 20, owner.y() + 20, &owner);
    EXPECT_EQ(chosen, 2) << "Down, Down, Enter picks 新建当前页(&N)";
    EXPECT_EQ(chosenMismatch, 0) << "page icon of the highlighted first item";
    EXPECT_EQ(starMismatch, 0) << "star icon of 另存为(&S)";
    auto t = uxmenu::OpenThemeData(QStringLiteral("Menu"));
    QSize sepSize;
    uxmenu::GetThemePartSize(t, uxmenu::MENU_POPUPSEPARATOR, 1, &sepSize);
    uxmenu::CloseThemeData(t);
    EXPECT_EQ(sepRect.height(), sepSize.height());
    EXPECT_GE(firstRect.height(), 21);
    EXPECT_TRUE(QFile::exists(shotFile));
    EXPECT_FALSE(owner.initialised.empty());

    // A mnemonic picks an item at once, and without TPM_RETURNCMD the owner
    // gets the command with the menu it came from.
    whenShown(file, [](QMenu* popup) { QTest::keyClick(popup, Qt::Key_X); });
    EXPECT_NE(TrackPopupMenu(file, 0, owner.x() + 20, owner.y() + 20, &owner), 0);
    ASSERT_TRUE(WaitFor([&] { return owner.commands.size() == 1; }, 5000));
    EXPECT_EQ(owner.commands[0].wParam, 13u);
    EXPECT_EQ(owner.commands[0].menu, file);
}

TEST_F(MainMenuGui, MailSiteMenuShowsTheCachedSiteIcon)
{
    QDir(dir.path()).mkpath(QStringLiteral("Favicon"));
    QImage ico(16, 16, QImage::Format_ARGB32);
    ico.fill(QColor(0xD0, 0x30, 0x30));
    for (int i = 3; i < 13; ++i)
        ico.setPixel(i, 8, qRgb(255, 255, 255));
    ASSERT_TRUE(ico.save(dir.filePath(QStringLiteral("Favicon/mail.163.com.ico")), "ICO"));

    cPopMenu& mails = *uikitGlobals().gSiteMailsMenu;
    int siteMismatch = -1, pageMismatch = -1;
    whenShown(mails.hwnd(), [&](QMenu* popup) {
        const QRect r163 = popup->actionGeometry(popup->actions().at(4));
        const QRect rOwn = popup->actionGeometry(popup->actions().at(0));
        // The screen shows both icons once the menu's paint got there.
        QImage shot;
        EXPECT_TRUE(WaitFor(
            [&] {
                shot = grabScreen(popup);
                siteMismatch = iconMismatches(shot, r163.topLeft() + QPoint(4, 3), ico);
                pageMismatch = iconMismatches(shot, rOwn.topLeft() + QPoint(5, 4), cell(6));
                return siteMismatch == 0 && pageMismatch == 0;
            },
            5000));
        shot.save(screenshotPath(QStringLiteral("site_menu_mails.png")));
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    EXPECT_EQ(mails.Popup2(&owner, false, owner.x() + 30, owner.y() + 30, TPM_RETURNCMD), 0);
    EXPECT_EQ(siteMismatch, 0) << "the cached icon of mail.163.com";
    EXPECT_EQ(pageMismatch, 0) << "no cached icon: the page image";
}

// On a screen with two device pixels to the logical one (QT_SCALE_FACTOR=2)
// the owner-drawn items are drawn with the screen's pixels: the same item
// where it stands one-to-one, its text and edges finer than a logical pixel.
TEST_F(MainMenuGui, OwnerDrawnItemsAreSharpOnAScaledScreen)
{
    UikitGlobals& g = uikitGlobals();
    const HMENU file = GetSubMenu(g.gMainMenu, 0);
    for (int pos = 0; pos < 3; ++pos)
        ASSERT_TRUE(g.gODMenus->RstMenu(file, pos, QString(), 6, -1, -1, 1, QStringLiteral("main"),
                                        QStringLiteral("def"), QString()));
    QPixmap picture;
    QRect item;
    whenShown(file, [&](QMenu* popup) {
        item = popup->actionGeometry(popup->actions().at(1));
        picture = popup->grab(item);
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    TrackPopupMenu(file, TPM_RETURNCMD, owner.x() + 20, owner.y() + 20, &owner);
    ASSERT_FALSE(picture.isNull());
    if (SavedForScaledRun(picture, item.size()))
        return;
    ASSERT_EQ(owner.devicePixelRatioF(), 1.0);
    const ScaledComparison c = CompareScaled(picture.toImage(), RenderScaled());
    EXPECT_GT(c.compared, item.width() * item.height() * 9 / 10);
    EXPECT_GT(c.sharpBlocks, 150);
    EXPECT_LT(c.meanDifference, 12.0);
}
