// The shell services the program uses: special folders, file operations,
// starting programs and documents, desktop shortcuts, Internet shortcut
// files (.url) and folder deletion.
#pragma once
#include <functional>
#include <QString>
#include <QStringList>

namespace shell {

// ---- Special folders -------------------------------------------------------

enum : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_FAVORITES = 0x0006,
};

// The path of a special folder, without a trailing "/":
// CSIDL_DESKTOP   the desktop folder as `xdg-user-dir DESKTOP` names it:
//                 XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else
//                 the environment's XDG_DESKTOP_DIR, else $HOME/Desktop;
//                 empty when that folder does not exist or is the home
//                 folder itself (the desktop switched off);
// CSIDL_FAVORITES $HOME/Favorites (or $CORVANE_FAVORITES_DIR when set),
//                 created when missing (the favourites store of the
//                 browser); empty when it cannot be created.
// Any other folder id gives an empty string.
QString SHGetSpecialFolderPath(int csidl);

// The folder downloads go to, without a trailing "/": the download folder
// as `xdg-user-dir DOWNLOAD` names it (XDG_DOWNLOAD_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs, else of the environment) when it exists,
// else ~/Downloads when it exists, else the home folder.
QString DownloadFolder();

// The folder where the user's documents are saved, without a trailing "/":
// the documents folder as `xdg-user-dir DOCUMENTS` names it when it exists,
// else ~/Documents when it exists, else DownloadFolder() (whose last resort
// is the home folder). A documents folder named as the home folder itself
// counts as none.
QString DocumentsFolder();

// The folder of this run's temporary files (print previews, dropped
// pictures): made once under the system's temporary folder with a name
// nobody can guess, readable and writable by this user alone (mode 0700),
// removed with everything in it when the program ends. Empty when it cannot
// be made. Nothing of the program goes under a fixed name in a folder that
// other users share.
QString ProgramTempFolder();

// ---- File operations -------------------------------------------------------

enum : int {
    FO_MOVE = 1,
    FO_COPY = 2,
    FO_DELETE = 3,
    FO_RENAME = 4,
};

// Carries out one file operation on `from` (one path, or several separated
// by NUL characters):
// FO_DELETE  moves each file or folder to the desktop's trash, so that the
//            user can restore it; an entry that cannot go to the trash is
//            left as it is (nothing is deleted for good);
// FO_COPY    copies each file or folder (with its contents) into the folder
//            `to`, or to the path `to` when `to` is not an existing folder;
// FO_MOVE    the same, moving;
// FO_RENAME  renames `from` to `to` (a bare name stays in the same folder).
// An existing target is never overwritten. Returns true when every entry was
// handled; otherwise `reason`, when given, gets what failed and the system's
// reason, one line per entry.
bool SHFileOperation(int wFunc, const QString& from, const QString& to, QString* reason = nullptr);

// Renames (or moves within one file system) `from` to `to` in one step, only
// while no file or folder bears the name `to`. False when it did not, with
// the system's reason in `reason` when given.
bool RenameNoReplace(const QString& from, const QString& to, QString* reason = nullptr);

// Deletes a folder with everything in it, read-only entries included (the
// trash is not used). Throws AppError (PathNotFound when the folder does not
// exist, PermissionDenied when something could not be removed).
void DeleteFolder(const QString& path);

// ---- Starting programs and documents --------------------------------------

// Opens `file` as the shell would. With no verb, "open" or "explore":
// - an address with a scheme (http:, mailto: ...) opens in the desktop's
//   handler for it;
// - a program (an ELF executable or a script with "#!" and the execute
//   permission) is started detached with `parameters` as its argument list,
//   in `directory` when given; no shell ever parses them. A name ending in
//   ".exe" that does not exist stands for the program without that ending;
// - any other existing file or folder opens in the desktop's application for
//   its type.
// `file` relative to `directory` is taken from there. Returns false when
// nothing could be opened or started (a missing file, an unknown verb).
// `show` is how the started program's first window shows: a program of our
// own honours it (it travels in the program's environment, as the platform's
// start-up show command travels beside the command line); others ignore it.
enum class ShowWindow { Normal, Minimized };
bool ShellExecute(const QString& verb, const QString& file,
                  const QStringList& parameters = {}, const QString& directory = {},
                  ShowWindow show = ShowWindow::Normal);
// How the starter asked this program's first window to show. The request is
// taken out of the environment at the first call, so that the programs this
// one starts do not inherit it; later calls give the same answer.
ShowWindow StartShowWindow();

// Opens a web address in a new window of the desktop's default web browser
// (through QDesktopServices, which a test can redirect). Only http, https and
// ftp addresses and "about:blank" are handed over: an address a page gave
// never opens a local file or starts a program. False when the address is
// refused or nothing could open it.
bool OpenInDefaultBrowser(const QString& address);
// Whether OpenInDefaultBrowser hands the address over.
bool IsAddressForDefaultBrowser(const QString& address);

// Starts a program of our own in the background with an argument list (no
// shell), its window hidden, and does not wait for it. `finished` runs later
// on the calling thread with its exit code and the last line it wrote to its
// error output (exit code -1 when it could not start or crashed). False when
// the program could not be started at all (`finished` runs then too).
bool StartHidden(const QString& program, const QStringList& arguments,
                 std::function<void(int exitCode, const QString& message)> finished = {});

// ---- Shortcuts ---------------------------------------------------------------

// A shortcut to a program, stored as a desktop entry file (.desktop) that
// desktops show and start.
struct ShellLink {
    QString FullName;         // path of the shortcut file
    QString TargetPath;       // the program
    QStringList Arguments;    // its argument list
    QString WorkingDirectory;
    QString IconLocation;     // an icon file or an icon-theme name
    QString Description;

    // Writes the shortcut file (replacing it as a whole) and makes it
    // executable, as desktops require to start it. Throws AppError
    // (PathFileAccessError) when it cannot be written.
    void Save() const;
};

// A shortcut object for the file `fullName`: the contents of that file when
// it is a readable desktop entry, else an empty shortcut of that name.
ShellLink CreateShortcut(const QString& fullName);

// ---- Internet shortcuts (.url) ---------------------------------------------

// The largest Internet shortcut file that is read or replaced: far beyond
// any address, far below what would hold the window up.
inline constexpr qint64 kMaxInternetShortcutBytes = 1024 * 1024;

// Why what stands under `path` is no Internet shortcut file to read or to
// replace, in Chinese for the user ("这是一个命名管道（FIFO），不是普通文件",
// "文件太大（…），收藏文件最多 1 MB"); empty when nothing stands there or a
// plain file of at most kMaxInternetShortcutBytes does. A symbolic link
// counts as what it points to. Only looks (nothing is opened), so a FIFO
// holds nothing up.
QString InternetShortcutFileProblem(const QString& path);

// What reading an Internet shortcut file found.
struct InternetShortcutRead {
    QString url;     // the address; empty when there is none
    QString problem; // empty when the address was read; else why not, in
                     // Chinese (not a plain file, too large, empty, not
                     // text, no URL= key, cannot be read)
};

// The address stored in an Internet shortcut file: key URL of section
// [InternetShortcut], read by the profile functions (names without regard to
// case, the value trimmed and cleared of enclosing quotes, code page 936 or
// UTF-8 text). Read plain (plainfile::ReadAll) and at most
// kMaxInternetShortcutBytes of it: a FIFO, a device or a folder under the
// name is refused without waiting, and is not told as a program file.
InternetShortcutRead ReadInternetShortcutFile(const QString& path);
// Only the address: empty when the file cannot be read or holds none.
QString ReadInternetShortcut(const QString& path);

// Stores `url` as key URL of section [InternetShortcut] of the file, by the
// same rules that read it: the lines it does not change keep their bytes,
// a changed or new line is in the file's encoding (code page 936 for a new
// file). Where something other than a plain file of at most
// kMaxInternetShortcutBytes stands under the name (InternetShortcutFileProblem)
// nothing is written. The file is replaced as a whole and at once (a new
// file beside it, made fresh under a name nobody can have linked, renamed
// over it), readable and writable by the user alone, and nothing else is
// left beside it in the folder (stale temporaries of the folder's shortcuts
// go first: RemoveStaleShortcutTemporaries). Returns false when it cannot
// be written; `reason`, when given, then gets why.
bool WriteInternetShortcut(const QString& path, const QString& url, QString* reason = nullptr);

// Removes from a folder of favourites the temporaries that killed saves of
// its shortcuts left (".<name>.url.XXXXXX", plainfile::RemoveStaleTemporaries):
// only those older than plainfile::kStaleTemporaryAge that no live save
// holds. The number removed.
int RemoveStaleShortcutTemporaries(const QString& folder);

} // namespace shell
