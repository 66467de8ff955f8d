// Compound files (the Compound File Binary format of structured storage),
// shaped as the IStorage and IStream interfaces: a root storage opened or
// created on a file, child storages and streams by name, read, write, seek.
//
// The file is read whole into memory when it is opened. Changes are written
// back when the last object of the file is released (or at Commit), as a new
// compound file in the same folder that replaces the old one with a rename,
// so a reader never sees half a file and the streams and storages nobody
// touched stay as they were. The share-exclusive mode is an exclusive flock
// on the file's lock file (lockwait::LockSaves), held from the open to the
// last release; the file is made, and rewritten, the user's alone (0600). An open of a file
// that another process (or another thread) holds waits for it as a
// lockwait::Wait waits (at most LockWaitMs(), less once the close is under
// way, not at all within a lockwait::NoWait), then fails. A second open by
// the thread that holds the file fails at once.
//
// Supported mode: STGM_READWRITE | STGM_SHARE_EXCLUSIVE, direct (what the
// program opens every compound file with).
#pragma once
#include "platform/lockwait.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace storage {

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001u);
constexpr HRESULT STG_E_FILENOTFOUND = HRESULT(0x80030002u);
constexpr HRESULT STG_E_PATHNOTFOUND = HRESULT(0x80030003u);
constexpr HRESULT STG_E_ACCESSDENIED = HRESULT(0x80030005u);
constexpr HRESULT STG_E_INSUFFICIENTMEMORY = HRESULT(0x80030008u);
constexpr HRESULT STG_E_INVALIDPOINTER = HRESULT(0x80030009u);
constexpr HRESULT STG_E_WRITEFAULT = HRESULT(0x8003001Du);
constexpr HRESULT STG_E_READFAULT = HRESULT(0x8003001Eu);
constexpr HRESULT STG_E_SHAREVIOLATION = HRESULT(0x80030020u);
// The file's lock file is not one to use (lockwait::LockSaves).
constexpr HRESULT STG_E_LOCKVIOLATION = HRESULT(0x80030021u);
constexpr HRESULT STG_E_FILEALREADYEXISTS = HRESULT(0x80030050u);
constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070u);
constexpr HRESULT STG_E_INVALIDHEADER = HRESULT(0x800300FBu);
constexpr HRESULT STG_E_INVALIDNAME = HRESULT(0x800300FCu);
constexpr HRESULT STG_E_INVALIDFLAG = HRESULT(0x800300FFu);
constexpr HRESULT STG_E_DOCFILECORRUPT = HRESULT(0x80030109u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr uint32_t STGM_DIRECT = 0x00000000;
constexpr uint32_t STGM_READ = 0x00000000;
constexpr uint32_t STGM_WRITE = 0x00000001;
constexpr uint32_t STGM_READWRITE = 0x00000002;
constexpr uint32_t STGM_SHARE_EXCLUSIVE = 0x00000010;

constexpr uint32_t STREAM_SEEK_SET = 0;
constexpr uint32_t STREAM_SEEK_CUR = 1;
constexpr uint32_t STREAM_SEEK_END = 2;

// The largest stream this layer keeps in memory.
constexpr int64_t MaxStreamSize = int64_t(1) << 30;

namespace detail {
struct Node;
class Document;
} // namespace detail

class IStream {
public:
    ~IStream();
    IStream(const IStream&) = delete;
    IStream& operator=(const IStream&) = delete;

    // Reads up to cb bytes from the current position; fewer at the end of
    // the stream (none there), which is no failure.
    HRESULT Read(void* pv, uint32_t cb, uint32_t* pcbRead);
    // Writes cb bytes at the current position, growing the stream as
    // needed (a gap left by a seek past the end reads as zeros).
    HRESULT Write(const void* pv, uint32_t cb, uint32_t* pcbWritten);
    // Moves the position; a position before the start is refused.
    HRESULT Seek(int64_t dlibMove, uint32_t dwOrigin, uint64_t* plibNewPosition);

private:
    friend class IStorage;
    IStream(std::shared_ptr<detail::Document> doc, detail::Node* node);
    std::shared_ptr<detail::Document> m_doc;
    detail::Node* m_node;
    uint64_t m_pos = 0;
};

class IStorage {
public:
    ~IStorage();
    IStorage(const IStorage&) = delete;
    IStorage& operator=(const IStorage&) = delete;

    // Create fails with STG_E_FILEALREADYEXISTS when an element of that name
    // exists; open fails with STG_E_FILENOTFOUND when there is none. Names
    // compare without regard to case, as in the file format. An element that
    // is open already (share-exclusive) gives STG_E_ACCESSDENIED.
    HRESULT CreateStream(const QString& pwcsName, uint32_t grfMode, std::shared_ptr<IStream>* ppstm);
    HRESULT OpenStream(const QString& pwcsName, uint32_t grfMode, std::shared_ptr<IStream>* ppstm);
    HRESULT CreateStorage(const QString& pwcsName, uint32_t grfMode, std::shared_ptr<IStorage>* ppstg);
    HRESULT OpenStorage(const QString& pwcsName, uint32_t grfMode, std::shared_ptr<IStorage>* ppstg);

    // Writes the whole file back now when anything changed since it was read
    // or last written. The release of the last object of the file does the
    // same, but can report no failure.
    HRESULT Commit();

private:
    friend HRESULT StgCreateDocfile(const QString&, uint32_t, std::shared_ptr<IStorage>*);
    friend HRESULT StgOpenStorage(const QString&, uint32_t, std::shared_ptr<IStorage>*);
    IStorage(std::shared_ptr<detail::Document> doc, detail::Node* node);
    HRESULT openChild(const QString& name, uint32_t grfMode, bool create, bool wantStorage,
                      detail::Node** out);
    template <class T>
    HRESULT element(const QString& name, uint32_t grfMode, bool create, std::shared_ptr<T>* out);
    std::shared_ptr<detail::Document> m_doc;
    detail::Node* m_node;
};

// Creates a new compound file at pwcsName; fails with STG_E_FILEALREADYEXISTS
// when a file of that name exists. The new file is on disk (a valid, empty
// compound file) when this returns.
HRESULT StgCreateDocfile(const QString& pwcsName, uint32_t grfMode, std::shared_ptr<IStorage>* ppstgOpen);

// Opens an existing compound file. A file that is not a compound file gives
// STG_E_INVALIDHEADER (or STG_E_DOCFILECORRUPT when its structure is
// damaged), a file still held elsewhere after the wait STG_E_SHAREVIOLATION,
// a file that cannot be opened for writing STG_E_ACCESSDENIED.
HRESULT StgOpenStorage(const QString& pwcsName, uint32_t grfMode, std::shared_ptr<IStorage>* ppstgOpen);

// How long an open waits at most for a file that another process holds:
// the bound of every such wait (lockwait::BoundMs).
inline constexpr int DefaultLockWaitMs = lockwait::DefaultBoundMs;
int LockWaitMs();
// For tests: another bound (0: no wait).
void SetLockWaitMs(int ms);
// Whether this process holds the compound file at path open now.
bool HeldInThisProcess(const QString& path);

// The size of the largest stream of the compound file at path, as its
// directory gives it: no stream is read and no lock taken, so it costs
// little whatever the file holds. -1 when the file cannot be read as a
// compound file.
int64_t LargestStreamSize(const QString& path);

} // namespace storage
