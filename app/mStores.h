// The stores of the program folder checked at start: a damaged Config.dat,
// cboard.dat or tarnwick.ini is set aside under a dated name so that a fresh
// file takes this run's lists and settings; a file another process holds is
// left alone (its lists are then not saved over). A program folder that
// cannot be written is reported, and the browser runs on.
#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <sys/types.h>

class QObject;
class QWidget;

enum class StoreState {
    Fine,    // readable, or not there yet (the first save creates it)
    Held,    // held or locked by another process, or not ours to open
    Damaged, // its content cannot be read: empty, cut short, not our format
};

// A compound file (Config.dat, cboard.dat). Anything but a plain file in
// its place is damaged, found without opening it.
StoreState CompoundFileState(const QString& path);
// A settings file (tarnwick.ini): damaged when it is not a plain file, is
// larger than any settings file (found by its size, nothing read), is
// empty, holds NUL bytes (a write cut short by a crash) or has no section
// at all.
StoreState IniFileState(const QString& path);

struct SetAsideStore {
    QString Name;       // "Config.dat"
    QString SetAsideAs; // full path of the dated copy
};

// Checks Config.dat, cboard.dat and tarnwick.ini of the program folder,
// renames each damaged one to its dated name and logs it. Returns what was
// set aside (a file that could not be renamed is logged and not listed).
QList<SetAsideStore> SetAsideDamagedStores(const QDateTime& now);

// The message telling the user what was set aside and where.
QString DamagedStoresMessage(const QList<SetAsideStore>& stores);

// The message telling the user that a store (Config.dat) stayed held by
// another process past the wait, so that lists of it were not read or
// saved. `byThisProgram`: the holder is known to be another browser (on the
// same program folder); else it is named only as another program.
QString StoreInUseMessage(const QString& file, bool byThisProgram);

// The message telling the user that tarnwick.ini is there but could not be
// read, so that this run uses the defaults and writes none of its settings.
QString SettingsFileUnreadMessage(const QString& file);

// The message telling the user which files of the program folder were not
// plain files (a FIFO, a device, a folder) and were left unread, so that
// some menus, icons or pictures may be missing.
QString NotPlainFilesMessage(const QStringList& paths);
// The message telling the user which files were larger than what they
// hold ever is and were left unread.
QString TooLargeFilesMessage(const QStringList& paths);
// From now on, every file refused by the reader (not a plain file, or over
// its cap) is logged, and told in a warning from the event loop (those
// found together in one warning); one moved aside is told as a damaged
// store. The settings file is told by the start's look at the stores.
void InstallNotPlainFileNotices();

// True when a file can be created in the folder.
bool ProgramFolderWritable(const QString& folder);
// The log's line for a program folder of the given mode that the group or
// others may write in (they could put files of their own in place of the
// stores and their lock files); empty when only its owner may.
QString OpenFolderNote(const QString& folder, mode_t mode);
// Writes that line into Error.Log, once per process, when the program
// folder is so.
void NoteOpenProgramFolder(const QString& folder);
QString UnwritableFolderMessage(const QString& folder);

// A warning of the start in a message box owned by `owner`, not modal: the
// browser goes on while it is read. The warnings show one after the other:
// one given while another is open waits until that one is closed.
void ShowStartWarning(QWidget* owner, const QString& text);
// The same, given from anywhere (any thread, inside any handler): shown
// from the event loop, without owner; nothing without an application.
void ShowStartWarningLater(const QString& text);
// True while a start warning is open or waiting to show.
bool StartWarningsPending();
// Runs `then` once no start warning is open or waiting (at once when none
// is), unless `context` is gone by then. A question the start asks later
// waits this way, so that it never opens on top of a warning.
void AfterStartWarnings(QObject* context, std::function<void()> then);

// What the start found, told once: the set-aside stores, an unwritable
// program folder and the saves the last exit could not make, each in a
// message box owned by `owner` (not modal: the
// browser goes on while it is read).
void ReportStoreProblems(QWidget* owner, const QList<SetAsideStore>& setAside, bool folderWritable,
                         const QString& folder);
