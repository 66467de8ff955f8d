#include "input/plugin/PluginGlobals.h"

#include "input/plugin/cOutPortInfo.h"
#include "input/plugin/cPlugin.h"
#include "input/plugin/cPlugins_Command.h"
#include "input/plugin/cPlugins_Menu.h"
#include "input/plugin/cPlugins_Sideband.h"
#include "input/plugin/cPlugins_Toolband.h"
#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "app/mSettingIO.h"
#include "platform/profile.h"
#include "uikit/cPopMenu.h"

PluginGlobals::PluginGlobals() = default;
PluginGlobals::~PluginGlobals() = default;

namespace {
std::unique_ptr<PluginGlobals>& pluginHolder()
{
    static std::unique_ptr<PluginGlobals> g = std::make_unique<PluginGlobals>();
    return g;
}
} // namespace

PluginGlobals& pluginGlobals() { return *pluginHolder(); }

void resetPluginGlobals()
{
    // The plug-in records first: their objects may still hold registrations.
    PluginGlobals& g = *pluginHolder();
    g.gPlugins.assign(1, nullptr);
    g.gPluginCount = 0;
    pluginHolder() = std::make_unique<PluginGlobals>();
}

namespace {
void makePluginMenuPopup(PluginGlobals& g)
{
    g.gPluginMenuPopup = std::make_unique<cPopMenu>();
    g.gPluginMenuPopup->Create(0);
    // Until a plug-in adds a command the menu says it has none.
    g.gPluginMenuPopup->Add(QStringLiteral("(空)"), MF_STRING | MF_GRAYED | MF_DISABLED, 0);
}
} // namespace

void AttachPluginMenu(void* toolsMenu)
{
    PluginGlobals& g = pluginGlobals();
    const HMENU tools = HMENU(quintptr(toolsMenu));
    if (!tools || !IsMenu(tools)) return;
    // A main menu destroyed before (a window closed in this run) took the
    // pop-up with it.
    if (!g.gPluginMenuPopup || !IsMenu(g.gPluginMenuPopup->hwnd())) {
        if (g.gPluginMenuPopup) g.gPluginMenuPopup->NODestroy = true;
        makePluginMenuPopup(g);
    }
    AppendMenuW(tools, MF_SEPARATOR, 0, QString());
    AppendMenuW(tools, MF_POPUP, quintptr(g.gPluginMenuPopup->hwnd()), QStringLiteral("插件(&P)"));
    g.gPluginMenuPopup->NODestroy = true;
}

void CreatePluginObjects()
{
    PluginGlobals& g = pluginGlobals();
    if (!g.gOutPortInfo) g.gOutPortInfo = std::make_unique<cOutPortInfo>();
    if (!g.gPluginMenuPopup) makePluginMenuPopup(g);
    if (!g.gPluginMenus) g.gPluginMenus = std::make_unique<cPlugins_Menu>();
    if (!g.gPluginSidebands) g.gPluginSidebands = std::make_unique<cPlugins_Sideband>();
    if (!g.gPluginToolbands) g.gPluginToolbands = std::make_unique<cPlugins_Toolband>();
    if (!g.gPluginCommands) g.gPluginCommands = std::make_unique<cPlugins_Command>();
    // A list not read in this run is left as it is stored.
    settingsServices().savePluginList = [] {
        return pluginGlobals().gPluginListLoaded ? SavePluginList()
                                                 : KeepStoredList(QStringLiteral("SavePluginList"));
    };
}

void LoadPluginListOnce()
{
    PluginGlobals& g = pluginGlobals();
    if (g.gPluginListLoaded)
        return;
    // A load that fails part-way leaves the list unsaved: short, it would
    // lose the plug-ins after the failure. So does a settings file that
    // cannot be read (it would read as no plug-ins).
    if (!profile::FileReadable(TarnwickIniPath())) {
        LogSettingsFailure(QStringLiteral("LoadPluginList: %1 cannot be read").arg(TarnwickIniPath()));
        return;
    }
    LoadPluginList();
    g.gPluginListLoaded = true;
}
