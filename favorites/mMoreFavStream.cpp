// The stream "morefav" of Config.dat: its bytes parsed and made, read from
// and written to the compound file (declared in cMoreFavorites.h).
#include "favorites/cMoreFavorites.h"

#include "app/cStorage.h"

#include <QtEndian>

namespace {

void putInt(QByteArray& out, qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    out.append(b, 4);
}

// The length prefix counts bytes, not characters, at two per UTF-16 unit: "ab" goes out as 4 and
// then 61 00 62 00.
void putText(QByteArray& out, const QString& text)
{
    putInt(out, qint32(text.size() * 2));
    for (QChar c : text) {
        char b[2];
        qToLittleEndian<quint16>(c.unicode(), b);
        out.append(b, 2);
    }
}

} // namespace

// Lays down the count, then score, title and address per entry, the same order ParseMoreFavStream
// reads; changing one side alone makes stored lists unreadable. An empty list still gives four
// zero bytes.
QByteArray MoreFavStreamBytes(const QList<MoreFavEntry>& bestFirst)
{
    QByteArray out;
    putInt(out, qint32(bestFirst.size()));
    for (const MoreFavEntry& e : bestFirst) {
        putInt(out, e.Score);
        putText(out, e.Title);
        putText(out, e.Url);
    }
    return out;
}

// Entries are taken until one cannot be read whole; that one is dropped and those before it stand.
QList<MoreFavEntry> ParseMoreFavStream(const QByteArray& bytes, bool* complete)
{
    QList<MoreFavEntry> out;
    qsizetype at = 0;
    auto readInt = [&](qint32& v) {
        if (bytes.size() - at < 4)
            return false;
        v = qFromLittleEndian<qint32>(bytes.constData() + at);
        at += 4;
        return true;
    };
    auto readText = [&](QString& s) {
        qint32 len = 0;
        // The length is checked against the bytes left before the resize, so a damaged prefix
        // cannot ask for a huge string or a read past the end.
        if (!readInt(len) || len < 0 || bytes.size() - at < len)
            return false;
        s.resize(len / 2);
        for (qint32 i = 0; i < len / 2; ++i)
            s[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + at + 2 * i));
        at += len;
        return true;
    };
    qint32 n = 0;
    bool whole = readInt(n);
    for (qint32 i = 0; whole && i < n; ++i) {
        MoreFavEntry e;
        whole = readInt(e.Score) && readText(e.Title) && readText(e.Url);
        if (whole)
            out.append(e);
    }
    // A stream with no bytes fails the count read, yet is reported complete: it is taken as an
    // empty list, not a damaged one.
    if (complete)
        *complete = whole || bytes.isEmpty();
    return out;
}

// No value means the stream could not be opened; an opened stream with nothing in it gives an
// empty list.
std::optional<QList<MoreFavEntry>> ReadMoreFavStream(const QString& configFile, bool* complete)
{
    cStorage store;
    if (!store.OpenFile(configFile, QString::fromLatin1(kMoreFavStream)))
        return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const qint32 n = store.StmRead(buffer, qint32(sizeof buffer));
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    store.CloseFile();
    return ParseMoreFavStream(bytes, complete);
}

bool WriteMoreFavStream(const QString& configFile, const QList<MoreFavEntry>& bestFirst, QString* why)
{
    cStorage store;
    if (!store.OpenFile(configFile, QString::fromLatin1(kMoreFavStream))) {
        if (why)
            *why = store.OpenFailure();
        return false;
    }
    const QByteArray bytes = MoreFavStreamBytes(bestFirst);
    store.StmWrite(bytes.constData(), qint32(bytes.size()));
    store.CloseFile();
    return true;
}
