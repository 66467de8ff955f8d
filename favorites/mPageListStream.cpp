// The page lists' streams of Config.dat: reading, writing and keeping them
// (declared in mPageLists.h).
#include "favorites/mPageLists.h"

#include "app/AppGlobals.h"
#include "app/cStorage.h"
#include "app/mSettingIO.h"
#include "app/mSkipStep.h"
#include "platform/AppError.h"

#include <QFileInfo>
#include <QSet>

namespace {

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
    uint64_t here = 0, end = 0;
    stream->Seek(0, 1, &here);
    stream->Seek(0, 2, &end);
    stream->Seek(int64_t(here), 0, nullptr);
    return qint64(end) - qint64(here);
}

// One text with a 4-byte length prefix, read only when the length can be
// right; false with the reason.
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
    if (length % 2 != 0) {
        why = QStringLiteral("odd text length %1").arg(length);
        return false;
    }
    QByteArray bytes(length, '\0');
    if (length > 0 && store.StmRead(bytes.data(), length) != length) {
        why = QStringLiteral("cut short");
        return false;
    }
    // The units as stored: a leading U+FEFF or U+FFFE is the text's own
    // character, not a byte-order mark.
    text = QString(reinterpret_cast<const QChar*>(bytes.constData()), length / 2);
    return true;
}

} // namespace

SaveResult WritePageList(const QString& configFile, const QString& stream, const QList<SavedPage>& pages)
{
    if (PageListUnread(stream))
        return SaveResult::Failed(ListNotReadText(PageListName(stream), ConfigDatPath()));
    if (PageListKept(stream))
        return SaveResult::Failed(
            QStringLiteral("%1 (stream %2): kept as it is until the pages to reopen are chosen").arg(configFile, stream));
    cStorage store;
    if (!store.OpenFile(configFile, stream))
        return SaveResult::Failed(store.OpenFailure());
    try {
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
    } catch (const AppError& e) {
        return SaveResult::Failed(QStringLiteral("%1 (stream %2): %3").arg(configFile, stream, e.Description));
    }
    return SaveResult::Ok();
}

std::optional<QList<QStringList>> ReadTextRecords(const QString& file, const QString& stream, int width,
                                                   const QString& name, QString* damage)
{
    cStorage store;
    if (!store.OpenFile(file, stream))
        return std::nullopt;
    QList<QStringList> records;
    QString why;
    try {
        const qint32 count = store.GetInteger(4);
        if (count < 0)
            why = QStringLiteral("negative count %1").arg(count);
        for (qint32 i = 0; i < count && why.isEmpty(); ++i) {
            QStringList record;
            for (int t = 0; t < width; ++t) {
                QString text;
                if (!ReadCheckedText(store, text, why)) {
                    why = QStringLiteral("%1 %2 of %3: ").arg(name).arg(i + 1).arg(count) + why;
                    break;
                }
                record.append(text);
            }
            if (why.isEmpty())
                records.append(record);
        }
    } catch (const AppError& e) {
        why = e.Description; // told to the caller, which logs the damage
    }
    // Only a stream that had to be created is written back.
    SkipOnFailure(QStringLiteral("ReadTextRecords ") + stream, [&] { store.CloseFile(); });
    if (damage)
        *damage = why;
    return records;
}

std::optional<QList<SavedPage>> ReadPageList(const QString& configFile, const QString& stream, QString* damage)
{
    const std::optional<QList<QStringList>> records =
        ReadTextRecords(configFile, stream, 2, QStringLiteral("entry"), damage);
    if (!records)
        return std::nullopt;
    QList<SavedPage> pages;
    for (const QStringList& r : *records)
        pages.append({r.at(0), r.at(1)});
    return pages;
}

void KeepPageList(const QString& stream) { keptLists().insert(stream); }
void ReleasePageList(const QString& stream) { keptLists().remove(stream); }
bool PageListKept(const QString& stream) { return keptLists().contains(stream); }

void CheckPageListsRead(const QString& configFile)
{
    for (const char* name : {kOpenedPagesStream, kClosedPagesStream}) {
        const QString stream = QString::fromLatin1(name);
        // A file that is not there (and cannot be made) holds no list to keep.
        if (ReadPageList(configFile, stream) || !QFileInfo::exists(configFile))
            continue;
        appGlobals().gPageListsUnread.insert(stream);
        appGlobals().gErrorLog.AddLog(
            QStringLiteral("CheckPageListsRead\t%1 (stream %2) cannot be read at the start; the stored list is kept "
                           "and not written in this run")
                .arg(configFile, stream),
            true);
    }
}

bool PageListUnread(const QString& stream) { return appGlobals().gPageListsUnread.contains(stream); }

QString PageListName(const QString& stream)
{
    return stream == QLatin1String(kClosedPagesStream) ? QStringLiteral("最近关闭的页面列表") : QStringLiteral("页面列表");
}
