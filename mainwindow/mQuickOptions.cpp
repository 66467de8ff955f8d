/*
 * Builds the quick-options menu, brings its check marks in line with the global settings and
 * carries out the chosen command. The three menus sit in one holder that is created on first use,
 * while the switches themselves live in AppGlobals. A command changes only the setting, not the
 * menu, so a new state shows after the next RefreshOptionsPopupMenu. The menus must be built
 * before a refresh has any effect, because menus that do not exist are skipped.
 */
#include "mainwindow/mQuickOptions.h"

#include "app/AppGlobals.h"
#include "app/mMainSettings.h"
#include "app/mSettingIO.h"
#include "uikit/cPopMenu.h"

#include <QApplication>
#include <QMessageBox>
#include <array>

// Constructor and destructor are defined here because the header only forward-declares cPopMenu,
// and unique_ptr needs the complete type to delete it.
QuickOptionMenus::QuickOptionMenus() = default;
QuickOptionMenus::~QuickOptionMenus() = default;

namespace {

std::unique_ptr<QuickOptionMenus>& holder()
{
    static std::unique_ptr<QuickOptionMenus> m = std::make_unique<QuickOptionMenus>();
    return m;
}

// The download-control switches in the order of ids 101 to 107.
std::array<int16_t*, 7> dlctlSwitches(AppGlobals& g)
{
    // The position in this array is the id minus 101, and the captions in BuildOptionsPopupMenu
    // follow the same order. Reordering one without the others makes an item flip the wrong
    // switch.
    return {&g.gDlctlImage, &g.gDlctlBgSound, &g.gDlctlVideo, &g.gDlctlScript,
            &g.gDlctlActiveX, &g.gDlctlJavaApplet, &g.gDlctlDlActiveX};
}

// A switch kept as 1 or 0: 1 when it was not 1, else 0.
void flipFlag(int32_t& v) { v = v == 1 ? 0 : 1; }

} // namespace

QuickOptionMenus& quickOptionMenus() { return *holder(); }

// The old object is destroyed here, so references obtained earlier from quickOptionMenus() must
// not be used afterwards.
void resetQuickOptionMenus() { holder() = std::make_unique<QuickOptionMenus>(); }

void BuildOptionsPopupMenu()
{
    QuickOptionMenus& q = quickOptionMenus();
    q.gQuickDlctlMenu = std::make_unique<cPopMenu>();
    q.gQuickDlctlMenu->Create(0);
    static const char16_t* const dlctl[] = {u"下载图片", u"下载音乐", u"下载视频", u"允许脚本",
                                            u"允许ActiveX", u"允许JavaApplet", u"下载ActiveX"};
    for (int i = 0; i < 7; ++i)
        q.gQuickDlctlMenu->Add(QString::fromUtf16(dlctl[i]), 0, quintptr(kQuickDlctlFirst + i), false);

    q.gQuickPageRuleMenu = std::make_unique<cPopMenu>();
    q.gQuickPageRuleMenu->Create(0);

    // The shown menu owns its two submenus: destroying it destroys them.
    q.gQuickDlctlMenu->NODestroy = true;
    q.gQuickPageRuleMenu->NODestroy = true;
    q.gQuickOptionMenu = std::make_unique<cPopMenu>();
    cPopMenu& m = *q.gQuickOptionMenu;
    m.Create(0);
    // A pop-up item passes the submenu's handle where the other items pass their id, so both
    // submenus have to be created before this point.
    m.Add(QStringLiteral("下载控制"), MF_POPUP, q.gQuickDlctlMenu->hwnd(), false);
    m.Add(QString(), MF_SEPARATOR, 0, false);
    m.Add(QStringLiteral("自动过滤"), 0, kQuickAutoFilter, false);
    m.Add(QStringLiteral("URL过滤"), 0, kQuickUrlFilter, false);
    m.Add(QString(), MF_SEPARATOR, 0, false);
    m.Add(QStringLiteral("页面规则"), MF_POPUP, q.gQuickPageRuleMenu->hwnd(), false);
    // Greyed out and given id 0, which DoQuickOptionCommand ignores.
    m.Add(QStringLiteral("鼠标手势"), MF_GRAYED | MF_DISABLED, 0, false);
    m.Add(QStringLiteral("开启拖拽"), 0, kQuickDragLink, false);
    m.Add(QString(), MF_SEPARATOR, 0, false);
    m.Add(QStringLiteral("立即保存"), 0, kQuickSaveNow, false);
}

void RefreshOptionsPopupMenu()
{
    QuickOptionMenus& q = quickOptionMenus();
    AppGlobals& g = appGlobals();
    if (q.gQuickOptionMenu) {
        // Tested with > 0 rather than == 1 because the command stores 2 for on.
        q.gQuickOptionMenu->CheckItem(kQuickAutoFilter, g.gPreventPopWindow > 0, true);
        q.gQuickOptionMenu->CheckItem(kQuickUrlFilter, g.gEnableUrlFilter == 1, true);
        q.gQuickOptionMenu->CheckItem(kQuickDragLink, g.gEnableDragLink == 1, true);
    }
    if (q.gQuickDlctlMenu) {
        const auto switches = dlctlSwitches(g);
        // Any nonzero value counts as on here, since the command turns these switches on as -1,
        // not 1.
        for (int i = 0; i < 7; ++i)
            q.gQuickDlctlMenu->CheckItem(UINT(kQuickDlctlFirst + i), *switches[size_t(i)] != 0, true);
    }
    if (q.gQuickPageRuleMenu) {
        cPopMenu& rules = *q.gQuickPageRuleMenu;
        rules.ClearItems();
        // Rules are numbered from 1, so rule 3 gets id 1003. The second bound keeps the index
        // inside the list if the count is larger than the list.
        for (int i = 1; i <= g.gPageRuleCount && i < g.gPageRules.size(); ++i) {
            const PageRuleEntry& rule = g.gPageRules.at(i);
            rules.Add(rule.Title, rule.Enabled == 1 ? MF_CHECKED : 0, quintptr(kQuickPageRuleBase + i), false);
        }
        rules.Add(QString(), MF_SEPARATOR, 0, false);
        rules.Add(QStringLiteral("开启"), g.gEnablePageRule == 1 ? MF_CHECKED : 0, kQuickPageRulesOn, false);
    }
}

void DoQuickOptionCommand(int id)
{
    AppGlobals& g = appGlobals();
    if (id >= kQuickDlctlFirst && id <= kQuickDlctlLast) {
        int16_t& v = *dlctlSwitches(g)[size_t(id - kQuickDlctlFirst)];
        // These switches hold 0 or -1, and the complement swaps the two: ~0 is -1 and ~(-1) is 0.
        // It works as a toggle for these two values only, which is why flipFlag is not used here.
        v = int16_t(~v);
        return;
    }
    // Ids above 1000 are page rules. The switch for all rules has id 201 and so still reaches the
    // cases below; 1000 itself matches no case and does nothing.
    if (id > kQuickPageRuleBase) {
        const int i = id - kQuickPageRuleBase;
        // A rule that is gone since the menu was filled is left alone.
        if (i <= g.gPageRuleCount && i < g.gPageRules.size())
            flipFlag(g.gPageRules[i].Enabled);
        return;
    }
    switch (id) {
    case kQuickAutoFilter:
        // Any value of 1 or more goes to 0, anything lower to 2.
        g.gPreventPopWindow = g.gPreventPopWindow < 1 ? 2 : 0;
        break;
    case kQuickUrlFilter:
        flipFlag(g.gEnableUrlFilter);
        break;
    case kQuickDragLink:
        flipFlag(g.gEnableDragLink);
        break;
    case kQuickPageRulesOn:
        flipFlag(g.gEnablePageRule);
        break;
    case kQuickSaveNow: {
        // The user asked for the save: one that was not whole is told.
        const SaveResult saved = SaveSettingsToIni(false);
        if (!LogSaveResult(QStringLiteral("DoQuickOptionCommand SaveNow"), saved).ok) {
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("澜钧浏览器"), SaveFailureText(saved),
                                        QMessageBox::Ok, QApplication::activeWindow());
            box->setObjectName(QStringLiteral("QuickSaveFailed"));
            // show() returns at once and no pointer is kept, so the box has to free itself when
            // closed; activeWindow() can be null, and then no parent would do it.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setModal(false);
            box->show();
        }
        break;
    }
    default:
        break;
    }
}
