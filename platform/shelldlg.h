// Small dialogs of our own in place of the shell's dialogs the program
// relies on.
#pragma once
#include <QString>

class QWidget;

namespace shelldlg {

// The dialog for adding a favourite: the user edits the name (`title` at
// first) and picks `folder` or one of its sub-folders. Returns the full path
// of the favourite file to write ("<folder>/<name>.url"), or an empty string
// when the user cancels. `folder` is created when missing. Characters that
// cannot stand in a file name ("/" and NUL) are left out of the name.
QString DoAddToFavDlg(QWidget* owner, const QString& folder, const QString& title);

// The organise-favourites dialog over `folder`: its folders and .url files
// in a tree, with new folder, rename, move (within the folder) and delete
// (to the trash). Returns when the user closes it.
void DoOrganizeFavDlg(QWidget* owner, const QString& folder);

// The operations of that dialog; each returns an empty text on success, or
// what went wrong for the user. Nothing is ever overwritten.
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
