// The start module's small procedures that other modules use.
#pragma once
#include <QString>

// Host of an http or https address ("" for anything else, or when no "/"
// follows the host). The address comes back trimmed of blanks. With
// withScheme the result starts with "http://" or "https://".
QString GetUrlHost(QString& address, bool withScheme);

// An INI switch's text as a boolean: false only for a number from 0 up to
// (not including) 1; true for 1, for other numbers and for any text that is
// not a number, the empty text included.
bool ReadBoolSetting(const QString& text);

bool IsWin2000OrLater();
bool IsWinXPOrLater();
