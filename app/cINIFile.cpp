#include "app/cINIFile.h"

#include "platform/AppError.h"
#include "platform/profile.h"

#include <QFileInfo>
#include <algorithm>
#include <vector>

namespace {

// The length in bytes of an INI file, which sizes the buffers of the
// section reads. Throws AppError FileNotFound when the file does not exist.
quint32 iniFileLength(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir())
        throw AppError(AppError::FileNotFound, QStringLiteral("File not found"));
    return quint32(std::clamp<qint64>(info.size(), 0, 0x7FFFFFFF));
}

} // namespace

bool cINIFile::GetSectionNames(QStringList& SNames)
{
    const quint32 length = iniFileLength(IniFile);
    std::vector<QChar> buffer(length);
    const quint32 n = profile::GetPrivateProfileSectionNamesW(buffer.data(), length, IniFile);
    if (n < 2)
        return false;
    // Up to the last name's end; each name ends with a NUL.
    SNames = QString(buffer.data(), n - 1).split(QChar(0));
    return true;
}

qint32 cINIFile::ReadInt(const QString& SectionName, const QString& KeyName, qint32 nDefault)
{
    return profile::GetPrivateProfileIntW(SectionName, KeyName, nDefault, IniFile);
}

QString cINIFile::ReadSection(const QString& SectionName)
{
    const quint32 length = iniFileLength(IniFile);
    std::vector<QChar> buffer(length);
    const quint32 n = profile::GetPrivateProfileSectionW(SectionName, buffer.data(), length, IniFile);
    if (n <= 1)
        return QString();
    // Every line ends with a NUL; each becomes CR LF.
    return QString(buffer.data(), n).replace(QChar(0), QStringLiteral("\r\n"));
}

qint32 cINIFile::ReadSection2(const QString& SectionName, QChar* ptArr, qint32 lenData)
{
    if (lenData <= 0)
        return 0;
    return qint32(profile::GetPrivateProfileSectionW(SectionName, ptArr, quint32(lenData), IniFile));
}

QString cINIFile::ReadKey(const QString& SectionName, const QString& KeyName,
                          const QString& DefaultVal, const QString& IniName)
{
    if (bffSize < 0)
        throw AppError(AppError::InvalidProcedureCall,
                       QStringLiteral("Invalid procedure call or argument"));
    std::vector<QChar> buffer(size_t(bffSize) + 1);
    const quint32 n = profile::GetPrivateProfileStringW(
        SectionName, KeyName, DefaultVal, buffer.data(), quint32(bffSize),
        IniName.isEmpty() ? IniFile : IniName);
    return QString(buffer.data(), n);
}

bool cINIFile::WriteKey(const QString& SectionName, const QString& KeyName, const QString& nKey,
                        const QString& IniName)
{
    return profile::WritePrivateProfileStringW(SectionName, KeyName, nKey,
                                               IniName.isEmpty() ? IniFile : IniName);
}

bool cINIFile::DeleteKey(const QString& SectionName, const QString& KeyName,
                         const QString& IniName)
{
    return profile::WritePrivateProfileStringW(SectionName, KeyName, std::nullopt,
                                               IniName.isEmpty() ? IniFile : IniName);
}

bool cINIFile::DeleteSection(const QString& SectionName, const QString& IniName)
{
    return profile::WritePrivateProfileStringW(SectionName, std::nullopt, std::nullopt,
                                               IniName.isEmpty() ? IniFile : IniName);
}
