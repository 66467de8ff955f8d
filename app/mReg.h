// Registry work of the browser outside its settings files: small value
// readers and writers, the installed Internet Explorer version, and the
// default-browser registration with its removal.
//
// Texts go to the registry in the ANSI code page (936) with their NUL, as
// the other programs that share these keys expect. On Linux the
// registration also installs the browser's desktop entry and makes it the
// desktop's default for web addresses and HTML files (platform/xdgdefault),
// and "is the browser the default" is the desktop's answer.
#pragma once
#include "platform/registry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Reads a value (empty name = the default value). A REG_SZ value is read
// into a buffer of 255 bytes (longer ones give ERROR_MORE_DATA), a
// REG_EXPAND_SZ value whole, without expanding; REG_DWORD and a REG_BINARY
// of up to 4 bytes give the 32-bit number; other types give no value. On
// any failure `value` is left as it was. Returns the registry error code.
qint32 ReadRegValue(HKEY root, const QString& subKey, const QString& valueName, QVariant& value);

// Creates or opens the key and writes the value as `type` 1 (REG_SZ: the
// text in the ANSI code page with its NUL) or 4 (REG_DWORD). `dataLength`
// receives the number of bytes written. Other types write nothing
// (ERROR_INVALID_PARAMETER). A value that does not convert to a 32-bit
// number throws AppError (type mismatch or overflow).
qint32 WriteRegValue(HKEY root, const QString& subKey, const QString& valueName,
                     const QVariant& type, const QVariant& value, qint32& dataLength);

// Creates or opens the key and sets its default value; failures are ignored.
void WriteRegDefaultValue(HKEY root, const QString& subKey, const QString& text, qint32 type);

// Gives a user the access mask on a key named as the security functions
// name it ("MACHINE\SOFTWARE\..."). False when a step fails.
bool GrantRegistryKeyAccess(const QString& keyName, const QString& trustee, quint32 accessMask);

// The logon name of the current user, or an empty text.
QString GetCurrentUserName();

// The installed Internet Explorer major version (0 when none is recorded).
qint16 GetIEMajorVersion();

// True when the desktop opens http addresses with the browser.
bool IsDefaultBrowser();

// Writes every default-browser registration, then tells the user the result.
void RegisterAsDefaultBrowser();

// Takes back what RegisterAsDefaultBrowser wrote: the per-user class keys,
// the registry values that still name the browser (what another program or
// the user set since stays), and the desktop's defaults, which go back to
// the programs that had them before the registration. False with a message
// for the user when the desktop's settings cannot be written.
bool RemoveDefaultBrowserRegistration(QString* error = nullptr);

// Reads a value of an open key: REG_SZ as text, REG_DWORD as number;
// -1 for other types. Returns the registry error code.
qint32 QueryRegistryValue(HKEY key, const QString& valueName, QVariant& value);

// The value (text or number), or no value when nothing could be read.
QVariant ReadRegistryValue(HKEY root, const QString& subKey, const QString& valueName);

// Adds the name and the type of every value of the key to the lists, in
// the registry's order; a key that does not open adds nothing.
void EnumRegistryValues(HKEY root, const QString& subKey, QStringList& names,
                        QList<qint32>& types);

// The text of every REG_SZ value of the key in the registry's order, read
// in one call; values of other types are passed over, and the list ends
// where the enumeration would stop: before the first value whose name is
// longer than 260 characters. Empty when the key does not open.
QStringList ReadRegistryTexts(HKEY root, const QString& subKey);

// Makes the key hold one REG_SZ value per text and nothing else: named
// `namePrefix` followed by 1, 2, ..., each the text in the ANSI code page
// with one NUL. One write of the store: on failure, and for a process
// killed meanwhile, the key stays as it was. Returns the registry error code.
qint32 RewriteRegistryTexts(HKEY root, const QString& subKey, const QString& namePrefix,
                            const QStringList& texts);

// Why a registry call failed, for the user (in Chinese).
QString RegistryErrorText(qint32 rc);

// A REG_SZ value's text; "0" for a REG_DWORD value; otherwise empty.
QString ReadRegistryString(HKEY root, const QString& subKey, const QString& valueName);
