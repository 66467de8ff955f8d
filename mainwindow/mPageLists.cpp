#include "mainwindow/mPageLists.h"

#include "app/cINIFile.h"
#include "app/cStorage.h"
#include "app/mSettingIO.h"
#include "platform/AppError.h"

bool WritePageList(const QString& configFile, const QString& stream, const QList<SavedPage>& pages)
{
    cStorage store;
    if (!store.OpenFile(configFile, stream))
        return false;
    // A placeholder count, rewritten once the entries are out.
    store.PutInteger(0, 4);
    qint32 n = 0;
    for (const SavedPage& p : pages) {
        store.WriteString(p.Title, 4);
        store.WriteString(p.Url, 4);
        ++n;
    }
    store.SeekTo(0);
    store.PutInteger(n, 4);
    store.CloseFile();
    return true;
}

namespace {
// Bytes from the stream's position to its end.
qint64 bytesLeft(cStorage& store)
{
    const std::shared_ptr<storage::IStream> stream = store.GetStream();
    if (!stream)
        return 0;
    uint64_t here = 0, end = 0;
    stream->Seek(0, 1, &here);
    stream->Seek(0, 2, &end);
    stream->Seek(int64_t(here), 0, nullptr);
    return qint64(end) - qint64(here);
}
} // namespace

std::optional<QList<SavedPage>> ReadPageList(const QString& configFile, const QString& stream)
{
    cStorage store;
    if (!store.OpenFile(configFile, stream))
        return std::nullopt;
    QList<SavedPage> pages;
    try {
        qint32 count = store.GetInteger(4);
        if (count < 0)
            count = 0;
        for (qint32 i = 0; i < count; ++i) {
            // Each entry takes at least its two length prefixes.
            if (bytesLeft(store) < 8)
                break;
            SavedPage p;
            p.Title = store.GetString(4);
            p.Url = store.GetString(4);
            pages.append(p);
        }
    } catch (const AppError&) {
        // A damaged tail: the entries read whole stand.
    }
    store.CloseFile();
    return pages;
}

QList<SavedPage> OpenPagesToSave(const QList<SavedPage>& slotOrder)
{
    QList<SavedPage> out;
    for (const SavedPage& p : slotOrder)
        if (!p.Url.isEmpty())
            out.append(p);
    return out;
}

void SavePageGroup(const QString& iniFile, const QStringList& addresses)
{
    cINIFile ini;
    ini.IniFile = iniFile;
    const QString section = QStringLiteral("PageGroupTmp");
    ini.DeleteSection(section);
    ini.WriteKey(section, QStringLiteral("Count"), NumberWithBlank(int32_t(addresses.size())));
    for (qsizetype i = 0; i < addresses.size(); ++i)
        ini.WriteKey(section, QStringLiteral("URL") + QString::number(i + 1), addresses.at(i));
}

QStringList LoadPageGroup(const QString& iniFile)
{
    cINIFile ini;
    ini.IniFile = iniFile;
    const QString section = QStringLiteral("PageGroupTmp");
    const std::optional<int32_t> n = TextToNumber(ini.ReadKey(section, QStringLiteral("Count"), QStringLiteral("0")), 0, 60000);
    QStringList out;
    for (int32_t i = 1; n && i <= *n; ++i)
        out.append(ini.ReadKey(section, QStringLiteral("URL") + QString::number(i), QStringLiteral("about:blank")));
    return out;
}
