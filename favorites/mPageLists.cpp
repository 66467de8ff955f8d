/*
 * Copies a stream's raw bytes to a file beside the configuration file, picks the pages worth
 * saving, and stores a group of addresses in an ini section. SavePageGroup and LoadPageGroup share
 * the section and key names and number addresses from 1, so they must change together. The one
 * state kept between calls is the last copy made of each stream.
 */
#include "favorites/mPageLists.h"

#include "app/cINIFile.h"
#include "app/cStorage.h"
#include "app/mSettingIO.h"
#include "platform/AppError.h"
#include "platform/plainfile.h"

#include <QDateTime>
#include <QSaveFile>
#include <QFileInfo>
#include <QHash>

QString SetDamagedStreamAside(const QString& configFile, const QString& stream)
{
    QByteArray bytes;
    {
        cStorage store;
        if (!store.OpenFile(configFile, stream))
            return QString();
        char buffer[4096];
        qint32 got = 0;
        while ((got = store.StmRead(buffer, sizeof buffer)) > 0)
            bytes.append(buffer, got);
        store.CloseFile();
    }
    // The same bytes are kept aside once: a list shown again before it was
    // written anew gives no second copy.
    static QHash<QString, QPair<QByteArray, QString>> lastAside;
    const QString key = configFile + QLatin1Char('|') + stream;
    const auto before = lastAside.constFind(key);
    // All three must hold: an earlier copy of this stream, identical bytes, and that file still on
    // disk. A copy deleted meanwhile is made again.
    if (before != lastAside.constEnd() && before->first == bytes && QFileInfo::exists(before->second))
        return before->second;
    const QString aside = configFile + QLatin1Char('.') + stream + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QSaveFile out(aside);
    // QSaveFile gives the file its final name only at commit, so a failure at an earlier step
    // leaves no partial copy under that name.
    if (!out.open(QIODevice::WriteOnly) || !plainfile::KeepPrivate(out.handle()) || out.write(bytes) != bytes.size()
        || !out.commit())
        return QString();
    lastAside.insert(key, {bytes, aside});
    return aside;
}

QList<SavedPage> OpenPagesToSave(const QList<SavedPage>& slotOrder)
{
    QList<SavedPage> out;
    for (const SavedPage& p : slotOrder)
        if (!p.Url.isEmpty())
            out.append(p);
    return out;
}

SaveResult SavePageGroup(const QString& iniFile, const QStringList& addresses)
{
    IniKeyValues keys{{QStringLiteral("Count"), NumberWithBlank(int32_t(addresses.size()))}};
    for (qsizetype i = 0; i < addresses.size(); ++i)
        keys.append({QStringLiteral("URL") + QString::number(i + 1), addresses.at(i)});
    cINIFile ini;
    ini.IniFile = iniFile;
    return ini.WriteSection(QStringLiteral("PageGroupTmp"), keys);
}

QStringList LoadPageGroup(const QString& iniFile)
{
    cINIFile ini;
    ini.IniFile = iniFile;
    const QString section = QStringLiteral("PageGroupTmp");
    // A missing Count reads as "0" and gives an empty list. When the text yields no number, n is
    // empty and the loop condition stops before n is dereferenced.
    const std::optional<int32_t> n = TextToNumber(ini.ReadKey(section, QStringLiteral("Count"), QStringLiteral("0")), 0, 60000);
    QStringList out;
    for (int32_t i = 1; n && i <= *n; ++i)
        out.append(ini.ReadKey(section, QStringLiteral("URL") + QString::number(i), QStringLiteral("about:blank")));
    return out;
}
