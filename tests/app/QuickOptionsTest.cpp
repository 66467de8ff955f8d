// The quick-options menu: its structure, the check marks and page rules it
// shows, what each choice changes, and what "立即保存" writes.
#include "app/mMainSettings.h"
#include "mainwindow/mQuickOptions.h"
#include "support/SettingsFixture.h"
#include "uikit/cPopMenu.h"

namespace {

// Drives the quick-options menu without showing it: the tests read captions, ids and check marks
// through the menu handles, send command ids straight to DoQuickOptionCommand, and compare the
// results with appGlobals(). The menus and the globals are shared by the whole process, so each
// test starts from a reset and a fresh build. Changes flow two ways: a command alters the globals,
// and RefreshOptionsPopupMenu carries the globals back into the check marks and the rule list.
// Only the last test goes on to the settings file.
class QuickOptions : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        resetQuickOptionMenus();
        BuildOptionsPopupMenu();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp, so the menus go before the state the base fixture
        // prepared.
        resetQuickOptionMenus();
        SettingsFixture::TearDown();
    }
    // These three look the handle up at each call, so none outlives a reset; they need
    // BuildOptionsPopupMenu to have run, since the menu pointers are dereferenced unchecked.
    static HMENU menu() { return quickOptionMenus().gQuickOptionMenu->hwnd(); }
    static HMENU rules() { return quickOptionMenus().gQuickPageRuleMenu->hwnd(); }
    static HMENU dlctl() { return quickOptionMenus().gQuickDlctlMenu->hwnd(); }
    static QString text(HMENU m, int pos)
    {
        QString s;
        GetMenuStringW(m, UINT(pos), &s, 256, MF_BYPOSITION);
        return s;
    }
    // Looks the item up by command id, so separators and the changing number of rules don't
    // matter.
    static bool checked(HMENU m, UINT id) { return GetMenuState(m, id, MF_BYCOMMAND) & MF_CHECKED; }
    void addRule(const QString& title, int enabled)
    {
        AppGlobals& g = appGlobals();
        PageRuleEntry r;
        r.Title = title;
        r.Enabled = enabled;
        g.gPageRules.append(r);
        // Rules count from index 1, and entry 0 is left out of the count: with only that entry
        // present, the first rule added makes the size 2 and the count 1, and its command id is
        // 1001.
        g.gPageRuleCount = int32_t(g.gPageRules.size() - 1);
    }
};

TEST_F(QuickOptions, MenuHoldsTheSwitchesInOrder)
{
    ASSERT_EQ(GetMenuItemCount(menu()), 10);
    const QStringList captions{QStringLiteral("下载控制"), QString(), QStringLiteral("自动过滤"),
                               QStringLiteral("URL过滤"), QString(), QStringLiteral("页面规则"),
                               QStringLiteral("鼠标手势"), QStringLiteral("开启拖拽"), QString(),
                               QStringLiteral("立即保存")};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(text(menu(), i), captions[i]) << i;
    EXPECT_EQ(GetSubMenu(menu(), 0), dlctl());
    EXPECT_EQ(GetSubMenu(menu(), 5), rules());
    // Ids don't follow positions, as separators and submenus take up positions too: "开启拖拽" stands
    // at position 7 but sends id 3.
    const UINT ids[] = {1, 2, 3, 10};
    const int positions[] = {2, 3, 7, 9};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetMenuItemID(menu(), positions[i]), ids[i]);
    // "鼠标手势" is greyed and produces no command.
    EXPECT_EQ(GetMenuItemID(menu(), 6), 0u);
    EXPECT_TRUE(GetMenuState(menu(), 6, MF_BYPOSITION) & MF_GRAYED);
    ASSERT_EQ(GetMenuItemCount(dlctl()), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(GetMenuItemID(dlctl(), i), UINT(101 + i));
    EXPECT_EQ(text(dlctl(), 6), QStringLiteral("下载ActiveX"));
    // The page-rule submenu is empty until the first showing.
    EXPECT_EQ(GetMenuItemCount(rules()), 0);
}

TEST_F(QuickOptions, RefreshShowsTheSettingsAndTheRulesAsTheyAreNow)
{
    AppGlobals& g = appGlobals();
    // The pop-up filter is not a plain 0/1 flag: 3 has to show as checked too.
    g.gPreventPopWindow = 3;
    g.gEnableUrlFilter = 0;
    g.gEnableDragLink = 1;
    // The download switches use -1 for on and 0 for off.
    g.gDlctlImage = -1;
    g.gDlctlVideo = 0;
    g.gEnablePageRule = 0;
    RefreshOptionsPopupMenu();
    EXPECT_TRUE(checked(menu(), 1));
    EXPECT_FALSE(checked(menu(), 2));
    EXPECT_TRUE(checked(menu(), 3));
    EXPECT_TRUE(checked(dlctl(), 101));
    EXPECT_FALSE(checked(dlctl(), 103));
    // No rules: only the separator and "开启".
    ASSERT_EQ(GetMenuItemCount(rules()), 2);
    EXPECT_TRUE(GetMenuState(rules(), 0, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(text(rules(), 1), QStringLiteral("开启"));
    EXPECT_FALSE(checked(rules(), 201));

    // Rules added since (in the options dialog) show at the next showing,
    // and the list is rebuilt, not appended to.
    addRule(QStringLiteral("新闻站"), 1);
    addRule(QStringLiteral("视频站"), 0);
    g.gEnablePageRule = 1;
    RefreshOptionsPopupMenu();
    // Two rules, the separator and "开启" make 4; appending to the 2 items of the first showing
    // would give 6.
    ASSERT_EQ(GetMenuItemCount(rules()), 4);
    EXPECT_EQ(text(rules(), 0), QStringLiteral("新闻站"));
    // Positions start at 0 but rule ids at 1001, so the second rule, at position 1, carries 1002.
    EXPECT_EQ(GetMenuItemID(rules(), 1), 1002u);
    EXPECT_TRUE(checked(rules(), 1001));
    EXPECT_FALSE(checked(rules(), 1002));
    EXPECT_TRUE(checked(rules(), 201));
}

TEST_F(QuickOptions, EachChoiceFlipsItsSwitchInMemory)
{
    AppGlobals& g = appGlobals();
    // Pop-up filtering: 3 -> 0 -> 2, not back to 3.
    g.gPreventPopWindow = 3;
    DoQuickOptionCommand(1);
    EXPECT_EQ(g.gPreventPopWindow, 0);
    DoQuickOptionCommand(1);
    EXPECT_EQ(g.gPreventPopWindow, 2);

    struct Flag {
        int id;
        int32_t AppGlobals::*field;
    };
    for (const Flag& f : {Flag{2, &AppGlobals::gEnableUrlFilter}, Flag{3, &AppGlobals::gEnableDragLink},
                          Flag{201, &AppGlobals::gEnablePageRule}}) {
        g.*f.field = 5; // anything but 1 becomes 1
        DoQuickOptionCommand(f.id);
        EXPECT_EQ(g.*f.field, 1) << f.id;
        DoQuickOptionCommand(f.id);
        EXPECT_EQ(g.*f.field, 0) << f.id;
    }

    // The order must match ids 101 to 107, because the loop pairs entry i with id 101 + i.
    int16_t AppGlobals::*const dl[] = {&AppGlobals::gDlctlImage, &AppGlobals::gDlctlBgSound,
                                       &AppGlobals::gDlctlVideo, &AppGlobals::gDlctlScript,
                                       &AppGlobals::gDlctlActiveX, &AppGlobals::gDlctlJavaApplet,
                                       &AppGlobals::gDlctlDlActiveX};
    for (int i = 0; i < 7; ++i) {
        // Only switch i starts on, so after its command all seven must read 0; a command that
        // flipped a neighbour instead would leave i at -1 and turn the neighbour on.
        for (int j = 0; j < 7; ++j)
            g.*dl[j] = int16_t(j == i ? -1 : 0);
        DoQuickOptionCommand(101 + i);
        for (int j = 0; j < 7; ++j)
            EXPECT_EQ(g.*dl[j], 0) << "id " << 101 + i << " switch " << j;
        DoQuickOptionCommand(101 + i);
        // The second flip must restore -1, not 1.
        EXPECT_EQ(g.*dl[i], -1) << 101 + i;
    }

    addRule(QStringLiteral("a"), 1);
    DoQuickOptionCommand(1001);
    EXPECT_EQ(g.gPageRules[1].Enabled, 0);
    DoQuickOptionCommand(1001);
    EXPECT_EQ(g.gPageRules[1].Enabled, 1);
    // A rule removed since the menu was filled is not touched: the count says
    // it is gone though its entry is still in the list.
    addRule(QStringLiteral("b"), 1);
    g.gPageRuleCount = 1;
    // Id 1002 means index 2, which the list of three entries still holds; only the count of 1
    // rules it out.
    DoQuickOptionCommand(1002);
    EXPECT_EQ(g.gPageRules[2].Enabled, 1);

    // Nothing chosen.
    const int before = g.gPreventPopWindow;
    DoQuickOptionCommand(0);
    EXPECT_EQ(g.gPreventPopWindow, before);
    // Nothing was written.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("tarnwick.ini"))));
}

TEST_F(QuickOptions, SaveNowWritesEverySettingEvenWhenNotSavingAtExit)
{
    AppGlobals& g = appGlobals();
    g.gSaveWhenExit = 0;
    g.gSaveWhenExitLoaded = 0;
    g.gPreventPopWindow = 2;
    DoQuickOptionCommand(1); // -> 0
    DoQuickOptionCommand(101); // Image off
    // A save at exit would keep nothing of it...
    EXPECT_TRUE(SaveSettingsToIni(true).ok);
    // The save above reports ok although it left this key out, so the file itself has to be read.
    EXPECT_FALSE(readIni(QStringLiteral("tarnwick.ini")).contains(QStringLiteral("PreventPopWindow")));
    // ... "立即保存" keeps it.
    DoQuickOptionCommand(10);
    const QString ini = readIni(QStringLiteral("tarnwick.ini"));
    EXPECT_TRUE(ini.contains(QStringLiteral("PreventPopWindow= 0"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("[DownloadControl]"))) << ini.toStdString();
    // The command flips and doesn't clear, so a 0 here also depends on Image being on when the
    // test starts.
    EXPECT_TRUE(ini.contains(QStringLiteral("Image=0"))) << ini.toStdString();
}

} // namespace
