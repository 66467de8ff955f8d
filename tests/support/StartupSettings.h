// The settings loads a start performs before the main window shows: the
// groups of tarnwick.ini, the URL filter and page rules, the search lists,
// the proxy list and the main settings, in the start order, with one open
// of Config.dat as the start has. Shared by tests and the load benchmark.
#pragma once
#include "app/AppGlobals.h"
#include "app/cStorage.h"
#include "app/mMainSettings.h"
#include "app/mSettingIO.h"
#include "app/mSettingIO_Lists.h"

inline void LoadStartupSettings()
{
    const cStorageSession configDat(ProgramFilePath(QStringLiteral("Config.dat")));
    EnsureIniFile();
    LoadUrlFilter();
    LoadDownloadControl();
    LoadPageRules();
    LoadSearchEngines();
    LoadMultiSearch();
    LoadDownloadSettings();
    LoadWebAutoRun();
    LoadProxyList();
    LoadSettingsFromIni();
}
