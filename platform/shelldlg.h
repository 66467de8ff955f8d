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

} // namespace shelldlg
