// Record store: one named stream of a compound file (Config.dat, cboard.dat)
// with the primitives every stored list is made of: little-endian integers of
// 1 to 4 bytes and strings with a length prefix of such an integer followed
// by UTF-16LE text.
//
// Usage: a new object, OpenFile, check the result, write or read the list
// from the start of the stream, CloseFile (or release the object).
#pragma once
#include "platform/storage.h"

#include <QString>
#include <memory>
#include <vector>

class cStorage {
public:
    cStorage();
    ~cStorage();
    cStorage(const cStorage&) = delete;
    cStorage& operator=(const cStorage&) = delete;

    // Opens or creates the file nfile, the storages named in path and the
    // stream its last part names (parts joined by "\"). An existing stream
    // is opened with its content, at position 0, and is never shortened.
    // False, with the object closed, when any of it cannot be opened or
    // created (not a compound file, held open elsewhere, read-only).
    bool OpenFile(const QString& nfile, const QString& path);
    // Why the last OpenFile failed: the file, the stream and the reason.
    QString OpenFailure() const { return m_openFailure; }
    // Releases the stream and all storages. The file is written back when
    // its last holder lets go; a failure of that write raises AppError.
    void CloseFile();
    std::shared_ptr<storage::IStream> GetStream() const;

    // A width below 0 or above 4 counts as 1; a width of 0 writes and reads
    // nothing. A failing read, write or seek raises AppError.

    // The byte length of the text as an integer of width lenbytes, then the
    // text. A text longer than the prefix can describe is cut, at a
    // character boundary, to the longest length that fits.
    void WriteString(const QString& nStr, qint32 lenbytes);
    // Empty when the prefix is 0 or negative or when closed; reading at the
    // end of the stream gives the empty string. A prefix cut short, or a
    // length beyond the end of the stream, raises AppError.
    QString GetString(qint32 lenbytes);
    // Zero-extended: narrower widths read unsigned, width 4 signed. 0 at the
    // end of the stream or when closed; an integer cut short raises AppError.
    qint32 GetInteger(qint32 lenbytes);
    void PutInteger(qint32 nVal, qint32 lenbytes);
    qint32 GetPos();
    void SeekTo(qint32 nMoveTo);
    qint32 StmRead(void* buffer, qint32 count);
    qint32 StmWrite(const void* buffer, qint32 count);

private:
    // Bytes from the current position to the end of the stream (0 when
    // closed): a stored length is judged against it before it is trusted.
    qint64 BytesLeft();
    bool readExactly(void* buffer, qint64 count); // false: nothing there
    void writeExactly(const void* buffer, qint64 count);

    bool IsOpen = false;
    std::vector<std::shared_ptr<storage::IStorage>> Storages;
    qint32 StorageCount = 0;
    std::shared_ptr<storage::IStream> Stream;
    QString m_openFailure;
};

// Opens the compound file as OpenFile does, its session's shared open within
// a session; a missing file is created. The result of the open.
storage::HRESULT OpenStorageFile(const QString& file, std::shared_ptr<storage::IStorage>* root);

// While an object of this class lives, every cStorage of this process that
// opens the file shares one open of it: the file is opened, locked and
// parsed once, by the first of them (or by OpenStorageFile), and let go
// when the session ends.
// Each CloseFile still writes back what it changed. The start-up loads its
// lists from Config.dat within one session. Meanwhile the file stays locked
// against other processes, as during any open.
class cStorageSession {
public:
    explicit cStorageSession(const QString& file);
    ~cStorageSession();
    cStorageSession(const cStorageSession&) = delete;
    cStorageSession& operator=(const cStorageSession&) = delete;

private:
    QString m_file;
};
