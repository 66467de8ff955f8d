// What a run leaves for the next start of the same program folder, kept
// where the user can always write: the crash marker, what the exit could
// not save, and the plug-in guard's records. The folder is
// $XDG_CONFIG_HOME/CorvaneIE/runs/<key>/ (CORVANE_STATE_DIR overrides the
// part before <key>, for tests), the key made from the program folder's
// path, so that browsers of several program folders keep apart. A program
// folder whose tarnwick.ini cannot be written still has its crash marker.
//
// tarnwick.ini's IsNormal is written as before, and read where this folder
// holds no marker yet (the first start after an older version).
#pragma once
#include "platform/SaveResult.h"

#include <QString>

namespace runstate {

// The folder of this program folder's records (gAppPath), made when
// missing; empty when it cannot be made.
QString Folder();
// The folder's name for a program folder: a key of its path.
QString FolderKey(const QString& programFolder);

// The crash marker: 1 while a run's main window is up, 0 once a shut-down
// completed. From this folder's record, else tarnwick.ini's IsNormal
// (0 when neither has one).
int IsNormal();
// The main window's start is done: the marker becomes 1 (tarnwick.ini's
// IsNormal is part of the start's own save).
SaveResult MarkRunning();

// The shut-down begins: a save that fails from now on is noted (NoteSave)
// and told to the user at the next start.
void BeginExit();
// Every save the exit makes reports here (LogSaveResult does it); outside
// the exit nothing is noted.
void NoteSave(const QString& label, const SaveResult& result);
// The shut-down completed: the marker becomes 0 here and in tarnwick.ini,
// and what the exit could not save is kept for the next start.
SaveResult MarkEnded();
// The message about the last exit's failed saves, once: it is removed as
// it is taken (empty when there is none).
QString TakeExitSaveMessage();

} // namespace runstate
