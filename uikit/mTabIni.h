// Reading keys of the INI files the tab strip uses (tabs.ini of a skin folder
// and [Visual] of tarnwick.ini) with the profile functions' rules: section and
// key names compare without case, a value loses surrounding blanks and one
// pair of enclosing quotes, the file is code page 936. A file is parsed again
// only when its size or modification time changed (or it changed so recently
// that its time stamp cannot tell), so a key read at every draw costs one
// look at the file's status while the file stays as it is.
#pragma once
#include <QString>

namespace mTabIni {

// The key's value; `defaultVal` when the file, section or key is missing.
QString ReadKey(const QString& file, const QString& section, const QString& key,
                const QString& defaultVal);
// The value's leading decimal number (with an optional sign; 0 when it does
// not begin with one); `nDefault` when the file, section or key is missing.
int ReadInt(const QString& file, const QString& section, const QString& key, int nDefault);

} // namespace mTabIni
