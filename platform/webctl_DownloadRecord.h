// What a download leaves on disk while it runs, as plain functions: the
// exact names of its temporary files, their removal by those names, and the
// record of the downloads under way that a start after a crash reads to
// remove what the crashed run left (webctl_Download.h keeps the record).
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace webctl {

// The files a download with the temporary name `part` may leave while it
// runs: the part itself and the engine's own name for it, exact names.
QStringList TemporaryFilesOf(const QString& part);
// Removes each of `paths`, the exact name and nothing else (a name is never
// a pattern); a folder stays. The paths that are still there.
QStringList RemoveDownloadFiles(const QStringList& paths);

// The record of the downloads under way: the exact names of their
// temporary files, one a line (percent-encoded, so any name fits on its
// line), under a first line that says what the file is. Reading keeps only
// names that look like a download's temporary file of this program
// (LooksLikeDownloadTemporary); anything else in the file is ignored.
QByteArray FormatDownloadRecord(const QStringList& files);
QStringList ParseDownloadRecord(const QByteArray& bytes);
// An absolute, clean path whose file name is a temporary name this program
// gives (DownloadWindow::PartNameFor) or the engine's name for it.
bool LooksLikeDownloadTemporary(const QString& path);

} // namespace webctl
