// Decisions of the search box, the search toolbar and the go menu's search
// addresses, as plain functions over plain data so that they can be tested
// without a window. The store is section "Search Url" (the search-address
// list) of tarnwick.ini; the keyword history is in app/mSearchWords.h.
#pragma once
#include "app/AppGlobals.h"
#include "app/mSearchWords.h"
#include "mainstate/MainGlobals.h"
#include "platform/SaveResult.h"

#include <QList>
#include <QString>
#include <QStringList>

class cINIFile;

// The engine a search runs with: the current one when it is in 1..count,
// else the first; 0 when there are no engines (nothing to search).
int SearchIndexOrFirst(int current, int count);

// The address a search with engine nIndex opens, or empty when the index is
// outside 1..count or the engine has no address template. The keyword is
// always percent-encoded into the template (GBK for double-byte text).
QString EngineSearchAddress(const QList<SearchEngineEntry>& engines, int count, int nIndex, const QString& keyword);

// The engines a multi-search group runs, in the order of its searcher names:
// for each name the first engine (in table order, 1-based) whose Name is
// exactly that name; a name without an engine is skipped, a name given twice
// runs twice.
QList<int> GroupEngineIndices(const QStringList& searchers, const QList<SearchEngineEntry>& engines, int count);

// What a key pressed in the search box does.
enum class SearchKeyAction { None, Search, PopEngineMenu };
// shift: bit 1 Shift, bit 2 Ctrl, bit 4 Alt. Enter searches whatever
// modifiers are held; any other key with Ctrl and Alt but not Shift drops
// the engine menu.
SearchKeyAction SearchBoxKeyAction(int key, int shift);

// The tooltip of a search toolbar button; `text` unchanged for other ids.
QString SearchButtonToolTip(int id, const QString& text);

// ---- Search-address list (section Search Url) --------------------------------

// Reads the section: a FirstLoad of 1 (the default) ignores whatever is
// stored and starts an empty list that will be stored from then on.
SearchUrlList ReadSearchUrlList(cINIFile& ini);
// Rewrites the section whole, in one replacement of the file: FirstLoad,
// Count, then Title n and URL n.
[[nodiscard]] SaveResult WriteSearchUrlList(cINIFile& ini, const SearchUrlList& list);

// The caption of search address n in the go menu: "&1 " .. "&9 ", "&0 " for
// the tenth, two blanks from the eleventh on, then the title.
QString SearchUrlCaption(int n, const QString& title);
// The address search entry index opens with the address box text, or empty
// when the index is outside the list.
QString SearchUrlAddress(const SearchUrlList& list, int index, const QString& boxText);

// Reads and writes the main window's list (mainGlobals().gSearchUrls) in
// tarnwick.ini; what the settings load and save call.
void LoadSearchUrlList();
[[nodiscard]] SaveResult SaveSearchUrlList();
