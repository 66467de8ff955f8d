// The saved page lists of Config.dat ("openedpages": the pages open now, in
// slot order; "closepages": the recently closed pages, oldest first) and the
// page group of section PageGroupTmp of tarnwick.ini.
//
// Stream layout (little-endian): a 4-byte signed count, then per entry the
// title and the address, each a 4-byte signed byte length followed by that
// many bytes of UTF-16LE text. A stream is written from its start; readers
// stop after count entries and take a negative count as 0.
//
// A stored list is not written over while it is kept: after a run that did
// not end cleanly both lists are kept until the user has chosen in the page
// manager what to reopen. A list found damaged when read is first copied
// aside, beside Config.dat, so that what could not be read is not lost.
#pragma once
#include "platform/SaveResult.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct SavedPage {
    QString Title;
    QString Url;
    bool operator==(const SavedPage&) const = default;
};

inline constexpr const char* kOpenedPagesStream = "openedpages";
inline constexpr const char* kClosedPagesStream = "closepages";

// Writes the list into the stream of the compound file. Not whole, with
// the reason, when the file or the stream cannot be opened or written, and
// while the stream is kept or was not read at the start (nothing is then
// written).
[[nodiscard]] SaveResult WritePageList(const QString& configFile, const QString& stream, const QList<SavedPage>& pages);

// Reads a stream written by WritePageList; nothing when the file or the
// stream cannot be opened. Damage (a negative count, a count past the data,
// a length past the end, an odd byte length) ends the list: the entries
// read whole stand, and damage, when given, tells what was wrong (empty for
// a sound list).
std::optional<QList<SavedPage>> ReadPageList(const QString& configFile, const QString& stream,
                                             QString* damage = nullptr);

// Keeping a stored list as it is (see above); Release lets saves go on.
void KeepPageList(const QString& stream);
void ReleasePageList(const QString& stream);
bool PageListKept(const QString& stream);

// The start looks at both page lists of configFile (within its own open of
// the file): a list that cannot be opened (the file held by another
// program past the wait, not ours to open) was not read, and nothing
// writes it for the rest of the run, so that the list saved before stays.
// Each such list is logged.
void CheckPageListsRead(const QString& configFile);
// Whether the start could not read the list (see above).
bool PageListUnread(const QString& stream);
// What the user calls the list of a stream ("页面列表").
QString PageListName(const QString& stream);

// A stream of a 4-byte count and that many records of `width` texts each
// (a 4-byte length prefix, read only when the length can be right: not
// negative, even, within the stream), read from its start; nothing when
// the file or the stream cannot be opened. Damage ends the list: the
// records read whole stand, and damage, when given, tells what was wrong,
// naming the record as `name` i of n (empty for a sound list).
std::optional<QList<QStringList>> ReadTextRecords(const QString& file, const QString& stream, int width,
                                                   const QString& name, QString* damage = nullptr);

// Copies the stream's bytes into the file <configFile>.<stream>.damaged-
// YYYYMMDD-HHMMSS; the copy's path, empty when it could not be made.
QString SetDamagedStreamAside(const QString& configFile, const QString& stream);

// The pages of the page table worth saving as open: every page whose address
// is not empty ("about:blank" included), in slot order.
QList<SavedPage> OpenPagesToSave(const QList<SavedPage>& slotOrder);

// Section PageGroupTmp: Count (with one blank in front) and URL1..URLn, in
// one replacement of the file.
[[nodiscard]] SaveResult SavePageGroup(const QString& iniFile, const QStringList& addresses);
// The addresses of the saved group: Count read as a number (leading blanks
// dropped, rounded); a missing URLi reads "about:blank"; a missing or
// non-numeric Count gives none.
QStringList LoadPageGroup(const QString& iniFile);
