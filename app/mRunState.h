// What a run leaves for the next start of the same program folder, kept
// where the user can always write: the crash marker, what the exit could
// not save, and the plug-in guard's records. The folder is
// $XDG_CONFIG_HOME/CorvaneIE/runs/<key>/ (CORVANE_STATE_DIR overrides the
// part before <key>, for tests), the key made from the program folder's
// path, so that browsers of several program folders keep apart. A program
// folder whose tarnwick.ini cannot be written still has its crash marker.
//
// Several browsers may run on one program folder (OnlyOne=1), so each run
// keeps a crash marker of its own (run-<pid>.ini) and, for as long as it
// lives, holds the marker's lock (earlier versions held a lock file beside
// it, run-<pid>.lock, which still counts). A marker that says "running" is a
// crash only when its run holds no lock: a browser that still runs beside a
// new start has not crashed. The run that comes after a crash takes the dead
// runs' markers over when its own start is done. run.ini keeps the folder's
// marker of older versions (one for the folder), which this version only
// ever sets to "0".
//
// These are the run's own files (platform/livelock): written as new files
// that replace what stands at their names, never through a link; read only
// when they are plain files of a sane size. Anything else under a marker's
// or page list's name is set aside beside itself and logged.
//
// tarnwick.ini's IsNormal is written as before, and read where this folder
// holds no marker yet (the first start after an older version).
#pragma once
#include "platform/SaveResult.h"
#include "platform/livelock.h"
#include "platform/profile.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace runstate {

// The folder of this program folder's records (gAppPath), made when
// missing; empty when it cannot be made.
QString Folder();
// The folder's name for a program folder: a key of its path.
QString FolderKey(const QString& programFolder);

// One run's own marker, and whether that run still holds its lock.
struct RunMarker {
    int isNormal = 0;
    bool alive = false;
};
// What a start finds of the runs before it.
struct Markers {
    QList<RunMarker> runs; // the runs' own markers
    int folder = -1;       // run.ini's marker of older versions; -1: none
    int settings = 0;      // tarnwick.ini's IsNormal
};
// 1 when a run that is gone ended without completing its shut-down: its
// own marker says "running" and it holds no lock, or an older version left
// the folder's marker at 1. tarnwick.ini counts only where the folder holds
// no marker of either kind. A run that still lives is never a crash.
int DecideIsNormal(const Markers& markers);

// The crash marker as the start reads it: 1 when a run that is gone ended
// without its shut-down (DecideIsNormal over this folder's markers).
int IsNormal();
// The main window's start is done: this run takes its lock and its marker
// becomes 1 (tarnwick.ini's IsNormal is part of the start's own save); the
// markers of the runs that are gone are taken over (removed).
SaveResult MarkRunning();

// A checkpoint of the page lists: this run's marker is still at its name
// (a cleaner or a user may have removed it while the run goes on, and a
// crash would then go unnoticed), or it is written again with what it held,
// as a new file of this run's that replaces whatever took the name. Nothing
// before the start's marker and after the shut-down. The failure, when it
// could not be written; the caller logs it.
SaveResult KeepOwnMarker();

// This run's own copy of its page lists (the streams of Config.dat), kept
// beside its marker: a browser beside it saves its own pages to Config.dat,
// and a crash of this run must still find this run's. Empty when the
// folder cannot be made.
QString PagesFile();
// The page lists that the runs that are gone without their shut-down kept
// of their own, the one written last first; empty when there is none, and
// Config.dat's lists stand for the last run's. A reader takes the first
// that it can read.
QStringList DeadRunPages();

// The shut-down begins: a save that fails from now on is noted (NoteSave)
// and told to the user at the next start; no box opens any more
// (AppGlobals::gClosing).
void BeginExit();
// Every save the exit makes reports here (LogSaveResult does it); outside
// the exit nothing is noted.
void NoteSave(const QString& label, const SaveResult& result);
// The result of a save folded from steps that each were noted on their own
// (a save of several groups): noted again, it would tell each step twice.
// The next NoteSave of exactly this result is passed over.
void NoteFolded(const SaveResult& result);
// The shut-down completed: this run's marker goes, the folder's marker and
// tarnwick.ini's become 0, and what the exit could not save is kept for the
// next start.
SaveResult MarkEnded();
// The message about the last exit's failed saves, once: it is removed as
// it is taken (empty when there is none).
QString TakeExitSaveMessage();

// Why a save failed, as the next start tells the user.
enum class SaveCause {
    Other,       // none of those below: the reason's own words are told
    Held,        // another program holds the file (or its folder's save lock)
    NotWritable, // the file or its folder cannot be written
    DiskFull,    // no space left on the disk
    NotPlain,    // a folder, a link or a device stands under the file's name
    NotRead,     // not read at the start, so not saved over
    OtherOwner,  // its lock file belongs to another user
    Link,        // a symbolic link stands under its lock file's name
    OpenToOthers, // its lock file may be opened by others and cannot be made private
};
// The cause a save's reason tells of, from the words the saves and the
// system give it ("…/Config.dat: The file is in use": Held).
SaveCause CauseOf(const QString& reason);
// One failed save as it is kept for the next start: the save's label (as
// LogSaveResult got it, or what an earlier version noted in the user's
// words), one line of its reason, and the cause.
struct FailedSave {
    QString label;
    QString reason;
    SaveCause cause = SaveCause::Other;
};
// The line the user reads: what the save keeps in the user's words, the
// file that the label or the reason names, and the cause in Chinese
// ("常用收藏（Config.dat）：文件被另一个程序占用"); a cause without words
// of its own gives the reason as the user reads it.
QString FailedSaveLine(const FailedSave& save);
// What the user can do about a cause.
QString CauseAdvice(SaveCause cause);
// The message about the last exit's failed saves: a line for each, then
// the advice for each cause among them; empty for none.
QString ExitSaveMessage(const QList<FailedSave>& saves);

// A file of the run folder, looked at as the run's own files are: never
// through a link, never waiting, nothing read beyond maxBytes. With
// `setAside`, anything but a plain file within the bound is renamed beside
// itself and logged, and then reads as missing (*wasSetAside says so).
runfile::Found LookAtRunFile(const QString& path, bool read, bool setAside, bool* wasSetAside = nullptr,
                             qint64 maxBytes = runfile::kMaxBytes);
// Makes the edits to an INI file of the run folder, read as LookAtRunFile
// reads it and replaced as a new file (never written through a link). A
// file there that cannot be read is never written over.
SaveResult EditRunFile(const QString& path, const QList<profile::ProfileEdit>& edits, bool setAside = true);

} // namespace runstate
