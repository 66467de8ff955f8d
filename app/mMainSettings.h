// The main settings load and save: the proxy list in the stream "proxy" of
// Config.dat, the keys of [Proxy], [Other], [Favorite], [MouseEvent] and
// [Addbar Key], and the settings save that writes them back together with
// the other groups. The main window calls these at its creation, from its
// save timer and at shut-down; the options dialog and the quick-options menu
// call SaveSettingsToIni(false) after a change.
#pragma once
#include "platform/SaveResult.h"

#include <cstdint>

// Reads the stream "proxy" into gProxies / gProxyCount. A stream that cannot
// be opened or is damaged gives an empty list (logged) and keeps the stored
// list from being written over in this run.
void LoadProxyList();
// Writes gProxies into the stream "proxy"; nothing when the stream cannot be
// opened or the list could not be read in this run (logged, and the result
// says so).
[[nodiscard]] SaveResult SaveProxyList();

// Loads [Proxy], [Other], [Favorite], [MouseEvent], then the search-address
// list, the drag actions and [Addbar Key]. A value kept as text that is no
// number takes its key's default.
void LoadSettingsFromIni();

// Writes the settings. nExit false (an explicit save) or SaveWhenExit 1:
// all keys and groups; then SaveWhenExit when it was changed; in every case
// the frequently used favourites, the URL filter, the page rules and
// [WebAutoRun]. The crash marker IsNormal is not written here. Every key
// of tarnwick.ini goes in with one replacement of the file. A step that
// fails is logged and the save goes on; the result is whole only when every
// step was, and gives the reasons of those that were not.
[[nodiscard]] SaveResult SaveSettingsToIni(bool nExit);
// Writes the bar switches of [Toolbar], unless nExit is true while
// SaveWhenExit is not 1.
[[nodiscard]] SaveResult SaveToolSettingsToIni(bool nExit);
// Writes the button places of the main and the small tool bar.
[[nodiscard]] SaveResult SaveToolbarButtonPos();

// [Addbar Key] <-> gAddbarKey*.
void LoadAddbarKeys();
[[nodiscard]] SaveResult SaveAddbarKeys();
