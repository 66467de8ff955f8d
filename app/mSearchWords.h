// The keyword history of the search box: section "SearchWord" of
// tarnwick.ini (SearchWordCount and Word1..Wordn), which the search box
// reads and adds to and the options' clearing empties.
#pragma once
#include "platform/SaveResult.h"

#include <QString>
#include <QStringList>

class cINIFile;

// The list entry of the search box that clears the keyword history.
inline constexpr char16_t kClearSearchWordsEntry[] = u"清空历史搜索关键字列表";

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
