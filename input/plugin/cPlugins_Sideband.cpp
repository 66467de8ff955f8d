/*
 * Keeps a list of side bands and the side-panel menu in step. The band at list position p has menu
 * id 200 + p, and its item also carries the band's interface pointer, which leads a menu choice
 * back to the band. Adding a band fills both and then hands it a parent widget; removing one
 * closes the gap in both.
 */
#include "input/plugin/cPlugins_Sideband.h"

#include "input/plugin/mPluginCaption.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"

namespace {
cPopMenu* sidebarMenu() { return uikitGlobals().gSidebarMenu.get(); }

QWidget* sideBandParent()
{
    IMainForm* main = mainGlobals().gMainForm;
    return main ? main->SideBandParentHwnd() : nullptr;
}
} // namespace

void cPlugins_Sideband::AddBand(tw::TWRef<tw::ITWSideBand> obj)
{
    if (!obj) return;
    // The caption is fetched before anything changes, so a throw here leaves menu and list as they
    // were.
    const QString caption = PluginCaption(obj.get());
    const int id = 201 + m_items.Count();
    if (cPopMenu* menu = sidebarMenu()) {
        menu->Add(caption, MF_STRING, quintptr(id));
        menu->SetItemParam(quintptr(obj.get()), UINT(id), false);
    }
    tw::ITWSideBand* band = obj.get();
    m_items.Append(std::move(obj));
    QWidget* parent = sideBandParent();
    PluginCall("Plugin SetParent", band, [&] { return band->SetParent(parent); });
}

void cPlugins_Sideband::RemoveBand(tw::ITWUnknown* obj)
{
    const int at = m_items.IndexOf(obj);
    if (at < 1) return;
    if (cPopMenu* menu = sidebarMenu()) {
        menu->DeleteItem(UINT(200 + at), true);
        // Ids move down in rising order, each into the number just freed: with three bands and the
        // first removed, 202 becomes 201, then 203 becomes 202.
        for (int k = at; k <= m_items.Count() - 1; ++k) menu->SetItemID(UINT(k + 200), UINT(k + 201), false);
    }
    m_items.RemoveAt(at);
}

void cPlugins_Sideband::ShowBand(int id, bool bShow)
{
    cPopMenu* menu = sidebarMenu();
    if (!menu) return;
    // The item's data names the band; a band no longer registered is not
    // called.
    const int at = m_items.PositionOfPointer(reinterpret_cast<const void*>(menu->GetItemParam(UINT(id), false)));
    tw::ITWSideBand* band = m_items.At(at);
    if (!band) return;
    PluginCall("Plugin Show", band, [&] { return band->Show(bShow ? tw::TW_TRUE : tw::TW_FALSE); });
}

void cPlugins_Sideband::HideBands()
{
    // The throw ends the loop, so bands after the failing one are not asked to hide.
    for (int p = 1; p <= m_items.Count(); ++p) {
        tw::ITWSideBand* band = m_items.At(p);
        if (!PluginCall("Plugin Show", band, [&] { return band->Show(tw::TW_FALSE); }))
            throw AppError(AppError::InvalidProcedureCall, QStringLiteral("HideBands: a band failed"));
    }
}

void cPlugins_Sideband::Resize(int x, int y, int cx, int cy)
{
    for (int p = 1; p <= m_items.Count(); ++p) {
        tw::ITWSideBand* band = m_items.At(p);
        PluginCall("Plugin Resize", band, [&] { return band->Resize(x, y, cx, cy); });
    }
}
