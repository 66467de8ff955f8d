// The plug-ins' tool bands: windows shown as bands of the main window's
// rebar, listed with a check mark in the toolbars menu with ids 201, 202, ...
#pragma once
#include "input/plugin/TWPluginLib.h"
#include "input/plugin/mPluginCall.h"

class CmnRebar;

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
