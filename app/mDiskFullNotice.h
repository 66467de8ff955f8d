// A save that fails because the disk is full (no space left, the user's
// quota used up) is told to the user while the browser runs, so that space
// can be freed before the close, whose saves would fail as well: one
// warning, not modal, naming what was not saved, shown from the event loop
// once per full disk (not at every turn of the save timer). Once a save
// that failed so has written again, a disk that fills up later is told
// again. Nothing is shown once the close is under way; Error.Log keeps its
// line through the save's own logging.
#pragma once
#include "platform/SaveResult.h"

#include <QList>
#include <QPair>
#include <QString>

// Every save of a running browser reports its result here (LogSaveResult
// and the save timer's log do it), with its label as they got it.
void NoteSaveForDiskFull(const QString& label, const SaveResult& result);

// The warning's text for the saves (label, reason) that found the disk full.
QString DiskFullMessage(const QList<QPair<QString, QString>>& saves);
