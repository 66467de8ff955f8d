/*
 * Stores page lists as title and address pairs in a named stream of the configuration file, and a
 * plain group of addresses in an INI section. A stream holds a 4-byte count, then two
 * length-prefixed texts per entry. Reading stops at the first damaged entry and returns the ones
 * before it with a reason. The raw stream can then be copied aside, and a stream marked as kept
 * refuses writing until it is released.
 */
#include "mainwindow/mPageLists.h"

#include "app/cINIFile.h"
#include "app/cStorage.h"
#include "app/mSettingIO.h"
#include "platform/AppError.h"

#include <QDateTime>
#include <QSaveFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

// One set for the whole process, keyed by stream name alone: a kept name blocks writing in
// whichever configuration file is used.
QSet<QString>& keptLists()
{
    static QSet<QString> kept;
    return kept;
}

// Bytes from the stream's position to its end.
qint64 bytesLeft(cStorage& store)
{
    const std::shared_ptr<storage::IStream> stream = store.GetStream();
    if (!stream)
        return 0;
    // Origins 1, 2 and 0 are the current position, the end and the start. The last seek restores
    // the position, or the next read would begin at the end.
    uint64_t here = 0, end = 0;
    stream->Seek(0, 1, &here);
    stream->Seek(0, 2, &end);
    stream->Seek(int64_t(here), 0, nullptr);
    return qint64(end) - qint64(here);
}

} // namespace

// The length is checked against the bytes left before the buffer is allocated, so a damaged length
// cannot ask for more than the stream holds. text is set only on success, why only on failure.
bool ReadCheckedText(cStorage& store, QString& text, QString& why)
{
    if (bytesLeft(store) < 4) {
        why = QStringLiteral("cut short");
        return false;
    }
    const qint32 length = store.GetInteger(4);
    if (length < 0 || length > bytesLeft(store)) {
        why = QStringLiteral("text length %1 past the end").arg(length);
        return false;
    }
    // The text is UTF-16, two bytes per unit: 6 bytes give 3 units.
    if (length % 2 != 0) {
        why = QStringLiteral("odd text length %1").arg(length);
        return false;
    }
    QByteArray bytes(length, '\0');
    if (length > 0 && store.StmRead(bytes.data(), length) != length) {
        why = QStringLiteral("cut short");
        return false;
    }
    text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), length / 2);
    return true;
}

bool WritePageList(const QString& configFile, const QString& stream, const QList<SavedPage>& pages)
{
    if (PageListKept(stream))
        return false;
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
    // Back to the start, so that the real count overwrites the four placeholder bytes.
    store.SeekTo(0);
    store.PutInteger(n, 4);
    store.CloseFile();
    return true;
}

// nullopt means the stream could not be opened; damage met later still gives a list, possibly
// empty. An empty damage text means that everything was read.
std::optional<QList<SavedPage>> ReadPageList(const QString& configFile, const QString& stream, QString* damage)
{
    cStorage store;
    if (!store.OpenFile(configFile, stream))
        return std::nullopt;
    QList<SavedPage> pages;
    QString why;
    try {
        const qint32 count = store.GetInteger(4);
        if (count < 0)
            why = QStringLiteral("negative count %1").arg(count);
        for (qint32 i = 0; i < count; ++i) {
            SavedPage p;
            if (!ReadCheckedText(store, p.Title, why) || !ReadCheckedText(store, p.Url, why)) {
                // If the third of five entries fails, this gives "entry 3 of 5: cut short" and
                // pages keeps the first two.
                why = QStringLiteral("entry %1 of %2: ").arg(i + 1).arg(count) + why;
                break;
            }
            pages.append(p);
        }
    } catch (const AppError& e) {
        why = e.Description;
    }
    try {
        store.CloseFile();
    } catch (const AppError&) {
        // Only a stream that had to be created is written back.
    }
    if (damage)
        *damage = why;
    return pages;
}

void KeepPageList(const QString& stream) { keptLists().insert(stream); }
void ReleasePageList(const QString& stream) { keptLists().remove(stream); }
bool PageListKept(const QString& stream) { return keptLists().contains(stream); }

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
    // The earlier copy counts only while its file still exists; once deleted, it is written again.
    if (before != lastAside.constEnd() && before->first == bytes && QFileInfo::exists(before->second))
        return before->second;
    const QString aside = configFile + QLatin1Char('.') + stream + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QSaveFile out(aside);
    // QSaveFile puts the file under its final name only on commit, so a failed write leaves no
    // partial copy there.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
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

void SavePageGroup(const QString& iniFile, const QStringList& addresses)
{
    cINIFile ini;
    ini.IniFile = iniFile;
    const QString section = QStringLiteral("PageGroupTmp");
    // Without this, saving two addresses over a group of three would leave the old URL3 behind.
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
    // Without a usable count the loop never runs and the list is empty. A missing URL key becomes
    // about:blank, so later addresses keep their positions.
    for (int32_t i = 1; n && i <= *n; ++i)
        out.append(ini.ReadKey(section, QStringLiteral("URL") + QString::number(i), QStringLiteral("about:blank")));
    return out;
}
