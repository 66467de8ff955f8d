// The side panel's settings and sizes, the opacity menu, and the URL
// slider's addresses.
#include "favorites/frmSlide.h"
#include "favorites/mOpacityMenu.h"
#include "favorites/mSidePanel.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

// Covers both directions of the settings file: reading with absent, unreadable and oddly cased
// entries, then writing and reading back. The cases share one ini path, so each write replaces the
// text of the case before.
TEST(SidePanel, SettingsReadWithDefaultsAndWrittenWithABlank)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("tarnwick.ini"));
    // Nothing has been written to the fresh folder yet, so a missing file has to give the default
    // settings.
    EXPECT_EQ(LoadSidebarSettings(ini), SidebarSettings{});
    struct Case {
        QByteArray text;
        // Values stand in the order State, Width, left, top, w, h. An absent key takes its
        // default, but a key whose text is no number reads as 0: without a Width line the width is
        // 200, with "width=abc" it is 0. Section and key names match in any case.
        SidebarSettings want;
    } cases[] = {
        {"[Sidebar]\r\nState=2\r\nWidth=300\r\nleft=-1200\r\ntop= 50\r\nw=220\r\nh=410\r\n", {2, 300, -1200, 50, 220, 410}},
        {"[sidebar]\r\nSTATE=1\r\nwidth=abc\r\n", {1, 0, 10, 100, 200, 400}},
        {"[Sidebar]\r\nState=x\r\nw=99999999999\r\n", {0, 200, 10, 100, 0, 400}},
    };
    for (const Case& c : cases) {
        writeFile(ini, c.text);
        const SidebarSettings got = LoadSidebarSettings(ini);
        EXPECT_EQ(got.gSidebarState, c.want.gSidebarState) << c.text.toStdString();
        EXPECT_EQ(got.gSidebarWidth, c.want.gSidebarWidth) << c.text.toStdString();
        EXPECT_EQ(got.gSidebarLeft, c.want.gSidebarLeft) << c.text.toStdString();
        EXPECT_EQ(got.gSidebarTop, c.want.gSidebarTop) << c.text.toStdString();
        EXPECT_EQ(got.gSidebarH, c.want.gSidebarH) << c.text.toStdString();
    }
    const SidebarSettings s{2, 250, -3, 0, 333, 444};
    SaveSidebarSettings(ini, s);
    EXPECT_EQ(LoadSidebarSettings(ini), s);
    // The round trip cannot show the file's form, so the raw text is checked too. Zero and
    // positive numbers follow a blank, and a minus sign takes the blank's place: 250 gives "Width=
    // 250", -3 gives "left=-3".
    const QByteArray text = readFile(ini);
    EXPECT_TRUE(text.contains("Width= 250")) << text.toStdString();
    EXPECT_TRUE(text.contains("left=-3")) << text.toStdString();
    EXPECT_TRUE(text.contains("top= 0")) << text.toStdString();
}

TEST(SidePanel, FloatingWidthStaysBetweenTheToolbarAndThreeToolbars)
{
    // The upper limit is three toolbars, 3 * 150 = 450. The lower ones fit toolbar + border + 20:
    // 150 + 4 + 20 = 174. With a toolbar of 0 the upper limit would be 0, and the lower limit of
    // 20 wins.
    struct Case {
        int width, border, toolbar, want;
    } cases[] = {
        {200, 4, 150, 200}, {100, 4, 150, 174}, {174, 4, 150, 174}, {450, 4, 150, 450},
        {900, 4, 150, 450}, {10, 0, 0, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampFloatWidth(c.width, c.border, c.toolbar), c.want) << c.width;
}

TEST(SidePanel, FloatingWindowComesUpOnAScreen)
{
    const QList<QRect> one{QRect(0, 0, 1280, 1024)};
    const QList<QRect> two{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
    // A rectangle wholly off the screens goes to the corner (0, 0), while one partly visible is
    // only pushed back until it fits: 1280 - 200 = 1080 and 1024 - 400 = 624. Sizes are held
    // between 50 and the screen's own.
    struct Case {
        QRect wanted;
        QList<QRect> screens;
        QRect want;
    } cases[] = {
        {QRect(10, 100, 200, 400), one, QRect(10, 100, 200, 400)},
        {QRect(-5000, -5000, 200, 400), one, QRect(0, 0, 200, 400)},
        {QRect(1500, 100, 200, 400), one, QRect(0, 0, 200, 400)},
        {QRect(1500, 100, 200, 400), two, QRect(1500, 100, 200, 400)},
        {QRect(1200, 900, 200, 400), one, QRect(1080, 624, 200, 400)},
        {QRect(10, 10, 0, -7), one, QRect(10, 10, 50, 50)},
        {QRect(10, 10, 99999, 99999), one, QRect(0, 0, 1280, 1024)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceOnScreen(c.wanted, c.screens), c.want) << c.wanted.x() << "," << c.wanted.y();
}

TEST(SidePanel, OpacityItems)
{
    // Item i stands for 110 - 10 * i percent of 255, with halves going to the even number: 90% is
    // 229.5 and gives 230, 70% is 178.5 and gives 178.
    const int want[] = {255, 230, 204, 178, 153, 128, 102, 76, 51, 26};
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(OpacityAlpha(i), want[i - 1]) << i;
    EXPECT_EQ(OpacityAlpha(0), 255);
    QWidget w;
    QMenu* menu = CreateOpacityMenu(&w, &w);
    ASSERT_EQ(menu->actions().size(), 10);
    EXPECT_EQ(menu->actions()[4]->text(), QStringLiteral("60%"));
    EXPECT_EQ(CheckedOpacityItem(menu), 1);
    // Items count from 1 but actions from 0, so this is item 6, 50%, with alpha 128.
    menu->actions()[5]->trigger();
    EXPECT_EQ(CheckedOpacityItem(menu), 6);
    EXPECT_NEAR(w.windowOpacity(), 128 / 255.0, 0.01);
}

TEST(UrlSlider, NumbersAndAddresses)
{
    // The new position is pos + gap * dir, put in place of every "(*)". len is a minimum digit
    // count, capped at ten, and a minus sign comes on top of it: 0 - 1 with len 2 gives "-01". A
    // template without the mark, or a step past the largest int, is refused.
    struct Case {
        QString tmpl;
        int pos, gap, len, dir;
        bool ok;
        QString address;
        int newPos;
    } cases[] = {
        {"http://h/p(*).htm", 9, 1, 2, 1, true, "http://h/p10.htm", 10},
        {"http://h/p(*).htm", 1, 1, 2, -1, true, "http://h/p00.htm", 0},
        {"http://h/p(*).htm", 0, 1, 2, -1, true, "http://h/p-01.htm", -1},
        {"http://h/p(*).htm", 7, 5, 0, 1, true, "http://h/p12.htm", 12},
        {"http://h/p(*).htm", 99, 1, 2, 1, true, "http://h/p100.htm", 100},
        {"http://h/p(*).htm", 4, 3, 3, 0, true, "http://h/p004.htm", 4},
        {"http://h/(*)/x(*)", 1, 1, 1, 1, true, "http://h/2/x2", 2},
        {"http://h/page.htm", 1, 1, 1, 1, false, "", 0},
        {"http://h/(*)", 2147483647, 1, 0, 1, false, "", 0},
        {"http://h/(*)", 5, 1, 500, 1, true, "http://h/0000000006", 6},
    };
    for (const Case& c : cases) {
        const SlideStep s = SlideTo(c.tmpl, c.pos, c.gap, c.len, c.dir);
        EXPECT_EQ(s.Ok, c.ok) << c.tmpl.toStdString() << " " << c.pos;
        if (c.ok) {
            EXPECT_EQ(s.Address, c.address);
            EXPECT_EQ(s.NewPos, c.newPos);
        } else {
            EXPECT_FALSE(s.Problem.isEmpty());
        }
    }
    // The mark's three characters become the single digit "2", so 2000 + 1 remain and a long
    // address is not cut.
    const QString longTemplate = QString(2000, QLatin1Char('a')) + QStringLiteral("(*)");
    EXPECT_EQ(SlideTo(longTemplate, 1, 1, 0, 1).Address.size(), 2001);
}

TEST(UrlSlider, AutoMarksTheSelectedNumber)
{
    // The selection is an offset from 0 and a length: "007" begins at 10. Its length becomes Len,
    // which keeps the leading zeros on the next step to "008".
    const SlideMark m = SlideAutoFill(QStringLiteral("http://h/a007.htm"), 10, 3);
    ASSERT_TRUE(m.Ok);
    EXPECT_EQ(m.Template, QStringLiteral("http://h/a(*).htm"));
    EXPECT_EQ(m.Len, 3);
    EXPECT_EQ(m.Pos, 7);
    EXPECT_EQ(SlideTo(m.Template, m.Pos, 1, m.Len, 1).Address, QStringLiteral("http://h/a008.htm"));
    // An empty selection and one running past the text's end are refused; selected text that is no
    // number starts at 0.
    EXPECT_FALSE(SlideAutoFill(QStringLiteral("abc"), 1, 0).Ok);
    EXPECT_FALSE(SlideAutoFill(QStringLiteral("abc"), 2, 5).Ok);
    EXPECT_EQ(SlideAutoFill(QStringLiteral("x-abc"), 2, 3).Pos, 0);
}

TEST(SidePanel, KeyboardThePanelHeldGoesToThePageInFront)
{
    using K = PanelKeyboard;
    struct Case {
        K keyboard;
        bool floating, pageOpen;
        // The first flag needs the keyboard in the panel and an open page, the second the keyboard
        // in the panel and a floating panel. Neither depends on the other, so both, one or none
        // may be set.
        PanelHideSteps want;
    } cases[] = {
        {K::InPanel, false, true, {true, false}},
        {K::InPanel, true, true, {true, true}},
        // No page to take it: the main window still gets the activation back.
        {K::InPanel, false, false, {false, false}},
        {K::InPanel, true, false, {false, true}},
        // Typing in the address box, or another program active: untouched.
        {K::InMainWindow, false, true, {}},
        {K::InMainWindow, true, true, {}},
        {K::Outside, false, true, {}},
        {K::Outside, true, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepsWhenPanelHides(c.keyboard, c.floating, c.pageOpen), c.want)
            << int(c.keyboard) << " floating " << c.floating << " page " << c.pageOpen;
}
