// The plug-ins' menu commands: one item each in the plug-ins' pop-up, ids
// 201, 202, ... in the order of registration.
#pragma once
#include "input/plugin/TWPluginLib.h"
#include "input/plugin/mPluginCall.h"

class cPlugins_Menu {
public:
    void RemoveMenu(tw::ITWUnknown* obj);
    // Throws AppError when the command's caption cannot be had.
    void AddMenu(tw::TWRef<tw::ITWMenuPlugin> obj);
    // Runs the command of that id (200 + position); failures are logged.
    void OnClick(int id);
    int Count() const { return m_items.Count(); }

private:
    void SetPluginMenuImage(int position);
    PluginCollection<tw::ITWMenuPlugin> m_items;
};
