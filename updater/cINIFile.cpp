/*
 * Reads and writes one settings file through the profile functions, turning names and values into
 * code page bytes on the way in and results back into QString on the way out, except in
 * ReadSection2, which hands over raw bytes. IniFile must be set before a call; ReadKey and the
 * writing methods take another file for one call when IniName is not empty. Each call goes to the
 * profile functions anew, and nothing read is kept here.
 */
#include "updater/cINIFile.h"

#include "app/cINIFile.h"
#include "platform/AppError.h"
#include "platform/codepage.h"
#include "platform/profile.h"

#include <vector>

using codepage::fromAnsi;
using codepage::toAnsi;

namespace updater {

// The names arrive each closed by a NUL. Dropping the last NUL before the split keeps an empty
// name off the end: A NUL B NUL is 4 bytes, 3 are converted, and the list is A, B. On false SNames
// is left as it was.
bool cINIFile::GetSectionNames(QStringList& SNames)
{
    const quint32 length = iniFileLength(IniFile);
    std::vector<char> buffer(length);
    const quint32 n = profile::GetPrivateProfileSectionNamesA(buffer.data(), length, IniFile);
    if (n < 2)
        return false;
    SNames = fromAnsi(buffer.data(), n - 1).split(QChar(0));
    return true;
}

qint32 cINIFile::ReadInt(const QString& SectionName, const QString& KeyName, qint32 nDefault)
{
    return profile::GetPrivateProfileIntA(toAnsi(SectionName), toAnsi(KeyName), nDefault, IniFile);
}

QString cINIFile::ReadSection(const QString& SectionName)
{
    const quint32 length = iniFileLength(IniFile);
    std::vector<char> buffer(length);
    const quint32 n =
        profile::GetPrivateProfileSectionA(toAnsi(SectionName), buffer.data(), length, IniFile);
    if (n <= 1)
        return QString();
    // The lines without the NUL after the last one, joined with CR LF.
    return fromAnsi(buffer.data(), n - 1).replace(QChar(0), QStringLiteral("\r\n"));
}

qint32 cINIFile::ReadSection2(const QString& SectionName, char* ptArr, qint32 lenData)
{
    // A negative length would turn into a huge one in the quint32 cast below (-1 into 4294967295).
    if (lenData <= 0)
        return 0;
    return qint32(profile::GetPrivateProfileSectionA(toAnsi(SectionName), ptArr,
                                                     quint32(lenData), IniFile));
}

QString cINIFile::ReadKey(const QString& SectionName, const QString& KeyName,
                          const QString& DefaultVal, const QString& IniName)
{
    if (bffSize < 0)
        throw AppError(AppError::InvalidProcedureCall,
                       QStringLiteral("Invalid procedure call or argument"));
    // One byte more than is announced, so the buffer has storage even when bffSize is 0.
    std::vector<char> buffer(size_t(bffSize) + 1);
    const quint32 n = profile::GetPrivateProfileStringA(
        toAnsi(SectionName), toAnsi(KeyName), toAnsi(DefaultVal), buffer.data(),
        quint32(bffSize), IniName.isEmpty() ? IniFile : IniName);
    return fromAnsi(buffer.data(), n);
}

bool cINIFile::WriteKey(const QString& SectionName, const QString& KeyName, const QString& nKey,
                        const QString& IniName)
{
    return profile::WritePrivateProfileStringA(toAnsi(SectionName), toAnsi(KeyName),
                                               toAnsi(nKey),
                                               IniName.isEmpty() ? IniFile : IniName);
}

bool cINIFile::DeleteKey(const QString& SectionName, const QString& KeyName,
                         const QString& IniName)
{
    // No value, as opposed to an empty one, removes the key.
    return profile::WritePrivateProfileStringA(toAnsi(SectionName), toAnsi(KeyName),
                                               std::nullopt,
                                               IniName.isEmpty() ? IniFile : IniName);
}

bool cINIFile::DeleteSection(const QString& SectionName, const QString& IniName)
{
    // With no key name either, the whole section goes.
    return profile::WritePrivateProfileStringA(toAnsi(SectionName), std::nullopt, std::nullopt,
                                               IniName.isEmpty() ? IniFile : IniName);
}

} // namespace updater
