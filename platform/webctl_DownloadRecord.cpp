#include "platform/webctl_DownloadRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace webctl {

namespace {

const char kRecordHeader[] = "CorvaneIE downloads under way 2";
// The record before it named identities: its names prove nothing.
const char kOldRecordHeader[] = "CorvaneIE downloads under way 1";

// A save folder holds the page and its resource folder; deeper is no
// folder of ours.
constexpr int kMaxSaveFolderDepth = 16;

FileIdentity fromStatx(const struct statx& st)
{
    FileIdentity id;
    id.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    id.inode = st.stx_ino;
    if (st.stx_mask & STATX_BTIME)
        id.bornNs = qint64(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
    return id;
}

// What `name` in `dirfd` names itself (AT_EMPTY_PATH with an empty name:
// the open file `dirfd`); false with errno set when the system says nothing.
bool identityAt(int dirfd, const char* name, FileIdentity* id, mode_t* type)
{
    struct statx st {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(dirfd, name, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0)
        return false;
    *id = fromStatx(st);
    *type = st.stx_mode & S_IFMT;
    return true;
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Opens the folder `path` (absolute, clean) from the root, one name at a
// time, never following a link: a link on the way fails with ENOTDIR or
// ELOOP.
Fd openFolderNoLinks(const QString& path)
{
    Fd fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!fd.valid())
            break;
        fd = Fd(::openat(fd.get(), QFile::encodeName(part).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return fd;
}

// Removes what the open folder `fd` holds, never following a link (a link
// goes as a link). False with errno set at the first refusal.
bool removeContents(int fd, int depth)
{
    if (depth > kMaxSaveFolderDepth) {
        errno = ELOOP;
        return false;
    }
    const int listed = ::dup(fd);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    bool ok = true;
    while (ok) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            ok = errno == 0;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const Fd sub(::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            ok = sub.valid() && removeContents(sub.get(), depth + 1) && ::unlinkat(fd, e->d_name, AT_REMOVEDIR) == 0;
        } else {
            ok = ::unlinkat(fd, e->d_name, 0) == 0;
        }
    }
    const int err = errno;
    ::closedir(dir);
    errno = err;
    return ok;
}

bool cleanAbsolute(const QString& path)
{
    // A file system path from the root: Qt reads a name that starts with
    // ":" as one of the program's resources. A NUL would end the name the
    // system sees before its end.
    return path.startsWith(QLatin1Char('/')) && QDir::cleanPath(path) == path && !path.contains(QChar(0));
}

QString fileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The fields of an identity in the record, and back.
QByteArray identityFields(const FileIdentity& id)
{
    return QByteArray::number(id.device) + ' ' + QByteArray::number(id.inode) + ' ' + QByteArray::number(id.bornNs);
}

bool readNumber(const QByteArray& text, quint64* out)
{
    bool ok = false;
    *out = text.toULongLong(&ok);
    // Digits only, as written: no sign, no blank, no leading zero.
    return ok && QByteArray::number(*out) == text;
}

bool readIdentity(const QList<QByteArray>& fields, qsizetype at, FileIdentity* id)
{
    quint64 born = 0;
    if (!readNumber(fields.at(at), &id->device) || !readNumber(fields.at(at + 1), &id->inode)
        || !readNumber(fields.at(at + 2), &born) || born > quint64(std::numeric_limits<qint64>::max()))
        return false;
    id->bornNs = qint64(born);
    // No inode, nothing else: an identity is whole or unknown.
    return id->known() || (id->device == 0 && id->bornNs == 0);
}

} // namespace

bool FileIdentity::sameFile(const FileIdentity& other) const
{
    if (!known() || device != other.device || inode != other.inode)
        return false;
    return bornNs == 0 || other.bornNs == 0 || bornNs == other.bornNs;
}

FileIdentity IdentityOf(const QString& path, bool* isFile, bool* isFolder)
{
    FileIdentity id;
    mode_t type = 0;
    if (!identityAt(AT_FDCWD, QFile::encodeName(path).constData(), &id, &type))
        id = {};
    if (isFile)
        *isFile = id.known() && type == S_IFREG;
    if (isFolder)
        *isFolder = id.known() && type == S_IFDIR;
    return id;
}

RecordEntry RecordEntryFor(const QString& path, RecordEntry::Kind kind)
{
    RecordEntry entry;
    entry.kind = kind;
    const QFileInfo info(path);
    QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(info.absolutePath());
    entry.path = folder == QLatin1String("/") ? folder + info.fileName() : folder + QLatin1Char('/') + info.fileName();
    entry.folder = IdentityOf(folder);
    LearnIdentity(&entry);
    return entry;
}

bool LearnIdentity(RecordEntry* entry)
{
    if (entry->self.known())
        return false;
    bool isFile = false;
    bool isFolder = false;
    const FileIdentity id = IdentityOf(entry->path, &isFile, &isFolder);
    if (entry->kind == RecordEntry::Kind::File ? !isFile : !isFolder)
        return false;
    entry->self = id;
    return true;
}

QStringList TemporaryFilesOf(const QString& part)
{
    // The engine writes to the name it was given with ".download" added, and
    // renames the file to that name once the transfer is complete.
    return {part, part + QStringLiteral(".download")};
}

QStringList RemoveDownloadFiles(const QStringList& paths)
{
    QStringList left;
    for (const QString& path : paths) {
        const QFileInfo file(path);
        if (!file.exists() && !file.isSymLink())
            continue;
        // A folder is never one of these files; a link goes as a link.
        if ((file.isDir() && !file.isSymLink()) || !QFile::remove(path))
            left.append(path);
    }
    return left;
}

bool LooksLikeDownloadTemporary(const QString& path)
{
    if (!cleanAbsolute(path))
        return false;
    // The target's name, a dot, twelve hex digits and ".part" (PartNameFor),
    // with the engine's ".download" while the file arrives.
    static const QRegularExpression name(QStringLiteral("^.+\\.[0-9a-f]{12}\\.part(\\.download)?$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return name.match(fileNameOf(path)).hasMatch();
}

bool LooksLikePageSaveFolder(const QString& path)
{
    static const QRegularExpression name(QStringLiteral("^\\.corvane-save-[A-Za-z0-9]{6}$"));
    return cleanAbsolute(path) && name.match(fileNameOf(path)).hasMatch();
}

QByteArray FormatDownloadRecord(const QList<RecordEntry>& entries)
{
    QByteArray out = QByteArray(kRecordHeader) + '\n';
    for (const RecordEntry& e : entries) {
        out += e.kind == RecordEntry::Kind::File ? "F " : "D ";
        out += identityFields(e.folder) + ' ' + identityFields(e.self) + ' ';
        out += QUrl::toPercentEncoding(e.path, "/") + '\n';
    }
    return out;
}

ParsedRecord ParseDownloadRecord(const QByteArray& bytes)
{
    ParsedRecord parsed;
    QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty())
        return parsed;
    const QByteArray header = lines.takeFirst();
    const bool old = header == kOldRecordHeader;
    if (!old && header != kRecordHeader) {
        parsed.unreadable = int(std::count_if(lines.cbegin(), lines.cend(), [](const QByteArray& l) { return !l.isEmpty(); })) + 1;
        return parsed;
    }
    auto pathOf = [](const QByteArray& encoded, QString* path) {
        const QByteArray raw = QByteArray::fromPercentEncoding(encoded);
        *path = QString::fromUtf8(raw);
        // Bytes that are no UTF-8 name no file this program wrote.
        return path->toUtf8() == raw;
    };
    QStringList seen;
    for (const QByteArray& line : std::as_const(lines)) {
        if (line.isEmpty())
            continue;
        QString path;
        if (old) {
            if (pathOf(line, &path) && LooksLikeDownloadTemporary(path) && !parsed.unproven.contains(path))
                parsed.unproven.append(path);
            else
                ++parsed.unreadable;
            continue;
        }
        const QList<QByteArray> fields = line.split(' ');
        RecordEntry e;
        const bool shaped = fields.size() == 8 && (fields.at(0) == "F" || fields.at(0) == "D");
        if (shaped)
            e.kind = fields.at(0) == "F" ? RecordEntry::Kind::File : RecordEntry::Kind::SaveFolder;
        const bool ok = shaped && readIdentity(fields, 1, &e.folder) && readIdentity(fields, 4, &e.self)
            && pathOf(fields.at(7), &path) && e.folder.known()
            && (e.kind == RecordEntry::Kind::File ? LooksLikeDownloadTemporary(path)
                                                  : LooksLikePageSaveFolder(path) && e.self.known())
            && !seen.contains(path);
        if (!ok) {
            ++parsed.unreadable;
            continue;
        }
        e.path = path;
        seen.append(path);
        parsed.entries.append(e);
    }
    return parsed;
}

LeftBehind RemoveLeftBehindEntry(const RecordEntry& entry, QString* why)
{
    auto say = [why](LeftBehind outcome, const QString& text) {
        if (why)
            *why = text;
        return outcome;
    };
    auto system = [&](LeftBehind outcome) { return say(outcome, qt_error_string(errno)); };
    const bool file = entry.kind == RecordEntry::Kind::File;
    if (!(file ? LooksLikeDownloadTemporary(entry.path) : LooksLikePageSaveFolder(entry.path)))
        return say(LeftBehind::NotOurs, QStringLiteral("not a name this program gives"));
    const int slash = int(entry.path.lastIndexOf(QLatin1Char('/')));
    const Fd folder = openFolderNoLinks(entry.path.left(slash));
    if (!folder.valid()) {
        if (errno == ENOENT)
            return say(LeftBehind::Gone, QString());
        if (errno == ENOTDIR || errno == ELOOP)
            return say(LeftBehind::NotOurs, QStringLiteral("a link on the way to its folder"));
        return system(LeftBehind::Failed);
    }
    FileIdentity id;
    mode_t type = 0;
    if (!identityAt(folder.get(), "", &id, &type))
        return system(LeftBehind::Failed);
    if (!id.sameFile(entry.folder))
        return say(LeftBehind::NotOurs, QStringLiteral("its folder is another one now"));
    const QByteArray name = QFile::encodeName(entry.path.mid(slash + 1));
    if (!identityAt(folder.get(), name.constData(), &id, &type))
        return errno == ENOENT ? say(LeftBehind::Gone, QString()) : system(LeftBehind::Failed);
    if (type != (file ? S_IFREG : S_IFDIR))
        return say(LeftBehind::NotOurs, file ? QStringLiteral("not a plain file") : QStringLiteral("not a folder"));
    if (!entry.self.known())
        return say(LeftBehind::Unproven, QStringLiteral("the run never learnt which file it was"));
    if (!id.sameFile(entry.self))
        return say(LeftBehind::NotOurs, QStringLiteral("another file of that name"));
    if (!file) {
        // Opened without following a link, and asked again through what
        // was opened: what goes is what was compared.
        const Fd opened(::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!opened.valid())
            return system(LeftBehind::Failed);
        if (!identityAt(opened.get(), "", &id, &type) || !id.sameFile(entry.self))
            return say(LeftBehind::NotOurs, QStringLiteral("another folder of that name"));
        if (!removeContents(opened.get(), 0))
            return system(LeftBehind::Failed);
    }
    if (::unlinkat(folder.get(), name.constData(), file ? 0 : AT_REMOVEDIR) != 0)
        return errno == ENOENT ? say(LeftBehind::Gone, QString()) : system(LeftBehind::Failed);
    return say(LeftBehind::Removed, QString());
}

} // namespace webctl
