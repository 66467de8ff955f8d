// The updater's own settings-file class: the members, defaults, results and
// failures of the browser's cINIFile (app/cINIFile.h), over the narrow
// profile functions. Names and values pass as code page 936 text and the
// buffers are counted in bytes, so ReadKey cuts a value at bffSize - 1
// bytes of code page 936 text (never inside a character), and ReadSection
// puts no CR LF after the last line.
#pragma once
#include <QString>
#include <QStringList>

namespace updater {

class cINIFile {
public:
    QString IniFile;
    qint32 bffSize = 1024; // in bytes

    bool GetSectionNames(QStringList& SNames);
    qint32 ReadInt(const QString& SectionName, const QString& KeyName, qint32 nDefault);
    // The section's "key=value" lines joined with CR LF.
    QString ReadSection(const QString& SectionName);
    // ptArr is a buffer of lenData bytes; returns the number of bytes copied.
    qint32 ReadSection2(const QString& SectionName, char* ptArr, qint32 lenData);
    QString ReadKey(const QString& SectionName, const QString& KeyName,
                    const QString& DefaultVal, const QString& IniName = QString());
    bool WriteKey(const QString& SectionName, const QString& KeyName, const QString& nKey,
                  const QString& IniName = QString());
    bool DeleteKey(const QString& SectionName, const QString& KeyName,
                   const QString& IniName = QString());
    bool DeleteSection(const QString& SectionName, const QString& IniName = QString());
};

} // namespace updater
