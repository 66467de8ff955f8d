// The plug-ins' side bands: windows shown in the side panel, listed in the
// side-panel menu with ids 201, 202, ... after the favourites (84).
#pragma once
#include "input/plugin/TWPluginLib.h"
#include "input/plugin/mPluginCall.h"

class cPlugins_Sideband {
public:
    void RemoveBand(tw::ITWUnknown* obj);
    // Throws AppError when the band's caption cannot be had.
    void AddBand(tw::TWRef<tw::ITWSideBand> obj);
    // Shows or hides the band of the side-panel menu's item id.
    void ShowBand(int id, bool bShow);
    // Hides every band; throws AppError at the first band that fails.
    void HideBands();
    void Resize(int x, int y, int cx, int cy);
    int Count() const { return m_items.Count(); }
    tw::ITWSideBand* At(int position) const { return m_items.At(position); }

private:
    PluginCollection<tw::ITWSideBand> m_items;
};
