#include "app/cStorage.h"

#include "app/AppGlobals.h"
#include "app/mSkipStep.h"
#include "app/mStores.h"
#include "platform/AppError.h"
#include "platform/lockwait.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QtEndian>

#include <map>
#include <mutex>

using namespace storage;

namespace {

constexpr uint32_t Mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DIRECT;

int widthOf(qint32 lenbytes) { return (lenbytes < 0 || lenbytes > 4) ? 1 : int(lenbytes); }

// The largest byte length a prefix of width w can describe.
qint64 prefixLimit(int w)
{
    return w == 4 ? qint64(0x7FFFFFFF) : (qint64(1) << (8 * w)) - 1;
}

QString describe(HRESULT hr)
{
    switch (hr) {
    case STG_E_FILENOTFOUND:
        return QStringLiteral("File not found");
    case STG_E_PATHNOTFOUND:
        return QStringLiteral("Path not found");
    case STG_E_ACCESSDENIED:
        return QStringLiteral("Access denied");
    case STG_E_SHAREVIOLATION:
        return QStringLiteral("The file is in use");
    case STG_E_MEDIUMFULL:
        return QStringLiteral("Disk full");
    case STG_E_INSUFFICIENTMEMORY:
        return QStringLiteral("Out of memory");
    case STG_E_WRITEFAULT:
        return QStringLiteral("Write fault");
    case STG_E_READFAULT:
        return QStringLiteral("Read fault");
    case STG_E_INVALIDFUNCTION:
        return QStringLiteral("Invalid seek");
    default:
        return QStringLiteral("Storage error &H%1").arg(quint32(hr), 8, 16, QLatin1Char('0')).toUpper();
    }
}

void check(HRESULT hr)
{
    if (FAILED(hr))
        throw AppError(hr, describe(hr));
}

// The files of the live sessions (absolute paths) and the root each shares
// once it is open.
struct Session {
    int depth = 0;
    std::shared_ptr<IStorage> root;
};

std::map<QString, Session>& sessions()
{
    static std::map<QString, Session> s;
    return s;
}

std::mutex& sessionsMutex()
{
    static std::mutex m;
    return m;
}

QString sessionKey(const QString& file) { return QFileInfo(file).absoluteFilePath(); }

// The root of nfile: the one its session shares, else a new open (which a
// live session then keeps).
HRESULT openRoot(const QString& nfile, std::shared_ptr<IStorage>* root)
{
    const std::lock_guard<std::mutex> lock(sessionsMutex());
    const auto it = sessions().find(sessionKey(nfile));
    if (it != sessions().end() && it->second.root) {
        *root = it->second.root;
        return S_OK;
    }
    HRESULT hr = StgCreateDocfile(nfile, Mode, root);
    if (FAILED(hr))
        hr = StgOpenStorage(nfile, Mode, root);
    if (SUCCEEDED(hr) && it != sessions().end())
        it->second.root = *root;
    return hr;
}

// A file that another browser (or program) of the user's still held after
// the wait:
// logged each time, and the user is told once per file and run, from the
// event loop (an open may happen on any thread, inside any handler).
void TellInUse(const QString& file, const QString& stream)
{
    appGlobals().gErrorLog.AddLog(
        QStringLiteral("Store in use\t%1 (stream %2) was held by another process for %3 ms; not read or written")
            .arg(file, stream)
            .arg(LockWaitMs()),
        true);
    static std::mutex mutex;
    static QSet<QString> told;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (told.contains(sessionKey(file)))
            return;
        told.insert(sessionKey(file));
    }
    ShowStartWarningLater(StoreInUseMessage(file, lockwait::HeldByThisProgram(lockwait::LockFileName(file))));
}

[[noreturn]] void pastEnd()
{
    throw AppError(AppError::InputPastEndOfFile, QStringLiteral("Input past end of file"));
}

} // namespace

cStorage::cStorage() : Storages(1) {}

cStorage::~cStorage()
{
    // Nobody is left to tell but the log; the file keeps what it held before.
    SkipOnFailure(QStringLiteral("cStorage.CloseFile"), [this] { CloseFile(); });
}

bool cStorage::OpenFile(const QString& nfile, const QString& path)
{
    // A file still open from before is closed first; a failure to write it
    // back does not keep the new one from opening.
    SkipOnFailure(QStringLiteral("cStorage.OpenFile"), [this] { CloseFile(); });

    m_openFailure.clear();
    std::shared_ptr<IStorage> root;
    if (const HRESULT hr = openRoot(nfile, &root); FAILED(hr)) {
        m_openFailure = hr == STG_E_LOCKVIOLATION ? lockwait::NotUsableReason(nfile)
                                                  : QStringLiteral("%1: %2").arg(nfile, describe(hr));
        // An open that may not wait (a save made by a timer, tried again at
        // its next turn) leaves the telling to its caller.
        if (hr == STG_E_SHAREVIOLATION && !HeldInThisProcess(nfile) && lockwait::Allowed())
            TellInUse(nfile, path);
        return false;
    }

    const QStringList parts = path.split(QLatin1Char('\\'));
    const qsizetype n = parts.size() - 1;
    Storages.assign(1, root);
    StorageCount = qint32(n + 1);
    bool ok = true;
    for (qsizetype i = 0; ok && i < n; ++i) {
        std::shared_ptr<IStorage> child;
        if (FAILED(Storages[i]->CreateStorage(parts[i], Mode, &child)) &&
            FAILED(Storages[i]->OpenStorage(parts[i], Mode, &child)))
            ok = false;
        else
            Storages.push_back(child);
    }
    if (ok && FAILED(Storages[n]->CreateStream(parts[n], Mode, &Stream)) &&
        FAILED(Storages[n]->OpenStream(parts[n], Mode, &Stream)))
        ok = false;
    if (!ok) {
        m_openFailure = QStringLiteral("%1: the stream %2 cannot be opened").arg(nfile, path);
        StorageCount = 0;
        Stream.reset();
        Storages.assign(1, nullptr);
        return false;
    }
    IsOpen = true;
    return true;
}

void cStorage::CloseFile()
{
    // Write the file back while we still hold it, so that a failure can be
    // told; the release below finds nothing left to write.
    HRESULT hr = S_OK;
    if (IsOpen && !Storages.empty() && Storages[0])
        hr = Storages[0]->Commit();
    StorageCount = 0;
    Stream.reset();
    Storages.assign(1, nullptr);
    IsOpen = false;
    check(hr);
}

std::shared_ptr<IStream> cStorage::GetStream() const { return Stream; }

bool cStorage::readExactly(void* buffer, qint64 count)
{
    if (count <= 0)
        return true;
    uint32_t got = 0;
    check(Stream->Read(buffer, uint32_t(count), &got));
    if (got == 0)
        return false;
    if (got < count)
        pastEnd();
    return true;
}

void cStorage::writeExactly(const void* buffer, qint64 count)
{
    if (count <= 0)
        return;
    uint32_t written = 0;
    check(Stream->Write(buffer, uint32_t(count), &written));
    if (written != count)
        check(STG_E_WRITEFAULT);
}

void cStorage::WriteString(const QString& nStr, qint32 lenbytes)
{
    const int w = widthOf(lenbytes);
    if (!IsOpen)
        return;
    qsizetype units = nStr.size();
    const qint64 maxUnits = prefixLimit(w) / 2;
    if (units > maxUnits) {
        // Cut to fit the prefix, never between the halves of a surrogate pair.
        units = qsizetype(maxUnits);
        if (units > 0 && nStr.at(units - 1).isHighSurrogate())
            --units;
    }
    const qint64 length = qint64(units) * 2;
    PutInteger(qint32(length), w);
    if (length > 0) {
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            writeExactly(nStr.utf16(), length);
        } else {
            QByteArray bytes(length, '\0');
            qToLittleEndian<quint16>(nStr.utf16(), units, bytes.data());
            writeExactly(bytes.constData(), length);
        }
    }
}

QString cStorage::GetString(qint32 lenbytes)
{
    const int w = widthOf(lenbytes);
    if (!IsOpen)
        return QString();
    uchar prefix[4] = {0, 0, 0, 0};
    if (!readExactly(prefix, w))
        return QString();
    const qint32 length = qFromLittleEndian<qint32>(prefix);
    if (length <= 0)
        return QString();
    // Judge the length against what is there before allocating for it.
    if (length > BytesLeft())
        pastEnd();
    QByteArray bytes(length, '\0');
    readExactly(bytes.data(), length);
    // An odd last byte is no UTF-16 unit; it is consumed and dropped.
    QString text(length / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(bytes.constData(), length / 2, text.data());
    return text;
}

qint32 cStorage::GetInteger(qint32 lenbytes)
{
    const int w = widthOf(lenbytes);
    if (!IsOpen)
        return 0;
    uchar bytes[4] = {0, 0, 0, 0};
    if (!readExactly(bytes, w))
        return 0;
    return qFromLittleEndian<qint32>(bytes);
}

void cStorage::PutInteger(qint32 nVal, qint32 lenbytes)
{
    const int w = widthOf(lenbytes);
    if (!IsOpen)
        return;
    uchar bytes[4];
    qToLittleEndian<qint32>(nVal, bytes);
    writeExactly(bytes, w);
}

qint32 cStorage::GetPos()
{
    if (!IsOpen)
        return 0;
    uint64_t pos = 0;
    check(Stream->Seek(0, STREAM_SEEK_CUR, &pos));
    return qint32(quint32(pos));
}

void cStorage::SeekTo(qint32 nMoveTo)
{
    if (!IsOpen)
        return;
    check(Stream->Seek(nMoveTo, STREAM_SEEK_SET, nullptr));
}

qint32 cStorage::StmRead(void* buffer, qint32 count)
{
    if (!IsOpen || count <= 0)
        return 0;
    uint32_t got = 0;
    check(Stream->Read(buffer, uint32_t(count), &got));
    return qint32(got);
}

qint32 cStorage::StmWrite(const void* buffer, qint32 count)
{
    if (!IsOpen || count <= 0)
        return 0;
    uint32_t written = 0;
    check(Stream->Write(buffer, uint32_t(count), &written));
    return qint32(written);
}

qint64 cStorage::BytesLeft()
{
    if (!IsOpen)
        return 0;
    uint64_t pos = 0, end = 0;
    check(Stream->Seek(0, STREAM_SEEK_CUR, &pos));
    check(Stream->Seek(0, STREAM_SEEK_END, &end));
    check(Stream->Seek(qint64(pos), STREAM_SEEK_SET, nullptr));
    return end > pos ? qint64(end - pos) : 0;
}

HRESULT OpenStorageFile(const QString& file, std::shared_ptr<IStorage>* root) { return openRoot(file, root); }

cStorageSession::cStorageSession(const QString& file) : m_file(sessionKey(file))
{
    const std::lock_guard<std::mutex> lock(sessionsMutex());
    ++sessions()[m_file].depth;
}

cStorageSession::~cStorageSession()
{
    std::shared_ptr<IStorage> root; // released after the lock, writing back anything left
    const std::lock_guard<std::mutex> lock(sessionsMutex());
    const auto it = sessions().find(m_file);
    if (it != sessions().end() && --it->second.depth == 0) {
        root = std::move(it->second.root);
        sessions().erase(it);
    }
}
