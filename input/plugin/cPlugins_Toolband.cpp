/*
 * Ties each plug-in tool band to a menu item and a rebar band that share one id, 200 plus its list
 * position. Adding a band asks the plug-in for its window, picks the row and inserts it; removing
 * one renumbers the later bands in menu, rebar and list alike. A menu choice finds its band
 * through the pointer stored in the item, and the item's check mark holds the shown state.
 */
#include "input/plugin/cPlugins_Toolband.h"

#include "input/plugin/mPluginCaption.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "platform/cmnctrl.h"
#include "platform/cmnctrl_rebar.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"

#include <QWidget>

namespace {
cPopMenu* toolbarsMenu() { return uikitGlobals().gToolbarsMenu.get(); }
constexpr int kGripperAlways = 0x80;
// Band ids from here on are the plug-ins'; below are the browser's own.
constexpr int kFirstPluginBandId = 201;
} // namespace

bool ToolbandBeginsRow(const QList<RebarBandSlot>& bands)
{
    // Walks back through the last row to the break that starts it. With ids 5, 201 (break), 202 it
    // stops at 201 and answers false, so the new band joins; without that break it reaches 5 and
    // answers true.
    for (qsizetype i = bands.size() - 1; i >= 0; --i) {
        // Tested before the break, because a browser band that itself begins the last row is part
        // of that row.
        if (bands[i].id < kFirstPluginBandId)
            return true;
        if (bands[i].style & Rb::RBBS_BREAK)
            return false;
    }
    return false;
}

CmnRebar* cPlugins_Toolband::rebar()
{
    IMainForm* main = mainGlobals().gMainForm;
    return main ? main->m_cRebar() : nullptr;
}

void cPlugins_Toolband::AddBand(tw::TWRef<tw::ITWToolBand> obj)
{
    CmnRebar* bar = rebar();
    if (!bar || !obj) return;
    const QString caption = PluginCaption(obj.get());
    const int id = kFirstPluginBandId + m_items.Count();
    tw::ITWToolBand* band = obj.get();
    if (cPopMenu* menu = toolbarsMenu()) {
        menu->Add(caption, MF_STRING, quintptr(id));
        menu->CheckItem(UINT(id), true, true);
        menu->SetItemParam(quintptr(band), UINT(id), false);
    }
    tw::TWWindow window = nullptr;
    PluginCall("Plugin Window", band, [&] { return band->Window(&window); });
    auto* child = static_cast<QWidget*>(window);
    // The bands as they stand: the plug-ins' by their ids, every other one
    // is the browser's own.
    QList<RebarBandSlot> bands(bar->BandCount());
    for (int k = 0; k < bands.size(); ++k)
        bands[k].style = bar->GetBandStyle(k);
    // A slot not matched here keeps id 0, which is below 201 and so counts as the browser's.
    for (int own = kFirstPluginBandId; own < id; ++own) {
        const int at = bar->IdToIndex(own);
        if (at >= 0 && at < bands.size())
            bands[at].id = own;
    }
    const int style = kGripperAlways | (ToolbandBeginsRow(bands) ? Rb::RBBS_BREAK : 0);
    // A band without a window is still inserted, 100 wide, so that its id exists in the rebar as
    // in the menu.
    bar->InsertBand(id, child, style, child ? child->sizeHint().width() : 100,
                    child ? child->sizeHint().width() : 100, QString());
    bar->SetBandData(id, qintptr(band));
    tw::TWBandInfo info{};
    info.dwMask = tw::TW_DBIM_MINSIZE;
    if (PluginCall("Plugin GetBandInfo", band, [&] { return band->GetBandInfo(id, 0, &info); }))
        bar->SetBandChildSize(id, info.ptMinSize.x, info.ptMinSize.y);
    if (child) child->show();
    m_items.Append(std::move(obj));
}

void cPlugins_Toolband::RemoveBand(tw::ITWUnknown* obj)
{
    const int at = m_items.IndexOf(obj);
    CmnRebar* bar = rebar();
    if (at < 1 || !bar) return;
    const int count = m_items.Count();
    if (cPopMenu* menu = toolbarsMenu()) {
        menu->DeleteItem(UINT(200 + at), true);
        for (int k = at; k <= count - 1; ++k) menu->SetItemID(UINT(k + 200), UINT(k + 201), false);
    }
    const int index = bar->IdToIndex(200 + at);
    if (index >= 0) bar->DeleteBand(index);
    // Bands are found by id, since their order in the rebar need not be the list's. Rising order
    // frees each id before the next band takes it: with three bands and the second removed, 203
    // becomes 202.
    for (int k = at; k <= count - 1; ++k) {
        const int moved = bar->IdToIndex(k + 201);
        if (moved < 0) continue;
        CmnBandInfo info;
        info.fMask = Rb::RBBIM_ID;
        info.wID = k + 200;
        bar->SendRebarMessage(Rb::RB_SETBANDINFOA, moved, reinterpret_cast<qintptr>(&info));
    }
    m_items.RemoveAt(at);
}

void cPlugins_Toolband::ShowBand(int id)
{
    cPopMenu* menu = toolbarsMenu();
    if (!menu) return;
    // A pointer no longer in the list gives position 0, for which At answers null.
    const int at = m_items.PositionOfPointer(reinterpret_cast<const void*>(menu->GetItemParam(UINT(id), false)));
    tw::ITWToolBand* band = m_items.At(at);
    if (!band) return;
    const bool visible = !(menu->GetItemState(UINT(id)) & MF_CHECKED);
    PluginCall("Plugin Show", band, [&] { return band->Show(visible ? tw::TW_TRUE : tw::TW_FALSE); });
    if (CmnRebar* bar = rebar()) bar->ShowBand(id, visible);
    menu->CheckItem(UINT(id), visible, true);
}
