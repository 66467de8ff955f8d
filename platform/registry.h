// A per-user registry kept in files: the calls of the system registry API
// that the program makes, with the same results and error codes.
//
// Three hives, each a readable text file of its own:
//   <dir>/HKEY_CLASSES_ROOT.reg, HKEY_CURRENT_USER.reg, HKEY_LOCAL_MACHINE.reg
// where <dir> is $CORVANE_REGISTRY_DIR when set, else
// $XDG_CONFIG_HOME/CorvaneIE/registry (~/.config/CorvaneIE/registry).
//
// Key and value names compare without regard to case and keep the spelling
// they were created with. Sub-key paths use "\" between names. Value data is
// bytes as the caller gives them (text in the ANSI code page with its NUL).
// Every change rewrites its hive file as a new file that replaces the old
// one (temp file, then rename) under an exclusive lock, so processes that
// share the store never see half a file nor lose each other's changes. A
// hive file that cannot be read is never written over: calls on it fail with
// ERROR_BADDB.
#pragma once
#include "platform/winerror.h"
#include <QByteArray>
#include <QList>
#include <QString>

using HKEY = quint32;

// Predefined roots.
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// Value types.
inline constexpr quint32 REG_NONE = 0;
inline constexpr quint32 REG_SZ = 1;
inline constexpr quint32 REG_EXPAND_SZ = 2;
inline constexpr quint32 REG_BINARY = 3;
inline constexpr quint32 REG_DWORD = 4;
inline constexpr quint32 REG_MULTI_SZ = 7;

// Access rights of an open key.
inline constexpr quint32 KEY_QUERY_VALUE = 0x0001;
inline constexpr quint32 KEY_SET_VALUE = 0x0002;
inline constexpr quint32 KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr quint32 KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr quint32 KEY_NOTIFY = 0x0010;
inline constexpr quint32 KEY_CREATE_LINK = 0x0020;
inline constexpr quint32 KEY_READ = 0x20019;
inline constexpr quint32 KEY_WRITE = 0x20006;
inline constexpr quint32 KEY_ALL_ACCESS = 0xF003F;
inline constexpr quint32 MAXIMUM_ALLOWED = 0x02000000;

inline constexpr quint32 REG_OPTION_NON_VOLATILE = 0;
// Dispositions reported by RegCreateKeyEx.
inline constexpr quint32 REG_CREATED_NEW_KEY = 1;
inline constexpr quint32 REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key below `key` (a root or an open key); an empty
// sub-key opens `key` itself again. `*result` gets a handle for RegCloseKey.
qint32 RegOpenKeyEx(HKEY key, const QString& subKey, quint32 options, quint32 samDesired,
                    HKEY* result);
// Opens with every right.
qint32 RegOpenKey(HKEY key, const QString& subKey, HKEY* result);
// Opens the key, creating it and any missing keys above it.
qint32 RegCreateKeyEx(HKEY key, const QString& subKey, quint32 options, quint32 samDesired,
                      HKEY* result, quint32* disposition = nullptr);
qint32 RegCreateKey(HKEY key, const QString& subKey, HKEY* result);
qint32 RegCloseKey(HKEY key);

// Reads a value; an empty name is the key's default value. With `data` null
// only the type and the size are reported; a buffer smaller than the data
// gives ERROR_MORE_DATA and the needed size in `*cbData`.
qint32 RegQueryValueEx(HKEY key, const QString& valueName, quint32* type, quint8* data,
                       quint32* cbData);
// Writes a value (creates it or replaces type and data; an existing value
// keeps its place in the enumeration order).
qint32 RegSetValueEx(HKEY key, const QString& valueName, quint32 type, const quint8* data,
                     quint32 cbData);
// Creates `subKey` (when not empty) and sets its default value to the text
// given in the ANSI code page; only REG_SZ is accepted.
qint32 RegSetValue(HKEY key, const QString& subKey, quint32 type, const QByteArray& ansiText);
// Value `index` in creation order. `*nameChars` holds the size of the
// caller's name buffer in characters, its NUL included, and receives the
// name's length; a longer name gives ERROR_MORE_DATA. The end of the list
// gives ERROR_NO_MORE_ITEMS.
qint32 RegEnumValue(HKEY key, quint32 index, QString* name, quint32* nameChars, quint32* type,
                    quint8* data, quint32* cbData);
qint32 RegDeleteValue(HKEY key, const QString& valueName);
// One value of a key, as the whole-key calls below hand them over.
struct RegValue {
    QString name;
    quint32 type = REG_NONE;
    QByteArray data;
};

// Every value of the key in enumeration order, read in one call (one look
// at the hive instead of one per value). Needs KEY_QUERY_VALUE on `key`.
qint32 RegReadKeyValues(HKEY key, const QString& subKey, QList<RegValue>* values);

// Makes the key below `key` (created with the keys above it when missing)
// hold exactly `values`, in their order: its former values and sub-keys
// go. The hive is written once, so another reader, and a process killed
// meanwhile, finds the key as it was or as it is meant to be, never
// between. A name given twice keeps its first place and its later data.
// Needs KEY_SET_VALUE on `key`; the root itself is refused.
qint32 RegRewriteKey(HKEY key, const QString& subKey, const QList<RegValue>& values);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED otherwise).
qint32 RegDeleteKey(HKEY key, const QString& subKey);
// Deletes a key with all its sub-keys and values.
qint32 SHDeleteKey(HKEY key, const QString& subKey);

// Security of registry keys: the store has no access lists, so these calls
// succeed and change nothing; the lists they hand out are null. Only an
// entry without a trustee name is refused (ERROR_NONE_MAPPED).
struct ACL;
using PACL = ACL*;
inline constexpr int SE_REGISTRY_KEY = 4;
inline constexpr quint32 DACL_SECURITY_INFORMATION = 0x4;
inline constexpr int SET_ACCESS = 2;
inline constexpr quint32 SUB_CONTAINERS_AND_OBJECTS_INHERIT = 3;
struct EXPLICIT_ACCESS {
    quint32 grfAccessPermissions = 0;
    int grfAccessMode = 0;
    quint32 grfInheritance = 0;
    QString trusteeName;
};
qint32 GetNamedSecurityInfo(const QString& objectName, int objectType, quint32 securityInfo,
                            PACL* dacl);
qint32 SetEntriesInAcl(quint32 count, const EXPLICIT_ACCESS* entries, PACL oldAcl,
                       PACL* newAcl);
qint32 SetNamedSecurityInfo(const QString& objectName, int objectType, quint32 securityInfo,
                            PACL dacl);

// The logon name of the current user. `*size` holds the buffer size in
// characters with the NUL and receives the length with the NUL; false when
// the name cannot be found or does not fit.
bool GetUserName(QString* name, quint32* size);
