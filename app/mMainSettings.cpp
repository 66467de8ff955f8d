#include "app/mMainSettings.h"

#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "app/cINIFile.h"
#include "app/cStorage.h"
#include "app/mProxyStream.h"
#include "app/mRunState.h"
#include "app/mSettingIO.h"
#include "app/mSettingIO_Lists.h"
#include "app/mSettingSections.h"
#include "app/mSkipStep.h"
#include "platform/AppError.h"

#include <algorithm>
#include <functional>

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

SaveResult SaveProxyList()
{
    const AppGlobals& g = appGlobals();
    if (g.gProxyListUnread) {
        LogSettingsFailure(QStringLiteral("SaveProxyList: the stored proxy list was not read in this run; it is kept"));
        return SaveResult::Failed(ListNotReadText(QStringLiteral("代理列表"), ConfigDatPath()));
    }
    cStorage storage;
    if (!storage.OpenFile(ConfigDatPath(), kProxyStream)) {
        LogSettingsFailure(QStringLiteral("SaveProxyList: cannot open %1").arg(storage.OpenFailure()));
        return SaveResult::Failed(storage.OpenFailure());
    }
    try {
        WriteProxyRecords(storage, g.gProxies, g.gProxyCount);
        storage.CloseFile();
    } catch (const AppError& e) {
        LogSettingsFailure(QStringLiteral("SaveProxyList %1 %2").arg(e.Number).arg(e.Description));
        return SaveResult::Failed(QStringLiteral("%1 (stream proxy): %2").arg(ConfigDatPath(), e.Description));
    }
    return SaveResult::Ok();
}

// ---- Load ------------------------------------------------------------------

void LoadSettingsFromIni()
{
    AppGlobals& g = appGlobals();
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    // A file that cannot be read gives the defaults below, and marks them so
    // that no save of this run writes them over what it holds.
    NoteSettingsFileRead(QStringLiteral("LoadSettingsFromIni"));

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

SaveResult SaveAddbarKeys()
{
    const AppGlobals& g = appGlobals();
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const auto key = [](const char* name, int32_t value) {
        return profile::ProfileEdit{profile::ProfileEdit::SetKey, kAddbarKey, QLatin1String(name), QString::number(value), {}};
    };
    return ini.WriteEdits({key("Enter", g.gAddbarKeyEnter), key("Shift", g.gAddbarKeyShift), key("Ctrl", g.gAddbarKeyCtrl),
                           key("Alt", g.gAddbarKeyAlt), key("CtrlShift", g.gAddbarKeyCtrlShift),
                           key("AltShift", g.gAddbarKeyAltShift)});
}

// ---- Save ------------------------------------------------------------------

namespace {

// One step of a save: its result, or its failure (an AppError or any other
// exception) as a result. A step that was not whole leaves a line in
// Error.Log under its name, and the save goes on with its next step.
SaveResult SaveStep(const QString& name, const std::function<SaveResult()>& step)
{
    SaveResult r;
    try {
        r = step();
    } catch (...) {
        const CaughtFailure failure = CurrentFailure();
        r = SaveResult::Failed(failure.description);
    }
    return LogSaveResult(name, r);
}

} // namespace

SaveResult SaveSettingsToIni(bool nExit)
{
    AppGlobals& g = appGlobals();
    SettingsServices& services = settingsServices();
    const QString iniPath = TarnwickIniPath();
    // Settings this run could not read are not written (the lists keep
    // their own marks): a save of the run's own says so in the log alone,
    // one the user asked for says why it did not save.
    const bool plainRead = !g.gSettingsFileUnread;
    SaveResult result;

    {
        // Everything this save writes into tarnwick.ini is written at the
        // end, with one replacement of the file.
        cINIBatch batch(iniPath);
        cINIFile ini;
        ini.IniFile = iniPath;
        if (!plainRead)
            result &= KeepStoredSettings(QStringLiteral("SaveSettingsToIni"), !nExit);
        if (!nExit || g.gSaveWhenExit == 1) {
            if (plainRead) {
                result &= SaveStep(QStringLiteral("SaveSettingsToIni"), [&] {
                    SaveResult keys = SaveSettingKeys(ini, mainSettingKeys());
                    QList<profile::ProfileEdit> edits;
                    const auto number = [&edits](const QString& section, const char* key, int32_t value) {
                        edits.append({profile::ProfileEdit::SetKey, section, QLatin1String(key), NumberWithBlank(value), {}});
                    };
                    if (services.rockerCommandIndex) {
                        if (const std::optional<int32_t> n = services.rockerCommandIndex(RockerGesture::LeftRight))
                            number(kMouseEvent, "Event_LeftRight", *n);
                        if (const std::optional<int32_t> n = services.rockerCommandIndex(RockerGesture::RightLeft))
                            number(kMouseEvent, "Event_RightLeft", *n);
                    }
                    number(kGeneral, "OnlyOne", g.gOnlyOne);
                    number(kGeneral, "isnew", g.gIsNew);
                    edits.append({profile::ProfileEdit::SetKey, kGeneral, QStringLiteral("IndexPage"), g.gIndexPage, {}});
                    // The crash marker IsNormal is left to the main window's start
                    // and shut-down: a save during the run must not hide a later
                    // crash.
                    keys &= ini.WriteEdits(edits);
                    return keys;
                });
            }
            if (services.saveMouseGestures)
                result &= SaveStep(QStringLiteral("cMouseEvent.Save"), [&] { return services.saveMouseGestures(iniPath); });
            result &= SaveStep(QStringLiteral("SaveDragDropEvents"), SaveDragDropEvents);
            if (services.saveSearchUrlList)
                result &= SaveStep(QStringLiteral("SaveSearchUrlList"), services.saveSearchUrlList);
            if (plainRead) {
                result &= SaveStep(QStringLiteral("SaveAddbarKeys"), SaveAddbarKeys);
                result &= SaveStep(QStringLiteral("SaveDownloadControl"), SaveDownloadControl);
            }
            result &= SaveStep(QStringLiteral("SaveToolbarButtonPos"), SaveToolbarButtonPos);
            if (plainRead) {
                result &= SaveStep(QStringLiteral("SaveDefaultSearchEngine"), SaveDefaultSearchEngine);
                result &= SaveStep(QStringLiteral("SaveMultiSearch"), SaveMultiSearch);
            }
            if (services.savePluginList)
                result &= SaveStep(QStringLiteral("SavePluginList"), services.savePluginList);
        }

        if (plainRead && g.gSaveWhenExit != g.gSaveWhenExitLoaded)
            result &= SaveStep(QStringLiteral("SaveWhenExit"), [&] { return SaveSettingKeys(ini, saveWhenExitKey()); });
        if (plainRead)
            result &= SaveStep(QStringLiteral("SaveWebAutoRun"), SaveWebAutoRun);
        result &= SaveStep(QStringLiteral("SaveSettingsToIni ") + iniPath, [&] { return batch.Commit(); });
    }

    if (services.saveMoreFavorite)
        result &= SaveStep(QStringLiteral("SaveMoreFavorite"), services.saveMoreFavorite);
    result &= SaveStep(QStringLiteral("SaveUrlFilter"), SaveUrlFilter);
    result &= SaveStep(QStringLiteral("SavePageRules"), SavePageRules);
    // Each step was noted under its own label; the whole tells no more.
    runstate::NoteFolded(result);
    return result;
}

SaveResult SaveToolSettingsToIni(bool nExit)
{
    const AppGlobals& g = appGlobals();
    if (nExit && g.gSaveWhenExit != 1)
        return SaveResult::Ok();
    if (g.gSettingsFileUnread)
        return KeepStoredSettings(QStringLiteral("SaveToolSettingsToIni"), !nExit);
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const auto key = [](const char* name, int16_t value) {
        return profile::ProfileEdit{profile::ProfileEdit::SetKey, kToolbar, QLatin1String(name), BoolFromInteger(value), {}};
    };
    return ini.WriteEdits({key("gShowMainToolbar", g.gShowMainToolbar), key("gShowAddressbar", g.gShowAddressbar),
                           key("gShowSearchbar", g.gShowSearchbar), key("gShowTabsbar", g.gShowTabsbar),
                           key("gShowSmallToolbar", g.gShowSmallToolbar), key("gShowStatusbar", g.gShowStatusbar),
                           key("gLockToolBar", g.gLockToolBar), key("gTabDownBar", g.gTabDownBar)});
}

SaveResult SaveToolbarButtonPos()
{
    const auto& positions = settingsServices().toolbarSavePositions;
    SaveResult result;
    if (!positions)
        return result;
    for (const char* bar : {"main", "small"}) {
        const QString name = QLatin1String(bar);
        if (const std::optional<QStringList> forms = positions(name))
            result &= SaveToolbarButtons(name, *forms);
    }
    return result;
}
