// Value syntax of XDG desktop entry files (.desktop), shared by the writers
// of shortcuts and of the browser's own entry.
#pragma once
#include <QString>

namespace desktopentry {

// A value as it is written in the file: backslash, line break, tab and
// carriage return escaped.
QString escapeValue(const QString& value);
// The reverse of escapeValue; "\s" also stands for a blank.
QString unescapeValue(const QString& value);
// One argument of an Exec line: quoted (with ", `, $ and \ escaped) when it
// is empty or holds a reserved character, and "%" doubled.
QString quoteExecArgument(const QString& arg);

} // namespace desktopentry
