// Decisions of the search box, the search toolbar, the go menu's search
// addresses and the keyword history, as plain functions over plain data so
// that they can be tested without a window. The stores are section
// "Search Url" (the search-address list) and section "SearchWord" (the
// keyword history) of tarnwick.ini.
#pragma once
#include "app/AppGlobals.h"
#include "mainstate/MainGlobals.h"
#include "platform/SaveResult.h"

#include <QList>
#include <QString>
#include <QStringList>

class cINIFile;

// The list entry of the search box that clears the keyword history.
inline constexpr char16_t kClearSearchWordsEntry[] = u"清空历史搜索关键字列表";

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

// ---- Keyword history (section SearchWord) -----------------------------------

// Words 1..SearchWordCount as stored (a missing Word reads as empty).
QStringList ReadSearchWords(cINIFile& ini);
// The items of the search box's list: the words that are not blank, as
// read, followed by the clearing entry when the count is above 0.
QStringList SearchBoxItems(const QStringList& words);
// Whether the box text is a keyword the history does not hold yet: not blank,
// and no stored word equals it once both are trimmed (case-sensitive).
bool IsNewSearchWord(const QString& text, const QStringList& words);
// Appends word (unchanged) as Word n+1 and writes SearchWordCount = n+1.
SaveResult AppendSearchWord(cINIFile& ini, const QString& word);
// Deletes Word 1..SearchWordCount and SearchWordCount, in one replacement
// of the file.
SaveResult ClearSearchWords(cINIFile& ini);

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
