// The settings-file class through which the browser and the updater read
// and write their INI files (tarnwick.ini, the search-engine files,
// tabs.ini, skins, plug-in descriptions). Every operation goes to the file at once through the
// profile functions; the object holds only the path and the buffer size.
#pragma once
#include "platform/SaveResult.h"
#include "platform/profile.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// A key of a section and its value, in the order they are written.
using IniKeyValues = QList<std::pair<QString, QString>>;

class cINIFile {
public:
    // Full path of the file every operation uses unless a call names
    // another file. Empty after creation.
    QString IniFile;
    // Capacity, in characters, of the buffer through which ReadKey reads a
    // value (a value is cut to bffSize - 1 characters).
    qint32 bffSize = 1024;

    // Names of all sections of IniFile in file order, from index 0; false,
    // with SNames left as it was, when the file has no section. Throws
    // AppError FileNotFound when IniFile does not exist.
    bool GetSectionNames(QStringList& SNames);

    // The key's value read as an integer (its leading decimal number, 0 when
    // it does not begin with one); nDefault when the section or key is
    // missing.
    qint32 ReadInt(const QString& SectionName, const QString& KeyName, qint32 nDefault);

    // The whole section as its "key=value" lines, each followed by CR LF;
    // empty when the section is missing or empty. Throws AppError
    // FileNotFound when IniFile does not exist.
    QString ReadSection(const QString& SectionName);

    // Copies the section into the caller's buffer of lenData characters as
    // the profile function delivers it (NUL-separated lines, a second NUL at
    // the end) and returns the number of characters copied.
    qint32 ReadSection2(const QString& SectionName, QChar* ptArr, qint32 lenData);

    // The key's value, cut to bffSize - 1 characters; DefaultVal when the
    // section or key is missing; empty when the value is empty. IniName,
    // when not empty, names the file for this call instead of IniFile.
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

    // The section becomes exactly these keys and values, in order, in one
    // replacement of the file: a list is never written key by key.
    SaveResult WriteSection(const QString& SectionName, const IniKeyValues& keys,
                            const QString& IniName = QString());
    // Several changes, possibly of several sections, in one replacement of
    // the file.
    SaveResult WriteEdits(const QList<profile::ProfileEdit>& edits, const QString& IniName = QString());
    // WriteKey's answer as a result: why the last write of this thread
    // failed, when ok is false.
    static SaveResult Written(bool ok);
};

// Gathers the writes of this thread to one settings file while it lives:
// every WriteKey, DeleteKey, DeleteSection, WriteSection and WriteEdits of
// any cINIFile on that file is kept in memory instead of written (and
// answers true), and Commit writes them all with one replacement of the
// file, so that a crash leaves all of them or none. Reads meanwhile see the
// file as it is on disk. A batch on a file that already has one on this
// thread joins it (its Commit writes nothing; the outer one writes all).
// What is not committed is dropped when the object goes.
class cINIBatch {
public:
    explicit cINIBatch(const QString& file);
    ~cINIBatch();
    cINIBatch(const cINIBatch&) = delete;
    cINIBatch& operator=(const cINIBatch&) = delete;
    SaveResult Commit();

private:
    bool m_outer = false;
};
