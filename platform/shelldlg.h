// Small dialogs of our own in place of the shell's dialogs the program
// relies on.
#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace shelldlg {

// The dialog for adding a favourite: the user edits the name (`title` at
// first) and picks `folder` or one of its sub-folders. Returns the full path
// of the favourite file to write ("<folder>/<name>.url"), or an empty string
// when the user cancels. `folder` is created when missing; when it cannot be
// the dialog is not shown, the result is empty and `problem` (when given)
// says why. Characters that cannot stand in a file name ("/" and NUL) are
// left out of the name. A name under which something stands that is no
// favourite to replace (AddFavoriteNameRefusal) is not taken: 确定 shows why
// in a message box and the dialog stays for another name or folder.
QString DoAddToFavDlg(QWidget* owner, const QString& folder, const QString& title, QString* problem = nullptr);

// Why a favourite cannot be stored as the file `path`, for the user: the
// file and what stands there (a FIFO, a device, a folder, a file too large
// for a shortcut), in Chinese. Empty when the name is free or holds a
// favourite that can be replaced.
QString AddFavoriteNameRefusal(const QString& path);

// How the dialogs name a folder of the favourites `root`: the root itself
// "收藏夹", a folder below it by its path from the root ("新闻/体育").
QString FavoriteFolderLabel(const QString& root, const QString& folder);

// The dialog "移至文件夹" of the organise dialog: the folders of `root` in a
// tree under "收藏夹", the folder that holds `moving` chosen at first, and
// neither `moving` nor any folder below it offered. Returns the chosen
// folder, or an empty string when the user cancels.
QString ChooseFavoriteFolder(QWidget* owner, const QString& root, const QString& moving);

// The organise-favourites dialog over `folder`: its folders and .url files
// in a tree, with new folder, rename, move (within the folder) and delete
// (to the trash). Returns when the user closes it. Every failure is shown
// in a message box and passed to `failed` (for the program's log).
void DoOrganizeFavDlg(QWidget* owner, const QString& folder,
                      const std::function<void(const QString&)>& failed = {});

// The operations of that dialog; each returns an empty text on success, or
// what went wrong for the user: what could not be done to which entry and
// the system's reason. Nothing is ever overwritten.
// A new folder `name` in `parent`.
QString OrganizeNewFolder(const QString& parent, const QString& name);
// Renames the entry (a .url file keeps its ending).
QString OrganizeRename(const QString& path, const QString& newName);
// Moves the entry into `target`, a folder inside `root` that is not the
// entry itself or below it.
QString OrganizeMove(const QString& path, const QString& target, const QString& root);
// Moves the entry to the trash.
QString OrganizeDelete(const QString& path);
// The name the dialog shows for an entry: a favourite without its .url
// ending, a folder as it is.
QString OrganizeDisplayName(const QString& fileName, bool isFolder);

} // namespace shelldlg
