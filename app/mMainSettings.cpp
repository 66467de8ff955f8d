#include "app/mMainSettings.h"

#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "app/cINIFile.h"
#include "app/cStorage.h"
#include "app/mProxyStream.h"
#include "app/mSettingIO.h"
#include "app/mSettingIO_Lists.h"
#include "app/mSettingSections.h"
#include "platform/AppError.h"

#include <algorithm>

namespace {

using namespace inisection;

const QString kProxyStream = QStringLiteral("proxy");

// The keys of [Proxy], [Other], [Favorite] and [MouseEvent] that the
// settings load reads and the settings save writes, in the order it writes
// them. (SaveWhenExit is read here too but written only when it changed;
// the rocker gestures and [General] have their own owners.)
const QList<SettingKey>& mainSettingKeys()
{
    using K = SettingKey;
    static const QList<SettingKey> keys{
        {kProxy, "UseProxy", 1, K::TextNumber, &AppGlobals::gUseProxy},
        {kProxy, "UseIndex", 0, K::TextNumber, &AppGlobals::gProxyIndex},
        {kOther, "LockPresentWeb", 0, K::TextNumber, &AppGlobals::gLockPresentWeb},
        {kOther, "isLockNew", 0, K::TextNumber, &AppGlobals::gIsLockNew},
        {kOther, "PreventPopWindow", 2, K::TextNumber, &AppGlobals::gPreventPopWindow},
        {kOther, "BlockWebDialog", 1, K::TextNumber, &AppGlobals::gBlockWebDialog},
        {kOther, "DragDropSaveImageFolder", 0, K::Text, &AppGlobals::gDragDropSaveImageFolder},
        {kOther, "DragDropSaveTextFolder", 0, K::Text, &AppGlobals::gDragDropSaveTextFolder},
        {kOther, "EnableUrlFilter", 1, K::TextNumber, &AppGlobals::gEnableUrlFilter},
        {kOther, "EnablePageRule", 1, K::TextNumber, &AppGlobals::gEnablePageRule},
        {kFavorite, "UseDefaultPath", 1, K::Int, &AppGlobals::gFavUseDefaultPath},
        {kFavorite, "CustomPath", 0, K::Text, &AppGlobals::gFavCustomPath},
        {kFavorite, "SinglLineMenu", 1, K::Int, &AppGlobals::gFavSinglLineMenu},
        {kFavorite, "ShowHiddenFile", 0, K::Int, &AppGlobals::gFavShowHiddenFile},
        {kMouseEvent, "ScrollRate", 2, K::TextNumber, &AppGlobals::gScrollRate},
        {kMouseEvent, "ScrollRate2", 4, K::TextNumber, &AppGlobals::gScrollRate2},
        {kMouseEvent, "RollInvert", 0, K::TextNumber, &AppGlobals::gRollInvert},
        {kMouseEvent, "Rollmode", 0, K::TextNumber, &AppGlobals::gRollmode},
        {kMouseEvent, "EnableDragLink", 1, K::TextNumber, &AppGlobals::gEnableDragLink},
    };
    return keys;
}

// Read with the others, written only when the user changed it.
const QList<SettingKey>& saveWhenExitKey()
{
    static const QList<SettingKey> key{{kOther, "SaveWhenExit", 1, SettingKey::TextNumber, &AppGlobals::gSaveWhenExit}};
    return key;
}

} // namespace

// ---- Proxy list ------------------------------------------------------------

void LoadProxyList()
{
    AppGlobals& g = appGlobals();
    g.gProxies = {ProxyEntry{}};
    g.gProxyCount = 0;
    g.gProxyListUnread = false;

    cStorage storage;
    if (!storage.OpenFile(ConfigDatPath(), kProxyStream)) {
        // Config.dat locked or not a compound file: nothing to show, and the
        // stored list must survive this run.
        g.gProxyListUnread = true;
        LogSettingsFailure(QStringLiteral("LoadProxyList: cannot open %1 stream proxy").arg(ConfigDatPath()));
        return;
    }
    try {
        QList<ProxyEntry> proxies = ReadProxyRecords(storage);
        g.gProxyCount = int32_t(proxies.size()) - 1;
        g.gProxies = std::move(proxies);
    } catch (const AppError& e) {
        g.gProxies = {ProxyEntry{}};
        g.gProxyCount = 0;
        g.gProxyListUnread = true;
        LogSettingsFailure(QStringLiteral("LoadProxyList %1 %2").arg(e.Number).arg(e.Description));
    }
}

void SaveProxyList()
{
    const AppGlobals& g = appGlobals();
    if (g.gProxyListUnread) {
        LogSettingsFailure(QStringLiteral("SaveProxyList: the stored proxy list was not read in this run; it is kept"));
        return;
    }
    cStorage storage;
    if (!storage.OpenFile(ConfigDatPath(), kProxyStream))
        return;
    WriteProxyRecords(storage, g.gProxies, g.gProxyCount);
    storage.CloseFile();
}

// ---- Load ------------------------------------------------------------------

void LoadSettingsFromIni()
{
    AppGlobals& g = appGlobals();
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();

    LoadSettingKeys(ini, mainSettingKeys());
    const int32_t eventLeftRight = ini.ReadInt(kMouseEvent, QStringLiteral("Event_LeftRight"), 0);
    const int32_t eventRightLeft = ini.ReadInt(kMouseEvent, QStringLiteral("Event_RightLeft"), 0);
    LoadSettingKeys(ini, saveWhenExitKey());

    SettingsServices& services = settingsServices();
    if (services.setRockerCommand) {
        services.setRockerCommand(RockerGesture::LeftRight, eventLeftRight);
        services.setRockerCommand(RockerGesture::RightLeft, eventRightLeft);
    }

    g.gSaveWhenExitLoaded = g.gSaveWhenExit;
    if (g.gProxyIndex > g.gProxyCount)
        g.gProxyIndex = int16_t(g.gProxyCount);

    if (services.loadSearchUrlList)
        services.loadSearchUrlList();
    LoadDragDropEvents();
    LoadAddbarKeys();
}

void LoadAddbarKeys()
{
    AppGlobals& g = appGlobals();
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const auto read = [&ini](const char* key, int32_t defaultValue, int32_t lowest) {
        const int32_t value = ini.ReadInt(kAddbarKey, QLatin1String(key), defaultValue);
        return value < lowest || value > 6 ? defaultValue : value;
    };
    g.gAddbarKeyEnter = read("Enter", 3, 1);
    g.gAddbarKeyCtrl = read("Ctrl", 3, 0);
    g.gAddbarKeyShift = read("Shift", 1, 0);
    g.gAddbarKeyAlt = read("Alt", 2, 0);
    g.gAddbarKeyCtrlShift = read("CtrlShift", 4, 0);
    g.gAddbarKeyAltShift = read("AltShift", 5, 0);
}

void SaveAddbarKeys()
{
    const AppGlobals& g = appGlobals();
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    ini.WriteKey(kAddbarKey, QStringLiteral("Enter"), QString::number(g.gAddbarKeyEnter));
    ini.WriteKey(kAddbarKey, QStringLiteral("Shift"), QString::number(g.gAddbarKeyShift));
    ini.WriteKey(kAddbarKey, QStringLiteral("Ctrl"), QString::number(g.gAddbarKeyCtrl));
    ini.WriteKey(kAddbarKey, QStringLiteral("Alt"), QString::number(g.gAddbarKeyAlt));
    ini.WriteKey(kAddbarKey, QStringLiteral("CtrlShift"), QString::number(g.gAddbarKeyCtrlShift));
    ini.WriteKey(kAddbarKey, QStringLiteral("AltShift"), QString::number(g.gAddbarKeyAltShift));
}

// ---- Save ------------------------------------------------------------------

void SaveSettingsToIni(bool nExit)
{
    AppGlobals& g = appGlobals();
    SettingsServices& services = settingsServices();
    const QString iniPath = TarnwickIniPath();

    if (!nExit || g.gSaveWhenExit == 1) {
        cINIFile ini;
        ini.IniFile = iniPath;
        const auto number = [&ini](const QString& section, const char* key, int32_t value) {
            ini.WriteKey(section, QLatin1String(key), NumberWithBlank(value));
        };
        SaveSettingKeys(ini, mainSettingKeys());
        if (services.rockerCommandIndex) {
            if (const std::optional<int32_t> n = services.rockerCommandIndex(RockerGesture::LeftRight))
                number(kMouseEvent, "Event_LeftRight", *n);
            if (const std::optional<int32_t> n = services.rockerCommandIndex(RockerGesture::RightLeft))
                number(kMouseEvent, "Event_RightLeft", *n);
        }
        number(kGeneral, "OnlyOne", g.gOnlyOne);
        number(kGeneral, "isnew", g.gIsNew);
        ini.WriteKey(kGeneral, QStringLiteral("IndexPage"), g.gIndexPage);
        // The crash marker IsNormal is left to the main window's start and
        // shut-down: a save during the run must not hide a later crash.

        if (services.saveMouseGestures)
            services.saveMouseGestures(iniPath);
        SaveDragDropEvents();
        if (services.saveSearchUrlList)
            services.saveSearchUrlList();
        SaveAddbarKeys();
        SaveDownloadControl();
        SaveToolbarButtonPos();
        SaveDefaultSearchEngine();
        SaveMultiSearch();
        if (services.savePluginList)
            services.savePluginList();
    }

    if (g.gSaveWhenExit != g.gSaveWhenExitLoaded) {
        cINIFile ini;
        ini.IniFile = iniPath;
        SaveSettingKeys(ini, saveWhenExitKey());
    }

    if (services.saveMoreFavorite)
        services.saveMoreFavorite();
    SaveUrlFilter();
    SavePageRules();
    SaveWebAutoRun();
}

void SaveToolSettingsToIni(bool nExit)
{
    const AppGlobals& g = appGlobals();
    if (nExit && g.gSaveWhenExit != 1)
        return;
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const auto write = [&ini](const char* key, int16_t value) {
        ini.WriteKey(kToolbar, QLatin1String(key), BoolFromInteger(value));
    };
    write("gShowMainToolbar", g.gShowMainToolbar);
    write("gShowAddressbar", g.gShowAddressbar);
    write("gShowSearchbar", g.gShowSearchbar);
    write("gShowTabsbar", g.gShowTabsbar);
    write("gShowSmallToolbar", g.gShowSmallToolbar);
    write("gShowStatusbar", g.gShowStatusbar);
    write("gLockToolBar", g.gLockToolBar);
    write("gTabDownBar", g.gTabDownBar);
}

void SaveToolbarButtonPos()
{
    const auto& positions = settingsServices().toolbarSavePositions;
    if (!positions)
        return;
    for (const char* bar : {"main", "small"}) {
        const QString name = QLatin1String(bar);
        if (const std::optional<QStringList> forms = positions(name))
            SaveToolbarButtons(name, *forms);
    }
}
