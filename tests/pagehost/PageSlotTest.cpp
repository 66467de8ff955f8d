// The page slot: adopting or making a page window, and taking the page off
// the tab strip and back.
#include "mainstate/MainGlobals.h"
#include "app/AppGlobals.h"
#include "pagehost/ShellSettings.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "uikit/cButtonBar.h"

#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

TEST(PageSlot, AdoptsOrMakesAPageWindowAndHidesItsTab)
{
    resetAppGlobals();
    cButtonBar bar;
    bar.IniMe();
    long end = -1;
    bar.Add("one", 0, 11, QString(), end);
    end = -1;
    bar.Add("two", 0, 12, QString(), end);

    cLBrowser slot;
    frmBrowser* made = nullptr;
    slot.IniMe(&bar, made);
    ASSERT_NE(made, nullptr);
    std::unique_ptr<frmBrowser> owner(made);
    EXPECT_EQ(slot.webForm, made);

    cLBrowser adopting;
    frmBrowser* given = made;
    adopting.IniMe(&bar, given);
    EXPECT_EQ(given, made);

    long at = 2;
    slot.TabBtn = bar.Add("mine", 0, 42, QString(), at);
    ASSERT_TRUE(slot.TabBtn);
    EXPECT_EQ(bar.count(), 3);
    EXPECT_EQ(slot.TabBtn->index, 2);

    slot.setHided(true);
    EXPECT_TRUE(slot.Hided());
    EXPECT_EQ(bar.count(), 2);
    slot.setHided(true); // unchanged: nothing happens
    EXPECT_EQ(bar.count(), 2);
    slot.setHided(false);
    EXPECT_EQ(bar.count(), 3);
    EXPECT_EQ(slot.TabBtn->index, 2);
    EXPECT_EQ(slot.TabBtn->TagL, 42);

    // A slot without a strip only changes its flag.
    cLBrowser bare;
    bare.setHided(true);
    EXPECT_TRUE(bare.Hided());
}

TEST(PageWindow, StartsWithTheProgramWideSettings)
{
    resetAppGlobals();
    appGlobals().gPreventPopWindow = 3;
    appGlobals().gDlctlImage = 0;
    appGlobals().gDlctlScript = 0;
    frmBrowser page;
    EXPECT_EQ(page.mPvnPop, 3);
    EXPECT_FALSE(page.DL_Image());
    EXPECT_EQ(page.DownloadWord(), 0x470 - 0x10 + 0x80);
    EXPECT_FALSE(page.cmdInfo()->isVisible());
    page.resize(400, 300);
    page.LayoutPage();
    EXPECT_EQ(page.cmdScale()->pos(), QPoint(16, 16));
    // Without a control there is no font size to read.
    EXPECT_EQ(page.WebFontSize(), -1);
    resetAppGlobals();
}
