// The program-wide plug-in objects: the plug-in list, the host object handed
// to every plug-in, the four registries of what plug-ins offer and the
// pop-up of the plug-ins' menu commands.
#pragma once
#include <memory>
#include <vector>

class cPlugin;
class cOutPortInfo;
class cPlugins_Menu;
class cPlugins_Sideband;
class cPlugins_Toolband;
class cPlugins_Command;
class cPopMenu;

struct PluginGlobals {
    // Entries 1..gPluginCount are used; entry 0 stays empty.
    std::vector<std::shared_ptr<cPlugin>> gPlugins{nullptr};
    int gPluginCount = 0;
    // The stored list has been read in this run: until then nothing may
    // write the list back (it would be saved empty).
    bool gPluginListLoaded = false;
    std::unique_ptr<cOutPortInfo> gOutPortInfo;
    std::unique_ptr<cPlugins_Menu> gPluginMenus;
    std::unique_ptr<cPlugins_Sideband> gPluginSidebands;
    std::unique_ptr<cPlugins_Toolband> gPluginToolbands;
    std::unique_ptr<cPlugins_Command> gPluginCommands;
    std::unique_ptr<cPopMenu> gPluginMenuPopup;

    PluginGlobals();
    ~PluginGlobals();
};

PluginGlobals& pluginGlobals();
// Drops every plug-in object and registry (tests, and the end of the run).
void resetPluginGlobals();

// Start-up: the host object, the four registries and the empty pop-up of
// menu commands, made once.
void CreatePluginObjects();

// Loads the stored plug-in list once per run (LoadPluginList) and marks it
// loaded.
void LoadPluginListOnce();

// Puts the plug-ins' menu commands into the main menu's Tools menu as the
// sub-menu "插件(&P)" (the main menu owns it from then on).
void AttachPluginMenu(void* toolsMenu);
