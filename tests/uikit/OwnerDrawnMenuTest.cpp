// Owner-drawn menu items (ClsSMenu) and their manager (cODMenus): taking
// items over, measuring, what each item paints, and the registry's upkeep.
#include "MenuFixture.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "support/MainFormStub.h"
#include "platform/AppError.h"
#include "platform/menuTheme.h"
#include "uikit/CCSMenu.h"
#include "uikit/ClsSMenu.h"
#include "uikit/cImageList.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QPainter>

namespace {

// A strip of solid cells: cell i is colour i of the table, so a pixel tells
// which image was drawn.
const QRgb kCells[] = {0xFF102030, 0xFF20A040, 0xFF3050C0, 0xFFC03040, 0xFF807000, 0xFF008080, 0xFF604080};

// The top-left pixel of a cell is magenta, the rest is one solid colour. That gives the mask
// something to remove while any other pixel still identifies the cell.
QImage solidStrip()
{
    QImage strip(16 * 7, 16, QImage::Format_RGB32);
    for (int i = 0; i < 7; ++i)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                strip.setPixel(i * 16 + x, y, (x == 0 && y == 0) ? 0xFFFF00FF : kCells[i]);
    return strip;
}

// Compares exact colours, so the image must have been drawn unscaled and unblended. Returns -1
// when the pixel matches no cell, for instance background or a site icon.
int cellAt(const QImage& img, QPoint p)
{
    for (int i = 0; i < 7; ++i)
        if (img.pixel(p) == kCells[i])
            return i;
    return -1;
}

// Gives the tests a popup menu with five plain items and a "def" image list. Positions and ids
// differ: position 0 is id 1, position 1 the separator with id 0, position 2 id 3, position 3 id 4
// and position 4 id 5. Nothing is owner-drawn until a test calls RstMenu.
class OwnerDrawn : public MenuFixture {
protected:
    void SetUp() override
    {
        // The base class creates the menu manager that `od()` returns, so it has to run before the
        // image list is added.
        MenuFixture::SetUp();
        // The theme switch is global and several tests turn it off. It is set here and again in
        // TearDown, so that no test depends on the one before it.
        uxmenu::SetThemeActive(true);
        od().IniImageList(solidStrip(), 16, 16, QStringLiteral("def"));
        menu = CreatePopupMenu();
        AppendMenuW(menu, 0, 1, QStringLiteral("新建空白页(&B)\tCtrl+B"));
        AppendMenuW(menu, MF_SEPARATOR, 0, QString());
        AppendMenuW(menu, MF_CHECKED, 3, QStringLiteral("选中"));
        AppendMenuW(menu, MF_GRAYED, 4, QStringLiteral("灰色"));
        AppendMenuW(menu, 0, 5, QStringLiteral("站点"));
    }
    void TearDown() override
    {
        // The menu goes first, while the manager still exists; the base class then resets the
        // globals that own the manager.
        DestroyMenu(menu);
        uxmenu::SetThemeActive(true);
        MenuFixture::TearDown();
    }
    cODMenus& od() { return *uikitGlobals().gODMenus; }

    // Paints the registered item (menu, id) into a 200 x 24 image.
    QImage paint(HMENU m, UINT id, UINT state)
    {
        // The image starts out black, a colour missing from the cell table, so an item that paints
        // nothing cannot be mistaken for an icon.
        QImage img(200, 24, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        DRAWITEMSTRUCT dis;
        dis.itemID = id;
        dis.itemState = state;
        dis.hwndItem = m;
        // The item data carries the menu handle, just as RstMenu stores it in the menu item; with
        // the item id it identifies the registered object.
        dis.itemData = m;
        dis.hDC = &p;
        dis.rcItem = QRect(0, 0, 200, 24);
        od().On_WM_DRAWITEM(&dis);
        // The painter must end before the image is returned and read.
        p.end();
        return img;
    }
    // The request goes directly to the manager, as a WM_MEASUREITEM would arrive. An unregistered
    // item leaves the struct at its defaults, so a width of 0 means there was no answer.
    MEASUREITEMSTRUCT measure(HMENU m, UINT id)
    {
        MEASUREITEMSTRUCT mis;
        mis.itemID = id;
        mis.itemData = m;
        od().On_WM_MEASUREITEM(&mis);
        return mis;
    }
    HMENU menu = 0;
};

// A main window that only loads site icons, and finds none.
class IconOnlyMainForm : public MainFormStub {
public:
    QStringList asked;
    // Records the path and returns a null pixmap, which stands for a failed load and makes the
    // item fall back to its image-list icon.
    QPixmap GetTrueIco(const QString& path) override
    {
        asked << path;
        return QPixmap();
    }
    void PopPageRuleMenu(int, int) override {}
};

// Where the image-list icon lands: the icon box moved by one pixel.
QPoint iconPixel(bool themed) { return themed ? QPoint(2 + 2 + 1 + 8, 3 + 1 + 8) : QPoint(1 + 8, 1 + 8); }

} // namespace

TEST_F(OwnerDrawn, TakingOverByPositionRecordsTheItemAndKeepsWorkingAfterInserts)
{
    // The 1 after the three image indexes says that the number 2 is a position; with 0 there it is
    // a command id. The text is left empty, so the item keeps the caption it already has, and the
    // selected and disabled indexes are -1.
    auto item = od().RstMenu(menu, 2, QString(), 2, -1, -1, 1, QStringLiteral("t"), QStringLiteral("def"), QString());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->m_MenuItemID, 3u);
    EXPECT_EQ(item->Text(), QStringLiteral("选中"));
    EXPECT_TRUE(item->Check());
    EXPECT_TRUE(item->Enabled());
    EXPECT_EQ(item->m_IcoSelIndex, 2);
    // A disabled index of -1 is replaced at registration by the normal one, here 2.
    EXPECT_EQ(item->m_IcoDisableIndex, 2);
    MENUITEMINFO mii;
    mii.fMask = MIIM_FTYPE | MIIM_DATA;
    GetMenuItemInfoW(menu, 3, false, &mii);
    EXPECT_TRUE(mii.fType & MFT_OWNERDRAW);
    EXPECT_EQ(mii.dwItemData, quintptr(menu));

    // Two inserts at the front move the item from position 2 to 4. The setters below must still
    // reach it, which works only if the object addresses the menu by id and not by the position it
    // was registered with.
    InsertMenuW(menu, 0, MF_BYPOSITION, 50, QStringLiteral("前面"));
    InsertMenuW(menu, 0, MF_BYPOSITION, 51, QStringLiteral("更前"));
    item->setCheck(false);
    EXPECT_FALSE(GetMenuState(menu, 3, MF_BYCOMMAND) & MF_CHECKED);
    item->setEnabled(false);
    EXPECT_EQ(GetMenuState(menu, 3, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    item->setRadio(true);
    EXPECT_TRUE(GetMenuState(menu, 3, MF_BYCOMMAND) & MFT_RADIOCHECK);
    EXPECT_EQ(od().FindItem(menu, 3), item);

    // Position 40 and id 777 do not exist. Both calls return an empty pointer and leave nothing
    // behind, so the collection still holds just the one item.
    EXPECT_FALSE(od().RstMenu(menu, 40, QString(), 0, -1, -1, 1, QString(), QStringLiteral("def"), QString()));
    EXPECT_FALSE(od().RstMenu(menu, 777, QString(), 0, -1, -1, 0, QString(), QStringLiteral("def"), QString()));
    EXPECT_EQ(od().Collection(menu)->count(), 1);
}

TEST_F(OwnerDrawn, MeasureFollowsThemeOrClassicMetrics)
{
    // Position 0 is id 1 and position 1 is the separator, whose id is 0; the measure calls below
    // use those ids.
    od().RstMenu(menu, 0, QString(), 6, -1, -1, 1, QString(), QStringLiteral("def"), QString());
    od().RstMenu(menu, 1, QString(), -1, -1, -1, 1, QString(), QStringLiteral("def"), QString());
    const int textWidth = uxmenu::MenuTextWidth(QStringLiteral("新建空白页(&B)\tCtrl+B"));
    // The shortcut after the tab adds to the width. A doubled ampersand stands for one visible
    // character, so it must measure the same as a single one.
    EXPECT_GT(textWidth, uxmenu::MenuTextWidth(QStringLiteral("新建空白页(&B)")));
    EXPECT_EQ(uxmenu::MenuTextWidth(QStringLiteral("&&")), uxmenu::MenuTextWidth(QStringLiteral("&")));

    auto t = uxmenu::OpenThemeData(QStringLiteral("Menu"));
    QSize item, sep;
    uxmenu::GetThemePartSize(t, uxmenu::MENU_POPUPITEM, 1, &item);
    uxmenu::GetThemePartSize(t, uxmenu::MENU_POPUPSEPARATOR, 1, &sep);
    uxmenu::CloseThemeData(t);
    // With a theme the width is the text plus 19 pixels for the icon side. The height comes from
    // the theme part but does not drop below 21, so a 16-pixel icon with its frame fits.
    MEASUREITEMSTRUCT a = measure(menu, 1);
    EXPECT_EQ(int(a.itemWidth), textWidth + 19);
    EXPECT_EQ(int(a.itemHeight), qMax(21, item.height()));
    EXPECT_EQ(int(measure(menu, 0).itemHeight), sep.height());

    // Switching the theme off between two measurements must change the next answer at once. The
    // width rule stays, while the height follows the menu line height and a separator becomes 4
    // pixels high.
    uxmenu::SetThemeActive(false);
    MEASUREITEMSTRUCT b = measure(menu, 1);
    EXPECT_EQ(int(b.itemWidth), textWidth + 19);
    EXPECT_EQ(int(b.itemHeight), MenuLineHeight());
    EXPECT_EQ(measure(menu, 0).itemHeight, 4u);

    // Not registered: left unanswered.
    MEASUREITEMSTRUCT none;
    // Id 4 is in the menu but was not handed to the manager. The false result tells the caller
    // that the request is still open.
    none.itemID = 4;
    none.itemData = menu;
    EXPECT_FALSE(od().On_WM_MEASUREITEM(&none));
    EXPECT_EQ(none.itemWidth, 0u);
}

// Sizes are kept per text: another menu font (or another text) is measured
// anew, never answered with a size kept from before.
TEST_F(OwnerDrawn, MeasureFollowsTheMenuFontAndTheText)
{
    od().RstMenu(menu, 0, QString(), 6, -1, -1, 1, QString(), QStringLiteral("def"), QString());
    // A second menu with the same caption under the same id, plus a longer caption, shows that
    // equal texts get equal sizes whichever menu asks, and that a different text gets its own.
    const HMENU other = CreatePopupMenu();
    AppendMenuW(other, 0, 1, QStringLiteral("新建空白页(&B)\tCtrl+B"));
    AppendMenuW(other, 0, 2, QStringLiteral("另一个更长一些的标题"));
    od().RstMenu(other, 0, QString(), 6, -1, -1, 1, QString(), QStringLiteral("def"), QString());
    od().RstMenu(other, 1, QString(), 6, -1, -1, 1, QString(), QStringLiteral("def"), QString());
    const auto expected = [](const QString& text) {
        return int(uxmenu::MenuTextWidth(text)) + 19;
    };
    const QString text = QStringLiteral("新建空白页(&B)\tCtrl+B");
    const QString longer = QStringLiteral("另一个更长一些的标题");
    EXPECT_EQ(int(measure(menu, 1).itemWidth), expected(text));
    EXPECT_EQ(int(measure(other, 1).itemWidth), expected(text));
    EXPECT_EQ(int(measure(other, 2).itemWidth), expected(longer));

    // Keeps the sizes at the normal font; the menus are measured again after the font changes and
    // once more after it is put back.
    const MEASUREITEMSTRUCT small = measure(menu, 1);

    const QFont before = MenuFont();
    QFont larger = before;
    larger.setPixelSize(QFontInfo(before).pixelSize() * 2);
    // Sets the font for QMenu widgets only, which is where the menu code takes its font from. It
    // is application-wide state, so it must be restored before the test ends.
    QApplication::setFont(larger, "QMenu");
    // This caption was measured before at the small size, so a stored size that ignored the font
    // would show up here.
    const MEASUREITEMSTRUCT big = measure(other, 1);
    EXPECT_EQ(int(big.itemWidth), expected(text));
    EXPECT_GT(big.itemWidth, small.itemWidth);
    EXPECT_GT(big.itemHeight, small.itemHeight);
    EXPECT_EQ(int(measure(other, 2).itemWidth), expected(longer));
    QApplication::setFont(before, "QMenu");
    // Going back to the first font must give the first sizes again, not those of the doubled one.
    EXPECT_EQ(measure(menu, 1).itemWidth, small.itemWidth);
    EXPECT_EQ(measure(menu, 1).itemHeight, small.itemHeight);
    DestroyMenu(other);
}

TEST_F(OwnerDrawn, EachStateDrawsItsImageInBothLooks)
{
    // Image indexes 0, 1 and 2 are for the normal, selected and disabled state. The second item
    // has just a normal image, 3, and must show it in every state.
    od().RstMenu(menu, 0, QString(), 0, 1, 2, 1, QString(), QStringLiteral("def"), QString());
    od().RstMenu(menu, 4, QString(), 3, -1, -1, 1, QString(), QStringLiteral("def"), QString());
    struct Case {
        UINT id;
        UINT state;
        int cell;
    } cases[] = {
        {1, 0, 0},
        {1, ODS_SELECTED, 1},
        {1, ODS_GRAYED, 2},
        {1, ODS_GRAYED | ODS_SELECTED, 2},
        {5, 0, 3}, // negative selected and disabled indexes: the normal image
        {5, ODS_SELECTED, 3},
        {5, ODS_DISABLED, 3},
    };
    // The same table is run in both looks because they use separate drawing code and place the
    // icon differently. Grey wins over selected: id 1 with both flags shows cell 2, not 1.
    for (bool themed : {true, false}) {
        uxmenu::SetThemeActive(themed);
        for (const Case& c : cases)
            EXPECT_EQ(cellAt(paint(menu, c.id, c.state), iconPixel(themed)), c.cell)
                << "themed " << themed << " id " << c.id << " state " << c.state;
    }
    // Drawing also feeds the state back into the object: the flags of the last draw request become
    // its selected, checked and enabled values. The second paint therefore has to clear the
    // selection and the enabled state set by the first.
    auto item = od().FindItem(menu, 1);
    paint(menu, 1, ODS_SELECTED | ODS_CHECKED);
    EXPECT_TRUE(item->MenuSelect());
    EXPECT_TRUE(item->Check());
    paint(menu, 1, ODS_GRAYED);
    EXPECT_FALSE(item->MenuSelect());
    EXPECT_FALSE(item->Enabled());
}

TEST_F(OwnerDrawn, SiteIconFromTheCacheUnlessMissingOrASubmenu)
{
    // Cached site icons are files named after the site with .ico added, in the Favicon folder
    // below the program folder.
    QDir(dir.path()).mkpath(QStringLiteral("Favicon"));
    QImage ico(16, 16, QImage::Format_ARGB32);
    ico.fill(QColor(0x11, 0xEE, 0x22));
    ASSERT_TRUE(ico.save(dir.filePath(QStringLiteral("Favicon/www.example.com.ico")), "ICO"));
    HMENU sub = CreatePopupMenu();
    AppendMenuW(menu, MF_POPUP, sub, QStringLiteral("子"));
    // Three cases share fallback image 6: position 4 has a cached icon, position 3 names a site
    // without a file, and position 5 is a submenu whose site does have one. Only the first may
    // show the green icon.
    od().RstMenu(menu, 4, QString(), 6, -1, -1, 1, QString(), QStringLiteral("def"), QStringLiteral("www.example.com"));
    od().RstMenu(menu, 3, QString(), 6, -1, -1, 1, QString(), QStringLiteral("def"), QStringLiteral("missing.example"));
    od().RstMenu(menu, 5, QString(), 6, -1, -1, 1, QString(), QStringLiteral("def"), QStringLiteral("www.example.com"));
    for (bool themed : {true, false}) {
        uxmenu::SetThemeActive(themed);
        EXPECT_EQ(paint(menu, 5, 0).pixel(iconPixel(themed)), qRgb(0x11, 0xEE, 0x22)) << themed;
        EXPECT_EQ(cellAt(paint(menu, 4, 0), iconPixel(themed)), 6) << themed;
        // A popup entry has no command id of its own, so its submenu handle serves as the id.
        EXPECT_EQ(cellAt(paint(menu, UINT(sub), 0), iconPixel(themed)), 6) << themed;
    }
    // Once the main window exists its loader decides.
    IconOnlyMainForm main;
    // The global holds a plain pointer to a local object, so it is cleared again before the object
    // goes out of scope.
    mainGlobals().gMainForm = &main;
    // The icon file is still on disk, yet fallback image 6 appears, since the loader returned
    // nothing. The list of paths shows that it was asked exactly once for this paint.
    EXPECT_EQ(cellAt(paint(menu, 5, 0), iconPixel(false)), 6);
    mainGlobals().gMainForm = nullptr;
    EXPECT_EQ(main.asked, QStringList{dir.filePath(QStringLiteral("Favicon/www.example.com.ico"))});
}

TEST_F(OwnerDrawn, ClassicCheckedItemShowsACheckerboardOnlyWhenNotSelected)
{
    uxmenu::SetThemeActive(false);
    od().RstMenu(menu, 2, QString(), -1, -1, -1, 1, QString(), QStringLiteral("def"), QString());
    const QRgb white = qRgb(255, 255, 255);
    const QRgb menuColour = uxmenu::GetSysColor(uxmenu::COLOR_MENU).rgb();
    // White falls where x + y is even: (2, 2) and (3, 3) are white, while (3, 2) keeps the menu
    // colour.
    QImage plain = paint(menu, 3, ODS_CHECKED);
    EXPECT_EQ(plain.pixel(2, 2), white);
    EXPECT_EQ(plain.pixel(3, 2), menuColour);
    EXPECT_EQ(plain.pixel(3, 3), white);
    EXPECT_EQ(plain.pixel(0, 5), uxmenu::GetSysColor(uxmenu::COLOR_BTNSHADOW).rgb()); // sunken edge
    // Selecting a checked item drops the pattern but keeps the sunken edge. The edge therefore
    // depends on the check mark, and the highlight colour fills the text area.
    QImage selected = paint(menu, 3, ODS_CHECKED | ODS_SELECTED);
    EXPECT_EQ(selected.pixel(2, 2), menuColour);
    EXPECT_EQ(selected.pixel(0, 5), uxmenu::GetSysColor(uxmenu::COLOR_BTNSHADOW).rgb());
    EXPECT_EQ(selected.pixel(100, 12), uxmenu::GetSysColor(uxmenu::COLOR_HIGHLIGHT).rgb());
    // Selected without a check mark, the box is drawn raised; with neither flag there is no edge
    // and the menu colour shows at the same pixel.
    QImage hot = paint(menu, 3, ODS_SELECTED);
    EXPECT_EQ(hot.pixel(0, 5), uxmenu::GetSysColor(uxmenu::COLOR_BTNHIGHLIGHT).rgb()); // raised edge
    QImage idle = paint(menu, 3, 0);
    EXPECT_EQ(idle.pixel(0, 5), menuColour);
}

TEST_F(OwnerDrawn, FillWGPatterns)
{
    // Paints white on black and turns the inner area, without its one-pixel border, into rows of
    // '#' and '.', so that a pattern can be compared as text.
    auto run = [](int w, int h, int mode) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        ClsSMenu::FillWG(&p, 1, 1, w - 2, h - 2, mode, Qt::white);
        p.end();
        QStringList rows;
        for (int y = 1; y < h - 1; ++y) {
            QString row;
            for (int x = 1; x < w - 1; ++x)
                row += img.pixel(x, y) == qRgb(255, 255, 255) ? QLatin1Char('#') : QLatin1Char('.');
            rows << row;
        }
        // Nothing outside the bounds.
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(img.pixel(x, 0), qRgb(0, 0, 0));
        return rows;
    };
    EXPECT_EQ(run(5, 4, 0), (QStringList{"#.#", ".#."}));
    // Mode 0 is a checkerboard. Mode -1 sets one pixel in four and moves the start by two on each
    // row: columns 0 and 4, then 2, then 0 and 4 again. Mode 1 is the dense form, three set pixels
    // in four with the gaps moving by two in the same way.
    EXPECT_EQ(run(8, 5, -1), (QStringList{"#...#.", "..#...", "#...#."}));
    EXPECT_EQ(run(8, 5, 1), (QStringList{"###.##", "#.###.", "###.##"}));
}

TEST_F(OwnerDrawn, TagsRemoveGroupsAndRestoreGivesPlainTextBack)
{
    // Positions 0 and 2, that is ids 1 and 3, share the tag "rcl". Position 4 has another tag and
    // the key "site", by which it can be found apart from its id.
    od().RstMenu(menu, 0, QString(), 6, -1, -1, 1, QStringLiteral("rcl"), QStringLiteral("def"), QString());
    od().RstMenu(menu, 2, QString(), 6, -1, -1, 1, QStringLiteral("rcl"), QStringLiteral("def"), QString());
    od().RstMenu(menu, 4, QStringLiteral("site"), 6, -1, -1, 1, QStringLiteral("other"), QStringLiteral("def"),
                 QString());
    // A key must be unique within the collection regardless of case, even when the second item is
    // a different menu entry. The attempt throws instead of replacing the first.
    EXPECT_THROW(od().RstMenu(menu, 3, QStringLiteral("SITE"), 6, -1, -1, 1, QString(), QStringLiteral("def"),
                              QString()),
                 AppError);
    // Removal by tag covers both tagged items and leaves the third. True asks for the entries to
    // be turned back into ordinary text items, which must bring back the full caption with its tab
    // and shortcut.
    od().RemoveMulODMenu(QStringLiteral("rcl"), true);
    EXPECT_FALSE(od().FindItem(menu, 1));
    EXPECT_FALSE(od().FindItem(menu, 3));
    EXPECT_TRUE(od().FindItem(menu, 5));
    EXPECT_EQ(od().Collection(menu)->item(QStringLiteral("site"))->m_MenuItemID, 5u);
    EXPECT_FALSE(GetMenuState(menu, 1, MF_BYCOMMAND) & MF_OWNERDRAW);
    QString text;
    GetMenuStringW(menu, 1, &text, 100, MF_BYCOMMAND);
    EXPECT_EQ(text, QStringLiteral("新建空白页(&B)\tCtrl+B"));
    od().RemoveMulODMenu(QStringLiteral("other"), false);
    // With false the object is forgotten but the menu entry keeps its owner-draw flag. That suits
    // entries about to be deleted; one that stays would have nobody to paint it.
    EXPECT_TRUE(GetMenuState(menu, 5, MF_BYCOMMAND) & MF_OWNERDRAW); // not restored
}

TEST_F(OwnerDrawn, DoubleRegistrationAnswersWithTheFirstAndImageListsAreShared)
{
    // The menu entry is the same in both calls, so there are two objects for one id. Lookup must
    // keep returning the first while the entry lives.
    auto first = od().RstMenu(menu, 0, QString(), 0, -1, -1, 1, QString(), QStringLiteral("def"), QString());
    auto second = od().RstMenu(menu, 0, QString(), 3, -1, -1, 1, QString(), QStringLiteral("def"), QString());
    EXPECT_NE(first, second);
    EXPECT_EQ(od().FindItem(menu, 1), first);
    // The first request creates the object and later ones get the same one. The flag decides
    // whether a list is created with it: "new" has a handle, "bare" stays at 0 until something
    // fills it.
    EXPECT_EQ(od().GetImgLstObj2(QStringLiteral("new"), true), od().GetImgLstObj2(QStringLiteral("new"), true));
    EXPECT_NE(od().GetImgLstObj(QStringLiteral("new"))->hwnd(), 0u);
    EXPECT_EQ(od().GetImgLstObj2(QStringLiteral("bare"), false)->hwnd(), 0u);
    // Removal reports whether the key was there, so the second call returns false, and a lookup
    // afterwards finds nothing.
    EXPECT_TRUE(od().RemoveImgLstObj(QStringLiteral("new")));
    EXPECT_FALSE(od().RemoveImgLstObj(QStringLiteral("new")));
    EXPECT_FALSE(od().GetImgLstObj(QStringLiteral("new")));
}

TEST_F(OwnerDrawn, RebuiltAndDestroyedMenusDoNotPileUpItems)
{
    // A list menu emptied and filled again many times, as the recently
    // closed pages are, without removing its items by tag first.
    HMENU list = CreatePopupMenu();
    for (int round = 0; round < 50; ++round) {
        // Deletes from the end, so the positions still to be visited do not shift.
        for (int i = GetMenuItemCount(list) - 1; i >= 0; --i)
            DeleteMenu(list, UINT(i), MF_BYPOSITION);
        for (int i = 0; i < 10; ++i) {
            AppendMenuW(list, 0, UINT(301 + i), QStringLiteral("页面 %1-%2").arg(round).arg(i));
            od().RstMenu(list, i, QString(), 6, -1, -1, 1, QStringLiteral("rcl"), QStringLiteral("def"), QString());
        }
    }
    // 500 registrations have been made, but just the 10 of the last round may remain; objects for
    // deleted entries have to be dropped when their ids are used again.
    EXPECT_EQ(od().Collection(list)->count(), 10);
    // The item answering for id 301 is the one made last, with its text.
    EXPECT_EQ(od().FindItem(list, 301)->Text(), QStringLiteral("页面 49-0"));

    // Collections of destroyed menus go at the next registration.
    for (int i = 0; i < 20; ++i) {
        HMENU temp = CreatePopupMenu();
        AppendMenuW(temp, 0, 1, QStringLiteral("x"));
        od().RstMenu(temp, 0, QString(), 6, -1, -1, 1, QString(), QStringLiteral("def"), QString());
        DestroyMenu(temp);
    }
    // The 20 temporary menus must not leave 20 collections behind. The last one destroyed may
    // still be there, because no registration follows it, and the list menu has its own, so the
    // limit leaves a little room.
    EXPECT_LE(od().CollectionCount(), 3);
    DestroyMenu(list);
}

TEST_F(OwnerDrawn, ImageListObjectsOwnTheirListUnlessShared)
{
    cImageList a;
    a.Create(16, 16);
    HIMAGELIST first = a.hwnd();
    // Creating again replaces the list, and the old handle must be released at that moment, not
    // when the object is destroyed.
    a.Create(16, 16);
    EXPECT_FALSE(ImageList_IsValid(first));
    HIMAGELIST kept;
    {
        cImageList b;
        b.Create(16, 16);
        // A null icon is refused with -1 and takes no slot, so the first real icon gets index 0.
        EXPECT_EQ(b.AddIcon(QIcon(), true), -1);
        QPixmap px(16, 16);
        px.fill(Qt::red);
        EXPECT_EQ(b.AddIcon(QIcon(px), true), 0);
        // With Share set, the destructor leaves the list alone. Ownership passes to whoever holds
        // the handle, which is why the test destroys `kept` itself further down.
        b.Share = true;
        kept = b.hwnd();
    }
    EXPECT_TRUE(ImageList_IsValid(kept));
    EXPECT_EQ(ImageList_GetImageCount(kept), 1);
    ImageList_Destroy(kept);
    cImageList empty;
    // An object without a list answers an icon request with a null icon, while loading from a file
    // that does not exist throws.
    EXPECT_TRUE(empty.GetIcon(0).isNull());
    EXPECT_THROW(empty.LoadImageList_File(dir.filePath(QStringLiteral("none.gif")), 16, 16, 0xFF00FF), AppError);
}
