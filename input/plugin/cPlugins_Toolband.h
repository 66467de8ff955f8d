// The plug-ins' tool bands: windows shown as bands of the main window's
// rebar, listed with a check mark in the toolbars menu with ids 201, 202, ...
#pragma once
#include "input/plugin/TWPluginLib.h"
#include "input/plugin/mPluginCall.h"

#include <QList>

class CmnRebar;

// One band of a rebar as it stands there: its id and style bits.
struct RebarBandSlot {
    int id = 0;
    int style = 0;
};
// Whether a tool band added at the end of the rebar begins a row of its own.
// It would join the last row (the rows follow the break bits, hidden bands
// included); it may only where every band of that row is a plug-in's (ids
// above 200): the browser's own bars, the tab strip above all, keep their
// rows and their widths.
bool ToolbandBeginsRow(const QList<RebarBandSlot>& bands);

class cPlugins_Toolband {
public:
    void RemoveBand(tw::ITWUnknown* obj);
    // Nothing happens while the main window has no rebar. Throws AppError
    // when the band's caption cannot be had.
    void AddBand(tw::TWRef<tw::ITWToolBand> obj);
    // Hides a shown band and shows a hidden one (the menu item's check mark
    // follows).
    void ShowBand(int id);
    int Count() const { return m_items.Count(); }

private:
    CmnRebar* rebar();
    PluginCollection<tw::ITWToolBand> m_items;
};
