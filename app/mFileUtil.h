// How the program looks at and changes files and folders: existence tests,
// one-level folder listings, the address of an Internet shortcut file, the
// desktop shortcut of the browser, the open and save dialogs and the shell's
// file operations. File names compare without regard to case, as the
// favourites and settings files were always found.
#pragma once
#include "platform/pathcase.h"
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QWidget;

// isFile false: whether `path` is an existing folder; isFile true: whether
// `path` exists and is not a folder.
bool PathOrFolderExists(const QString& path, bool isFile);

// Lists the entries of one folder whose names match `pattern` ("*" and "?"
// wildcards, without regard to case), in the order the file system gives
// them: files only (`filesOnly` true) or folders only; hidden entries only
// when `withHidden` is true; never "." or "..". `names` gets the names at
// 1 .. count (element 0 stays empty). A "/" is appended to `folder` when it
// has none. A folder that cannot be read gives count 0.
void FindFilesRecursive(QString& folder, const QString& pattern, qint32& count,
                        QStringList& names, bool filesOnly, bool withHidden);

// The address stored in an Internet shortcut file (key URL of section
// InternetShortcut), or an empty string. Never fails.
QString ReadUrlShortcut(const QString& file);

// The desktop folder's path without a trailing "/"; empty when there is no
// desktop folder.
QString GetDesktopPath();

// Puts a shortcut to the browser ("澜钧浏览器.desktop") on the desktop unless
// one of that name is there already. With `showMessage` true the outcome is told to the user
// ("创建快捷方式成功！" or "当前环境无法创建快捷方式！"); otherwise a shortcut
// that cannot be written throws AppError to the caller.
void CreateDesktopShortcut(bool showMessage = false);

// Shows the open dialog (`isOpen` true) or the save dialog (with an
// overwrite prompt) and returns the chosen path, or an empty string when the
// user cancels. `filter` holds pairs of description and pattern separated by
// NUL characters.
QString ShowFileDialog(QWidget* owner, const QString& title, const QString& filter,
                       const QString& defaultExt, bool isOpen);


// A text (a page's title) as the name a save dialog proposes: "/", "\\" and
// control characters become "_", outer blanks and leading dots go, and it
// is cut to 100 characters; `fallback` when nothing is left.
QString SaveNameFromTitle(const QString& title, const QString& fallback);

// One file operation: 1 move, 2 copy, 3 delete (to the trash), 4 rename.
// Whether it was done. A failure leaves things as they were and a line in
// Error.Log, and `reason` (when given) gets what failed and why, for the
// caller to tell the user.
bool ShellFileOperation(const QString& from, const QString& to, qint32 operation, QString* reason = nullptr);

// ---- Files the user named ----------------------------------------------------

struct SaveResult;

// What becomes of a file that already bears the name being written.
enum class ExistingFile {
    Replace, // the new bytes take its place in one rename
    Keep,    // the write fails and the file stays as it is
};

// Writes `bytes` as the whole file `path` through a new file in the same
// folder that is synced and then renamed to `path`: until that rename the
// old file (if any) stays as it was, and a crash never leaves half a file
// under the name. Nothing is deleted first. On failure the result names the
// file and the system's reason, and no file is left beside it.
SaveResult WriteWholeFile(const QString& path, const QByteArray& bytes, ExistingFile existing);
// The same with the contents of the file `source`.
SaveResult CopyWholeFile(const QString& source, const QString& path, ExistingFile existing);
