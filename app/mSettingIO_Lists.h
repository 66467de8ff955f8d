// The URL filter list and the page rules, kept in the streams "urlfilter"
// and "pagerule" of Config.dat in the program folder (part of mSettingIO).
//
// "urlfilter": a 4-byte count n, then n strings with 4-byte prefixes.
// "pagerule": a 4-byte count n, then per rule Title (string), Enabled (4),
// PatternCount p (4), p pattern strings, Kind (4); for Kind 0 PopupLevel (4)
// and nine flag bytes (DlImage, DlBgSound, DlVideo, DlActiveX, DlScript,
// DlJavaApplet, OpenNew, Inherit, Force; 1 set, 0 clear), for other kinds
// ExePath and Params (strings). Strings have 4-byte prefixes throughout.
//
// A list that cannot be read (Config.dat locked or no compound file, a
// damaged stream) comes out empty, the failure goes to the error log, and the
// list is marked unread: its saver then writes nothing for the rest of the
// run, so that the stored list survives.
#pragma once
#include "platform/SaveResult.h"

// Fills gUrlFilters and gUrlFilterCount from "urlfilter".
void LoadUrlFilter();
// Writes "urlfilter" from the list. Every failure is logged and comes back
// in the result; a list unread in this run is kept and the result says so.
[[nodiscard]] SaveResult SaveUrlFilter();
// Fills gPageRules and gPageRuleCount from "pagerule".
void LoadPageRules();
// Writes "pagerule" from the list, as SaveUrlFilter.
[[nodiscard]] SaveResult SavePageRules();
