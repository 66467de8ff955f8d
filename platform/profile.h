// The profile functions for INI files (QString in and out, buffers counted
// in characters). The files are code page 936 text on disk.
//
// Reading follows the Windows rules the settings code relies on:
// - section and key names compare without regard to case, after blanks
//   around them are removed; a section header is "[" name "]" with the
//   name ending at the line's last "]", so names may hold brackets;
// - values lose the blanks around them, and GetPrivateProfileString and
//   GetPrivateProfileInt also drop one pair of enclosing quotes (" or ');
// - lines starting with ";" are comments; lines before the first section
//   belong to none;
// - a section that appears twice reads as one section (keys in file order,
//   the first occurrence of a key wins);
// - text is cut to the caller's buffer, never in the middle of a character,
//   and always ends with NUL; the functions return the number of
//   characters copied, not counting the final NUL, exactly as described at
//   each function;
// - a line's text ends at its first NUL byte (the rest of the line is
//   kept in the file but never read).
//
// Encoding: a file is read as code page 936 unless it starts with a UTF-8
// byte order mark, or is valid UTF-8 but not valid code page 936 (a file
// valid in both is taken for code page 936). Bytes that are valid in neither
// read as U+FFFD and are written back unchanged. Lines a write does not
// change keep their bytes; the lines it changes are written in the encoding
// the file was read in. A write never changes how another key reads: the
// file reads in the same encoding after it, with one exception: a write of a
// name or value that code page 936 cannot hold (an emoji, Hangul) into a
// file read as code page 936 writes the whole file anew as UTF-8 with the
// byte order mark, every line re-encoded from the text it reads as, so
// that the name or value is stored as given and every other key reads as it
// did. Nothing is ever stored as "?" in its place. Where the file holds
// bytes that are no code page 936 (they read as U+FFFD and would be lost),
// such a write fails instead and changes nothing. Where the
// bytes left would no longer say so by themselves (a damaged file whose
// damage goes and leaves UTF-8 throughout, a UTF-8 file whose last line that
// is no code page 936 goes, bytes like a byte order mark brought to the
// start), the file takes a mark: a file read as UTF-8 the byte order mark, a
// file read as code page 936 a first line "; 编码: GBK" in that code page,
// a comment that no UTF-8 text can be.
//
// Writing: every write reads the file, changes the lines concerned and
// replaces the file atomically (a new file in the same folder, synced, then
// renamed over the old one), all under an exclusive lock on the file's
// lock file beside it ("<name>.lock", lockwait::LockSaves), which only the
// user can open. So two processes writing the same file at once never lose
// each other's keys, a crash never leaves half a file, and no other user
// can keep a save out. A file written is the user's alone (0600); one of
// the user's that others could read is made so at its next write.
// Lines the write does not concern (comments, blank lines, other sections,
// damaged bytes) stay exactly as they were. A missing file is created; an
// existing file that cannot be read, a read-only file or a missing folder
// make the write fail and leave everything as it was.
//
// Parsed files are kept in memory, and so is what a write saved. The kernel
// reports every change to a kept file and its name (inotify on the file and
// its folder); a read that finds no report waiting uses what is kept
// without looking at the disk. A reported change, or a file the kernel
// cannot report on (a network file system, a name that is a symbolic link),
// has the read check the file's device, inode, size and times (one stat);
// a file changed less than two seconds before it was read (file times are
// coarse) or reported written is read again and compared byte for byte with
// what was parsed. So repeated reads do not parse again yet always see the
// file as it is on disk, another process's save included.
//
// A file larger than any settings file (plainfile::kSettingsFileLimit) is
// refused by its size before it is read: it is moved aside beside itself
// (".damaged-" and the time), told to the refusal sink, and reads then give
// their defaults and a write starts the file afresh.
#pragma once
#include "platform/SaveResult.h"

#include <QByteArray>
#include <QList>
#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>

namespace profile {

// ---- Wide forms ------------------------------------------------------------

// Copies the value of `keyName` in section `appName` (blanks and one pair of
// enclosing quotes removed), or `defaultValue` without its trailing blanks
// when the section or key is missing, into `returned` (`size` characters,
// NUL included). Returns the number of characters copied before the NUL:
// at most size - 1.
quint32 GetPrivateProfileStringW(const QString& appName, const QString& keyName,
                                 const QString& defaultValue, QChar* returned,
                                 quint32 size, const QString& fileName);

// Whether the reads of the file see what it holds: true when it has been
// read (or is kept as read) or does not exist (it holds nothing), false
// when it exists but cannot be read (reads then give their defaults, which
// are not what the file holds).
bool FileReadable(const QString& fileName);

// The values of keys of one section (blanks and one pair of enclosing
// quotes removed, never cut; empty for a key that is missing) of a small
// file read once: for a caller that reads many files one time each, such as
// the shortcuts of a folder. The file is read and parsed at this call by the
// rules above and nothing of it is kept, so no change report is set up for
// it. Every value is empty when the file is missing, cannot be read or is
// larger than maxBytes (when not negative).
QStringList ReadKeysOnce(const QString& appName, const QStringList& keyNames, const QString& fileName,
                         qint64 maxBytes = -1);

// The key's value read as a number: the leading decimal number with an
// optional sign (wrapping at 32 bits); 0 when the value does not begin with
// a digit; `defaultValue` when the section or key is missing or the value
// is empty.
qint32 GetPrivateProfileIntW(const QString& appName, const QString& keyName,
                             qint32 defaultValue, const QString& fileName);

// The section's lines as "key=value" (or "key" for a line without "="),
// each followed by NUL, the list ended by a second NUL. When the buffer is
// too small the text is cut and ends with two NULs. Returns the number of
// characters before the final NUL (size - 2 when cut); 0 when the section is
// missing, empty or the file cannot be read.
quint32 GetPrivateProfileSectionW(const QString& appName, QChar* returned,
                                  quint32 size, const QString& fileName);

// The same lines as a list, whole: for a caller that wants all of them
// without a buffer sized for the largest section there could be.
QStringList ReadSectionLines(const QString& appName, const QString& fileName);

// The names of all sections in file order (each name once), in the same
// form and with the same result as GetPrivateProfileSectionW.
quint32 GetPrivateProfileSectionNamesW(QChar* returned, quint32 size,
                                       const QString& fileName);
// The same names as a list.
QStringList ReadSectionNames(const QString& fileName);

// Writes `value` as the key's value, creating the file, the section or the
// key as needed; with no value removes the key; with neither key nor value
// removes the section (every occurrence) with all its lines. Returns false
// and changes nothing when the write fails or the names or the value would
// not read back (an empty section or key name, a key containing "=" or
// starting with ";" or "[", a name containing a line break, a lone
// surrogate, text code page 936 cannot hold for a damaged file as above).
// Line breaks in a value become blanks so that the value stays one line.
bool WritePrivateProfileStringW(const QString& appName,
                                const std::optional<QString>& keyName,
                                const std::optional<QString>& value,
                                const QString& fileName);

// The reason the last WritePrivateProfileStringW of this thread that
// returned false failed: the file and the system's words for it (or the
// name that cannot be stored); empty after one that succeeded.
QString LastWriteFailure();

// One change of WriteProfileEdits.
struct ProfileEdit {
    enum Kind {
        SetKey,         // key = value, as WritePrivateProfileStringW
        DeleteKey,      // the key goes
        ReplaceSection, // the section holds exactly `keys`, in order (made when missing)
        DeleteSection,  // the section goes, every occurrence
    };
    Kind kind = SetKey;
    QString section;
    QString key;
    QString value;
    QList<std::pair<QString, QString>> keys; // ReplaceSection: names and values
};

// Makes all the changes, in order, to the file's content in memory and
// replaces the file once, atomically, under the same lock and with the same
// rules as WritePrivateProfileStringW: a crash leaves the old file or the
// new one, never a part of the changes. Nothing is written, and the result
// says why, when a name would not read back, or the file cannot be read or
// replaced. The reason names the file and gives the system's words.
SaveResult WriteProfileEdits(const QList<ProfileEdit>& edits, const QString& fileName);

// The bytes of an INI file after writing `value` as the key's value, by the
// rules of WritePrivateProfileStringW (lines it does not change keep their
// bytes), without any file: for a caller that stores the file itself. None
// when the names would not read back.
std::optional<QByteArray> WithKeyValue(const QByteArray& fileBytes, const QString& appName,
                                       const QString& keyName, const QString& value);

// The bytes of an INI file after the edits, by the rules of
// WriteProfileEdits, without any file. None when a name would not read back.
std::optional<QByteArray> WithEdits(const QByteArray& fileBytes, const QList<ProfileEdit>& edits);

// The values of keys of one section of an INI file's bytes, as ReadKeysOnce
// gives them, for a caller that reads the file itself.
QStringList ValuesIn(const QByteArray& fileBytes, const QString& appName, const QStringList& keyNames);
// The lines of one section of an INI file's bytes, as ReadSectionLines
// gives them.
QStringList SectionLinesIn(const QByteArray& fileBytes, const QString& appName);

} // namespace profile
