// The search engines of the search box as the options edit them: the file
// search/searchs.ini (one section per engine, in list order) kept in step
// with the program-wide list. Plain functions over a file path and the
// list, so that a table of cases can drive them without a window.
#pragma once
#include "app/AppGlobals.h"
#include "platform/SaveResult.h"

#include <QList>
#include <QString>

namespace options {

// The engine file of the program folder.
QString SearchEngineFilePath();

// What an address typed for an engine is: acceptable (empty makes a
// separator line), or refused with the reason.
enum class EngineAddress { Ok, NoKeyword, TooLong };
// The keyword mark must stand after the first character; the settings
// file reads back at most 1,023 characters of a value.
EngineAddress CheckEngineAddress(const QString& url);
// The message for a refused address (empty for Ok).
QString EngineAddressMessage(EngineAddress check);
// The check of the address a save would store for an engine: only an
// address the user changed from what the boxes showed is checked. An engine
// stored without the mark (one that posts its words) saves as it stands.
EngineAddress CheckEditedEngineAddress(const QString& shownFirst, const QString& shownNow);

// Stores a new engine as its own section named by the title (also when
// empty): keys "name", "title" and "url". Refused, with nothing written,
// when a section of that name exists already (names compare without
// regard to case, as the file's readers compare them): the result then
// says so and `refused` is set. Fails, changing nothing, when the file
// exists but cannot be read.
SaveResult AddEngineSection(const QString& path, const QString& title, const QString& url, bool* refused = nullptr);

// Removes the section that holds the engine: the first whose Name and
// Title are the engine's, else the section named by its Name; `found` tells
// whether one did. Fails when the file cannot be read or written.
SaveResult DeleteEngineSection(const QString& path, const SearchEngineEntry& engine, bool* found = nullptr);

// Writes engine i of the list into the i-th section of the file, every key
// that differs from what the section holds (the engine moves with its name,
// type and texts). Engines beyond the file's sections are dropped from the
// list, sections beyond the list are left alone; `count` becomes the number
// written. A file that cannot be read fails the save and leaves the list as
// it was; a key that cannot be written fails it too.
SaveResult SaveEngineSections(const QString& path, QList<SearchEngineEntry>& engines, int32_t& count);

} // namespace options
