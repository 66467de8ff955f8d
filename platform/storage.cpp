#include "platform/storage.h"
#include "platform/lockwait.h"
#include "platform/plainfile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// glib's headers use identifiers that Qt defines as keywords.
#pragma push_macro("signals")
#pragma push_macro("slots")
#undef signals
#undef slots
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#pragma pop_macro("slots")
#pragma pop_macro("signals")

namespace storage {

namespace detail {

struct Node {
    QString name;
    bool isStorage = false;
    QByteArray data;                            // stream content
    std::vector<std::unique_ptr<Node>> children; // storage elements, in file order
    QByteArray clsid;                            // 16 bytes, or empty
    bool inUse = false;                          // held by an IStorage or IStream
};

class Document {
public:
    ~Document();

    HRESULT writeBack();

    QString path;
    int fd = -1;     // the file
    int lockFd = -1; // its lock file, locked (-1 where none can be made)
    Node root;
    bool dirty = false;
};

} // namespace detail

using detail::Document;
using detail::Node;

namespace {

// The file format allows names of up to 31 UTF-16 units without these.
constexpr int MaxNameLength = 31;
constexpr int MaxDepth = 64;
// A file larger than this is not read into memory.
constexpr qint64 MaxFileSize = qint64(1) << 30;

void ensureGsf()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // A damaged file makes the reader complain on stderr as it gives up;
        // the failure reaches the caller as a result code instead.
        g_log_set_handler("libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                          [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

bool modeSupported(uint32_t grfMode)
{
    return grfMode == (STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DIRECT);
}

bool nameValid(const QString& name)
{
    if (name.isEmpty() || name.size() > MaxNameLength)
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return false;
    return true;
}

HRESULT fromErrno(int e, HRESULT otherwise)
{
    switch (e) {
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return STG_E_MEDIUMFULL;
    case ENOMEM:
        return STG_E_INSUFFICIENTMEMORY;
    case EWOULDBLOCK:
        return STG_E_SHAREVIOLATION;
    default:
        return otherwise;
    }
}

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

bool writeAll(int fd, const QByteArray& bytes)
{
    QFile out;
    return out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) && out.write(bytes) == bytes.size() &&
           out.flush();
}

HRESULT readAll(int fd, QByteArray* out)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return STG_E_READFAULT;
    if (st.st_size > MaxFileSize)
        return STG_E_INSUFFICIENTMEMORY;
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qint64 got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return STG_E_READFAULT;
        }
        if (n == 0)
            break; // the file shrank under us: take what is there
        got += n;
    }
    bytes.truncate(qsizetype(got));
    *out = std::move(bytes);
    return S_OK;
}

void syncFolder(const QString& folder)
{
    int d = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
}

// The files this process holds open, each with the thread that opened it.
// A file held by the thread that asks again is never let go while it
// waits, so that open fails at once; one held by another process or
// thread is waited for.
struct Held {
    struct By {
        pid_t process; // a child made by fork inherits the map, not the locks
        std::thread::id thread;
    };
    std::mutex mutex;
    std::map<QString, By> files;
};

Held& heldFiles()
{
    static Held h;
    return h;
}

void noteHeld(const QString& path)
{
    Held& h = heldFiles();
    const std::lock_guard lock(h.mutex);
    h.files[path] = {::getpid(), std::this_thread::get_id()};
}

void forgetHeld(const QString& path)
{
    Held& h = heldFiles();
    const std::lock_guard lock(h.mutex);
    h.files.erase(path);
}

bool heldByThisThread(const QString& path)
{
    Held& h = heldFiles();
    const std::lock_guard lock(h.mutex);
    const auto it = h.files.find(path);
    return it != h.files.end() && it->second.process == ::getpid() && it->second.thread == std::this_thread::get_id();
}

// Takes the turn of the saves of the file at path on its lock file (see
// lockwait::LockSaves), waiting for another holder as a lockwait::Wait
// waits. Where no lock file can be made (a folder the user cannot write)
// no save of the file can land, and it is read without one (*lockOut -1).
HRESULT lockTurn(const QString& path, int* lockOut)
{
    if (heldByThisThread(path))
        return STG_E_SHAREVIOLATION;
    const lockwait::SaveTurn turn = lockwait::LockSaves(path);
    *lockOut = turn.fd;
    switch (turn.result) {
    case lockwait::SaveLock::Held:
    case lockwait::SaveLock::NoFolder:
        return S_OK;
    case lockwait::SaveLock::InUse:
        return STG_E_SHAREVIOLATION;
    case lockwait::SaveLock::NotUsable:
        return STG_E_LOCKVIOLATION;
    case lockwait::SaveLock::Failed:
        break;
    }
    return fromErrno(turn.error, STG_E_ACCESSDENIED);
}

// Opens an existing file for its turn: its lock first, then the file.
HRESULT openLocked(const QString& path, int* out, int* lockOut)
{
    HRESULT hr = lockTurn(path, lockOut);
    if (FAILED(hr))
        return hr;
    const int fd = plainfile::Open(nativePath(path), O_RDWR);
    if (fd < 0) {
        hr = fromErrno(errno, STG_E_ACCESSDENIED);
        if (*lockOut >= 0)
            ::close(*lockOut);
        *lockOut = -1;
        return hr;
    }
    *out = fd;
    return S_OK;
}

// A new, locked temporary file beside path, holding bytes, synced to disk.
HRESULT writeTemp(const QString& path, const QByteArray& bytes, mode_t mode, int* fdOut, QByteArray* nameOut)
{
    QFileInfo info(path);
    QByteArray tmpl = nativePath(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return fromErrno(errno, STG_E_WRITEFAULT);
    HRESULT hr = S_OK;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        hr = STG_E_SHAREVIOLATION;
    else if (!plainfile::SetMode(fd, mode))
        hr = fromErrno(errno, STG_E_WRITEFAULT);
    else if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        hr = fromErrno(errno, STG_E_WRITEFAULT);
    if (FAILED(hr)) {
        ::unlink(tmpl.constData());
        ::close(fd);
        return hr;
    }
    *fdOut = fd;
    *nameOut = tmpl;
    return S_OK;
}

HRESULT readTree(GsfInfile* dir, Node& node, qint64 limit, int depth)
{
    if (depth > MaxDepth)
        return STG_E_DOCFILECORRUPT;
    const int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        const char* name = gsf_infile_name_by_index(dir, i);
        GsfInput* input = gsf_infile_child_by_index(dir, i);
        if (!name || !input) {
            if (input)
                g_object_unref(input);
            return STG_E_DOCFILECORRUPT;
        }
        auto child = std::make_unique<Node>();
        child->name = QString::fromUtf8(name);
        HRESULT hr = S_OK;
        if (GSF_IS_INFILE(input) && gsf_infile_num_children(GSF_INFILE(input)) >= 0) {
            child->isStorage = true;
            guint8 clsid[16];
            if (GSF_IS_INFILE_MSOLE(input) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(input), clsid))
                child->clsid = QByteArray(reinterpret_cast<const char*>(clsid), 16);
            hr = readTree(GSF_INFILE(input), *child, limit, depth + 1);
        } else {
            const gsf_off_t size = gsf_input_size(input);
            if (size < 0 || size > limit || size > MaxStreamSize) {
                hr = STG_E_DOCFILECORRUPT;
            } else if (size > 0) {
                child->data.resize(qsizetype(size));
                if (!gsf_input_read(input, size_t(size), reinterpret_cast<guint8*>(child->data.data())))
                    hr = STG_E_DOCFILECORRUPT;
            }
        }
        g_object_unref(input);
        if (FAILED(hr))
            return hr;
        node.children.push_back(std::move(child));
    }
    return S_OK;
}

HRESULT parse(const QByteArray& bytes, Node& root)
{
    ensureGsf();
    GsfInput* input = gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.constData()), bytes.size(), FALSE);
    if (!input)
        return STG_E_INSUFFICIENTMEMORY;
    GError* err = nullptr;
    GsfInfile* ole = gsf_infile_msole_new(input, &err);
    if (err)
        g_error_free(err);
    HRESULT hr = STG_E_INVALIDHEADER;
    if (ole) {
        guint8 clsid[16];
        if (gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(ole), clsid))
            root.clsid = QByteArray(reinterpret_cast<const char*>(clsid), 16);
        hr = readTree(ole, root, bytes.size(), 0);
        g_object_unref(ole);
    }
    g_object_unref(input);
    return hr;
}

// The largest stream below dir, from the sizes its directory gives (no
// stream's content is read); -1 when the tree is damaged.
int64_t largestStream(GsfInfile* dir, int depth)
{
    if (depth > MaxDepth)
        return -1;
    int64_t largest = 0;
    const int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n && largest >= 0; ++i) {
        GsfInput* input = gsf_infile_child_by_index(dir, i);
        if (!input)
            return -1;
        if (GSF_IS_INFILE(input) && gsf_infile_num_children(GSF_INFILE(input)) >= 0) {
            const int64_t below = largestStream(GSF_INFILE(input), depth + 1);
            largest = below < 0 ? -1 : std::max(largest, below);
        } else {
            const gsf_off_t size = gsf_input_size(input);
            largest = size < 0 ? -1 : std::max<int64_t>(largest, size);
        }
        g_object_unref(input);
    }
    return largest;
}

bool hasClassId(const QByteArray& clsid) { return clsid.size() == 16 && clsid.count('\0') != 16; }

bool writeTree(GsfOutfile* dir, const Node& node)
{
    for (const auto& child : node.children) {
        GsfOutput* out = gsf_outfile_new_child(dir, child->name.toUtf8().constData(), child->isStorage);
        if (!out)
            return false;
        bool ok = true;
        if (child->isStorage) {
            if (hasClassId(child->clsid) && GSF_IS_OUTFILE_MSOLE(out))
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out),
                                               reinterpret_cast<const guint8*>(child->clsid.constData()));
            ok = writeTree(GSF_OUTFILE(out), *child);
        } else if (!child->data.isEmpty()) {
            ok = gsf_output_write(out, size_t(child->data.size()),
                                  reinterpret_cast<const guint8*>(child->data.constData()));
        }
        ok = gsf_output_close(out) && ok;
        g_object_unref(out);
        if (!ok)
            return false;
    }
    return true;
}

HRESULT serialize(const Node& root, QByteArray* out)
{
    ensureGsf();
    GsfOutput* mem = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(mem);
    if (!ole) {
        g_object_unref(mem);
        return STG_E_INSUFFICIENTMEMORY;
    }
    if (hasClassId(root.clsid))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole), reinterpret_cast<const guint8*>(root.clsid.constData()));
    bool ok = writeTree(ole, root);
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    if (ok) {
        const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(mem));
        const gsf_off_t size = gsf_output_size(mem);
        ok = bytes && size > 0;
        if (ok)
            *out = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
    }
    if (!gsf_output_is_closed(mem))
        gsf_output_close(mem);
    g_object_unref(mem);
    return ok ? S_OK : STG_E_WRITEFAULT;
}

} // namespace

namespace detail {

Document::~Document()
{
    // The last object of the file is gone: keep what was written, then
    // let go of the file and its lock. Nobody is left to hear of a failure.
    writeBack();
    if (fd >= 0) {
        ::close(fd);
        forgetHeld(path);
    }
    if (lockFd >= 0)
        ::close(lockFd);
}

HRESULT Document::writeBack()
{
    if (!dirty || fd < 0)
        return S_OK;
    QByteArray bytes;
    HRESULT hr = serialize(root, &bytes);
    if (FAILED(hr))
        return hr;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return STG_E_WRITEFAULT;
    int tmp = -1;
    QByteArray tmpName;
    // Never more open than the file will be: a file of the user's own is
    // the user's alone from the temporary's first byte on.
    hr = writeTemp(path, bytes, plainfile::ReplacementMode(st.st_mode, st.st_uid), &tmp, &tmpName);
    if (FAILED(hr))
        return hr;
    // Keep the owner where we may (a file of another user edited by root);
    // a file of the user's own is the user's alone from now on.
    if (::fchown(tmp, st.st_uid, st.st_gid) != 0) {
    }
    if (!plainfile::KeepPrivate(tmp)) {
        hr = fromErrno(errno, STG_E_WRITEFAULT);
        ::unlink(tmpName.constData());
        ::close(tmp);
        return hr;
    }
    // The new file stays locked as it takes the name: an open that looks
    // for temporaries of interrupted saves never takes it for one.
    if (::rename(tmpName.constData(), nativePath(path).constData()) != 0) {
        hr = fromErrno(errno, STG_E_WRITEFAULT);
        ::unlink(tmpName.constData());
        ::close(tmp);
        return hr;
    }
    syncFolder(QFileInfo(path).absolutePath());
    ::close(fd);
    fd = tmp;
    dirty = false;
    return S_OK;
}

} // namespace detail

// ---- IStream ----

IStream::IStream(std::shared_ptr<Document> doc, Node* node) : m_doc(std::move(doc)), m_node(node) {}

IStream::~IStream() { m_node->inUse = false; }

HRESULT IStream::Read(void* pv, uint32_t cb, uint32_t* pcbRead)
{
    if (pcbRead)
        *pcbRead = 0;
    if (cb == 0)
        return S_OK;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    const QByteArray& data = m_node->data;
    if (m_pos >= uint64_t(data.size()))
        return S_OK;
    const uint64_t n = std::min<uint64_t>(cb, uint64_t(data.size()) - m_pos);
    memcpy(pv, data.constData() + m_pos, size_t(n));
    m_pos += n;
    if (pcbRead)
        *pcbRead = uint32_t(n);
    return S_OK;
}

HRESULT IStream::Write(const void* pv, uint32_t cb, uint32_t* pcbWritten)
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (cb == 0)
        return S_OK;
    if (!pv)
        return STG_E_INVALIDPOINTER;
    if (m_pos + cb > uint64_t(MaxStreamSize))
        return STG_E_MEDIUMFULL;
    QByteArray& data = m_node->data;
    const auto end = qsizetype(m_pos + cb);
    // A rewrite of the same bytes changes nothing and needs no new file.
    const bool same = end <= data.size() && memcmp(data.constData() + m_pos, pv, cb) == 0;
    if (!same) {
        if (end > data.size())
            data.resize(end, '\0');
        memcpy(data.data() + m_pos, pv, cb);
        m_doc->dirty = true;
    }
    m_pos += cb;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT IStream::Seek(int64_t dlibMove, uint32_t dwOrigin, uint64_t* plibNewPosition)
{
    int64_t base;
    switch (dwOrigin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = int64_t(m_pos);
        break;
    case STREAM_SEEK_END:
        base = int64_t(m_node->data.size());
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, dlibMove, &target) || target < 0)
        return STG_E_INVALIDFUNCTION;
    m_pos = uint64_t(target);
    if (plibNewPosition)
        *plibNewPosition = m_pos;
    return S_OK;
}

// ---- IStorage ----

IStorage::IStorage(std::shared_ptr<Document> doc, Node* node) : m_doc(std::move(doc)), m_node(node) {}

IStorage::~IStorage() { m_node->inUse = false; }

HRESULT IStorage::openChild(const QString& name, uint32_t grfMode, bool create, bool wantStorage, Node** out)
{
    if (!modeSupported(grfMode))
        return STG_E_INVALIDFLAG;
    if (!nameValid(name))
        return STG_E_INVALIDNAME;
    Node* found = nullptr;
    for (const auto& child : m_node->children)
        if (child->name.compare(name, Qt::CaseInsensitive) == 0) {
            found = child.get();
            break;
        }
    if (create) {
        if (found)
            return STG_E_FILEALREADYEXISTS;
        auto child = std::make_unique<Node>();
        child->name = name;
        child->isStorage = wantStorage;
        found = child.get();
        m_node->children.push_back(std::move(child));
        m_doc->dirty = true;
    } else if (!found || found->isStorage != wantStorage) {
        return STG_E_FILENOTFOUND;
    } else if (found->inUse) {
        return STG_E_ACCESSDENIED;
    }
    found->inUse = true;
    *out = found;
    return S_OK;
}

template <class T>
HRESULT IStorage::element(const QString& name, uint32_t grfMode, bool create, std::shared_ptr<T>* out)
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    out->reset();
    Node* node = nullptr;
    HRESULT hr = openChild(name, grfMode, create, std::is_same_v<T, IStorage>, &node);
    if (SUCCEEDED(hr))
        out->reset(new T(m_doc, node));
    return hr;
}

HRESULT IStorage::CreateStream(const QString& pwcsName, uint32_t grfMode, std::shared_ptr<IStream>* ppstm)
{
    return element(pwcsName, grfMode, true, ppstm);
}

HRESULT IStorage::OpenStream(const QString& pwcsName, uint32_t grfMode, std::shared_ptr<IStream>* ppstm)
{
    return element(pwcsName, grfMode, false, ppstm);
}

HRESULT IStorage::CreateStorage(const QString& pwcsName, uint32_t grfMode, std::shared_ptr<IStorage>* ppstg)
{
    return element(pwcsName, grfMode, true, ppstg);
}

HRESULT IStorage::OpenStorage(const QString& pwcsName, uint32_t grfMode, std::shared_ptr<IStorage>* ppstg)
{
    return element(pwcsName, grfMode, false, ppstg);
}

HRESULT IStorage::Commit() { return m_doc->writeBack(); }

// ---- root ----

namespace {
HRESULT checkRootArguments(const QString& name, uint32_t grfMode, std::shared_ptr<IStorage>* out)
{
    if (!out)
        return STG_E_INVALIDPOINTER;
    out->reset();
    if (!modeSupported(grfMode))
        return STG_E_INVALIDFLAG;
    return name.isEmpty() ? STG_E_INVALIDNAME : S_OK;
}
} // namespace

HRESULT StgCreateDocfile(const QString& pwcsName, uint32_t grfMode, std::shared_ptr<IStorage>* ppstgOpen)
{
    if (HRESULT hr = checkRootArguments(pwcsName, grfMode, ppstgOpen); FAILED(hr))
        return hr;

    auto doc = std::make_shared<Document>();
    doc->path = QFileInfo(pwcsName).absoluteFilePath();
    const QByteArray target = nativePath(doc->path);
    // The usual case, a file that is there already, costs no new file; the
    // link below still settles a race with another creator.
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0)
        return STG_E_FILEALREADYEXISTS;
    QByteArray bytes;
    HRESULT hr = serialize(doc->root, &bytes);
    if (FAILED(hr))
        return hr;
    // The file is made in the turn of the saves, so that it is ours alone
    // from the first moment it has its name.
    hr = lockTurn(doc->path, &doc->lockFd);
    if (FAILED(hr))
        return hr;

    int fd = -1;
    QByteArray tmpName;
    hr = writeTemp(doc->path, bytes, plainfile::kUserFileMode, &fd, &tmpName);
    if (FAILED(hr))
        return hr;
    // link() gives the complete file its name only when the name is free, so
    // the file never exists half written.
    if (::link(tmpName.constData(), target.constData()) != 0) {
        const int e = errno;
        ::unlink(tmpName.constData());
        ::close(fd);
        if (e == EEXIST)
            return STG_E_FILEALREADYEXISTS;
        if (e != EPERM && e != ENOTSUP && e != EOPNOTSUPP && e != EMLINK)
            return fromErrno(e, STG_E_WRITEFAULT);
        // A file system without hard links: create the name exclusively.
        fd = ::open(target.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, plainfile::kUserFileMode);
        if (fd < 0)
            return errno == EEXIST ? STG_E_FILEALREADYEXISTS : fromErrno(errno, STG_E_WRITEFAULT);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) {
            ::unlink(target.constData());
            ::close(fd);
            return STG_E_WRITEFAULT;
        }
    } else {
        ::unlink(tmpName.constData());
    }
    syncFolder(QFileInfo(doc->path).absolutePath());
    doc->fd = fd;
    noteHeld(doc->path);
    doc->root.inUse = true;
    ppstgOpen->reset(new IStorage(doc, &doc->root));
    return S_OK;
}

HRESULT StgOpenStorage(const QString& pwcsName, uint32_t grfMode, std::shared_ptr<IStorage>* ppstgOpen)
{
    if (HRESULT hr = checkRootArguments(pwcsName, grfMode, ppstgOpen); FAILED(hr))
        return hr;

    auto doc = std::make_shared<Document>();
    // Through a symbolic link the file it points to is rewritten, not the link.
    const QFileInfo info(pwcsName);
    doc->path = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    HRESULT hr = openLocked(doc->path, &doc->fd, &doc->lockFd);
    if (FAILED(hr))
        return hr;
    noteHeld(doc->path);
    // Under the file's lock no save of it is under way: every temporary
    // nobody holds is stale.
    plainfile::RemoveStaleTemporariesOf(doc->path, 0);
    QByteArray bytes;
    hr = readAll(doc->fd, &bytes);
    if (SUCCEEDED(hr))
        hr = parse(bytes, doc->root);
    if (FAILED(hr))
        return hr; // the document closes the file, nothing was changed
    doc->root.inUse = true;
    ppstgOpen->reset(new IStorage(doc, &doc->root));
    return S_OK;
}

int LockWaitMs() { return lockwait::BoundMs(); }

bool HeldInThisProcess(const QString& path)
{
    const QFileInfo info(path);
    const QString key = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    Held& h = heldFiles();
    const std::lock_guard lock(h.mutex);
    const auto it = h.files.find(key);
    return it != h.files.end() && it->second.process == ::getpid();
}
void SetLockWaitMs(int ms) { lockwait::SetBoundMs(ms); }

int64_t LargestStreamSize(const QString& path)
{
    ensureGsf();
    const int fd = plainfile::Open(nativePath(path), O_RDONLY);
    FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    GsfInput* input = gsf_input_stdio_new_FILE(nativePath(path).constData(), file, TRUE);
    if (!input) {
        ::fclose(file);
        return -1;
    }
    GError* err = nullptr;
    GsfInfile* ole = gsf_infile_msole_new(input, &err);
    if (err)
        g_error_free(err);
    int64_t largest = -1;
    if (ole) {
        largest = largestStream(ole, 0);
        g_object_unref(ole);
    }
    g_object_unref(input);
    ::fclose(file);
    return largest;
}

} // namespace storage
