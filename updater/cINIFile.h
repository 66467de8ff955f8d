// The updater's own settings-file class: the interface of the browser's
// cINIFile, over the narrow profile functions. Names and values pass as code
// page 936 text and buffers are counted in bytes, so a value read is cut at
// bffSize - 1 bytes of code page 936 text (never inside a character).
#pragma once
#include <QString>
#include <QStringList>

namespace updater {

class cINIFile {
public:
    // Full path of the file every operation uses unless a call names
    // another file. Empty after creation.
    QString IniFile;
    // Capacity, in bytes, of the buffer through which ReadKey reads a value.
    qint32 bffSize = 1024;

    // Names of all sections in file order; false, with SNames left as it
    // was, when the file has no section. Throws AppError FileNotFound when
    // IniFile does not exist.
    bool GetSectionNames(QStringList& SNames);

    // The key's value read as an integer; nDefault when the section or key
    // is missing.
    qint32 ReadInt(const QString& SectionName, const QString& KeyName, qint32 nDefault);

    // The section's "key=value" lines joined with CR LF (none after the
    // last); empty when the section is missing or empty. Throws AppError
    // FileNotFound when IniFile does not exist.
    QString ReadSection(const QString& SectionName);

    // Copies the section into the caller's buffer of lenData bytes as the
    // profile function delivers it (code page 936 lines, NUL-separated, a
    // second NUL at the end) and returns the number of bytes copied.
    qint32 ReadSection2(const QString& SectionName, char* ptArr, qint32 lenData);

    // The key's value cut to bffSize - 1 bytes of code page 936 text;
    // DefaultVal when the section or key is missing; empty when the value is
    // empty. IniName, when not empty, names the file for this call.
    QString ReadKey(const QString& SectionName, const QString& KeyName,
                    const QString& DefaultVal, const QString& IniName = QString());

    // Writes the key, creating the file, the section or the key as needed.
    bool WriteKey(const QString& SectionName, const QString& KeyName, const QString& nKey,
                  const QString& IniName = QString());

    // Removes the key.
    bool DeleteKey(const QString& SectionName, const QString& KeyName,
                   const QString& IniName = QString());

    // Removes the section with all its keys.
    bool DeleteSection(const QString& SectionName, const QString& IniName = QString());
};

} // namespace updater
