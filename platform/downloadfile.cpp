#include "platform/downloadfile.h"
#include "platform/codepage.h"
#include "platform/failurereason.h"
#include "platform/pathcase.h"
#include "platform/plainfile.h"
#include "platform/shell.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace webctl {

namespace {

// Characters a name never keeps: controls, format characters (direction
// overrides that would show "exe.txt" for "txt.exe", invisible joiners),
// line and paragraph separators, halves of pairs that belong to nothing.
bool droppedChar(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Characters other file systems (a memory stick's) refuse in names.
bool replacedChar(QChar c)
{
    return QStringLiteral("<>:\"|?*").contains(c);
}

bool trimmedAtEnds(QChar c) { return c == QLatin1Char('.') || c.isSpace(); }

QString trimEnds(QString s)
{
    int start = 0;
    while (start < s.size() && trimmedAtEnds(s.at(start)))
        ++start;
    int end = s.size();
    while (end > start && trimmedAtEnds(s.at(end - 1)))
        --end;
    return s.mid(start, end - start);
}

// The longest start of `s` whose UTF-8 form has at most `bytes` bytes, cut
// between characters (never inside a surrogate pair).
QString cutToBytes(const QString& s, int bytes)
{
    int used = 0;
    int i = 0;
    while (i < s.size()) {
        const bool pair = s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
        const char32_t cp = pair ? QChar::surrogateToUcs4(s.at(i), s.at(i + 1)) : s.at(i).unicode();
        const int size = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (used + size > bytes)
            break;
        used += size;
        i += pair ? 2 : 1;
    }
    return s.left(i);
}

constexpr int kMaxExtensionChars = 16;

// The extension of a name (without its dot) when it is a sensible one: not
// the whole name, and short.
QString extensionOf(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1 || name.size() - dot - 1 > kMaxExtensionChars)
        return {};
    return name.mid(dot + 1);
}

} // namespace

QString DecodeServerFileName(const QString& name)
{
    for (const QChar c : name)
        if (c.unicode() > 0xFF)
            return name;
    const QByteArray bytes = name.toLatin1();
    if (codepage::isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    bool valid = false;
    const QString ansi = codepage::fromAnsi(bytes, &valid);
    return valid ? ansi : name;
}

QString SafeDownloadName(const QString& serverName, const QString& mimeType)
{
    // Only the last part: a server names no folder.
    QString name;
    const QStringList parts = QString(serverName).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (!trimEnds(*it).isEmpty()) {
            name = *it;
            break;
        }
    }
    QString clean;
    clean.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, name.at(i + 1));
            const auto category = QChar::category(cp);
            if (category != QChar::Other_Format && category != QChar::Other_PrivateUse)
                clean += name.mid(i, 2);
            ++i;
            continue;
        }
        if (droppedChar(c))
            continue;
        clean += replacedChar(c) ? QLatin1Char('_') : c;
    }
    clean = trimEnds(clean);
    if (clean.isEmpty()) {
        clean = QStringLiteral("download");
        const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
        if (type.isValid() && !type.preferredSuffix().isEmpty())
            clean += QLatin1Char('.') + type.preferredSuffix();
    }
    if (clean.toUtf8().size() <= kMaxDownloadNameBytes)
        return clean;
    const QString ext = extensionOf(clean);
    if (ext.isEmpty())
        return trimEnds(cutToBytes(clean, kMaxDownloadNameBytes));
    const QString stem = clean.left(clean.size() - ext.size() - 1);
    const int room = kMaxDownloadNameBytes - int(ext.toUtf8().size()) - 1;
    QString cut = trimEnds(cutToBytes(stem, room));
    if (cut.isEmpty())
        cut = QStringLiteral("download");
    return cut + QLatin1Char('.') + ext;
}

QString FreeDownloadName(const QString& folder, const QString& name)
{
    // The number goes before the extension, before both parts of a
    // compressed tar archive's. With every number taken the name stays, and
    // the save asks before replacing.
    const QString free = UnusedFileName(QDir(folder).filePath(name));
    return free.isEmpty() ? name : QFileInfo(free).fileName();
}

bool DesktopWouldRun(const QString& fileName, const QString& mimeType)
{
    static const QSet<QString> runnableExtensions = {
        QStringLiteral("desktop"), QStringLiteral("sh"),    QStringLiteral("bash"),     QStringLiteral("zsh"),
        QStringLiteral("csh"),     QStringLiteral("ksh"),   QStringLiteral("fish"),     QStringLiteral("command"),
        QStringLiteral("run"),     QStringLiteral("bin"),   QStringLiteral("appimage"), QStringLiteral("py"),
        QStringLiteral("pyw"),     QStringLiteral("pyc"),   QStringLiteral("pl"),       QStringLiteral("rb"),
        QStringLiteral("jar"),     QStringLiteral("exe"),   QStringLiteral("msi"),      QStringLiteral("com"),
        QStringLiteral("bat"),     QStringLiteral("cmd"),   QStringLiteral("scr"),      QStringLiteral("pif"),
        QStringLiteral("vbs"),     QStringLiteral("wsf"),   QStringLiteral("ps1"),      QStringLiteral("lnk"),
        QStringLiteral("elf"),     QStringLiteral("jnlp"),  QStringLiteral("x86_64"),   QStringLiteral("flatpakref"),
    };
    // The kinds of file a desktop starts; every type that derives from one
    // of them (a Python script is a kind of executable text) counts too.
    static const QStringList runnableTypes = {
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-csh"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("application/java-archive"),
        QStringLiteral("application/x-java-jnlp-file"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/vnd.microsoft.portable-executable"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("application/x-bat"),
        QStringLiteral("application/vnd.flatpak.ref"),
    };
    // No file can bear a name holding a NUL, and the toolkit's lookup of a
    // type by name reads past the end of its table on one: such a name is
    // taken the careful way, without asking the lookup.
    if (fileName.contains(QChar(0)))
        return true;
    const QString ext = extensionOf(fileName.trimmed()).toLower();
    if (runnableExtensions.contains(ext))
        return true;
    const QMimeDatabase db;
    auto runnable = [&](const QMimeType& type) {
        if (!type.isValid() || type.isDefault())
            return false;
        for (const QString& r : runnableTypes) {
            if (type.inherits(r))
                return true;
        }
        return false;
    };
    const QString declared = mimeType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (!declared.isEmpty() && (runnableTypes.contains(declared) || runnable(db.mimeTypeForName(declared))))
        return true;
    return runnable(db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension));
}

QString DownloadSizeText(qint64 bytes)
{
    if (bytes < 0)
        return QStringLiteral("未知");
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double v = double(bytes) / 1024.0;
    int unit = 0;
    while (v >= 1024.0 && unit < 3) {
        v /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(v, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString DownloadSpeedText(double bytesPerSecond)
{
    if (bytesPerSecond < 0)
        return QStringLiteral("未知");
    return DownloadSizeText(qint64(bytesPerSecond)) + QStringLiteral("/秒");
}

QString DownloadTimeLeftText(qint64 seconds)
{
    if (seconds < 0)
        return QStringLiteral("未知");
    if (seconds < 60)
        return QStringLiteral("约 %1 秒").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("约 %1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("约 %1 小时 %2 分").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

void DownloadRate::Note(qint64 ms, qint64 received)
{
    if (m_samples.isEmpty() || received < m_samples.last().received) {
        m_samples = {{ms, received}};
        m_grewMs = ms;
        return;
    }
    if (ms < m_samples.last().ms)
        ms = m_samples.last().ms;
    if (received > m_samples.last().received)
        m_grewMs = ms;
    m_samples.append({ms, received});
    // One sample at or before the window's start is all the measure needs
    // of what is older.
    while (m_samples.size() > 2 && m_samples.at(1).ms <= ms - kDownloadRateWindowMs)
        m_samples.removeFirst();
}

DownloadRate::Texts DownloadRate::At(qint64 ms, qint64 total) const
{
    Texts t;
    t.timeLeft = QStringLiteral("未知");
    if (m_samples.isEmpty()) {
        t.speed = QStringLiteral("未知");
        return t;
    }
    if (ms - m_grewMs >= kDownloadStallMs) {
        t.stalled = true;
        t.speed = QStringLiteral("没有收到数据");
        return t;
    }
    // From the last sample at or before the window's start (the first one
    // while the download is younger than the window) up to now.
    Sample from = m_samples.first();
    for (const Sample& s : m_samples) {
        if (s.ms > ms - kDownloadRateWindowMs)
            break;
        from = s;
    }
    const qint64 span = ms - from.ms;
    if (span < kDownloadRateMinSpanMs) {
        t.speed = QStringLiteral("未知");
        return t;
    }
    const qint64 received = m_samples.last().received;
    const double speed = double(received - from.received) * 1000.0 / double(span);
    t.speed = DownloadSpeedText(speed);
    if (total > 0 && speed > 0)
        t.timeLeft = DownloadTimeLeftText(qint64(double(qMax<qint64>(total - received, 0)) / speed));
    return t;
}

QString DownloadFailureText(int interruptReason)
{
    switch (interruptReason) {
    case 1: return QStringLiteral("无法写入文件");
    case 2: return QStringLiteral("没有写入该文件夹的权限");
    case 3: return QStringLiteral("磁盘空间不足");
    case 5: return QStringLiteral("文件名太长");
    case 6: return QStringLiteral("文件太大");
    case 7:
    case 11:
    case 12: return QStringLiteral("文件被阻止");
    case 10: return QStringLiteral("暂时无法写入文件");
    case 13: return QStringLiteral("文件不完整");
    case 14: return QStringLiteral("文件内容与预期不符");
    case 20: return QStringLiteral("网络错误，连接中断，文件不完整");
    case 21: return QStringLiteral("网络超时");
    case 22: return QStringLiteral("网络已断开");
    case 23: return QStringLiteral("服务器不可用");
    case 24: return QStringLiteral("无效的请求");
    case 30: return QStringLiteral("服务器出错");
    case 33: return QStringLiteral("服务器没有提供该文件");
    case 34: return QStringLiteral("服务器要求身份验证");
    case 35: return QStringLiteral("服务器的证书有问题");
    case 36: return QStringLiteral("服务器拒绝访问");
    case 37: return QStringLiteral("无法连接到服务器");
    case 40: return QStringLiteral("下载已取消");
    case 41: return QStringLiteral("浏览器关闭，下载中断");
    case 50: return QStringLiteral("浏览器内核出错");
    default: return QStringLiteral("未知错误（代码 %1）").arg(interruptReason);
    }
}

bool DownloadHoldsEveryByte(qint64 received, qint64 announced, qint64 onDisk)
{
    if (received < 0 || onDisk != received)
        return false;
    return announced <= 0 || received == announced;
}

namespace {

SaveResult pathFailure(const QString& path, const QString& why)
{
    return SaveResult::Failed(QDir::toNativeSeparators(path) + QStringLiteral("：") + why);
}

// Writes what the system holds of a file or folder to the disk; false when
// the disk refused.
bool syncToDisk(const QString& path, bool folder)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The reason a failed system call left in errno, for `path`.
SaveResult systemFailure(const QString& path) { return pathFailure(path, qt_error_string(errno)); }

// Exchanges two entries of one file system in one step.
bool exchangeEntries(const QString& a, const QString& b)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                       RENAME_EXCHANGE)
        == 0;
}

bool renameEntry(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QString MakePageSaveFolder(const QString& target, QString* reason)
{
    // A file the user may not change stays as it is, though its folder
    // would let a rename replace it.
    const QByteArray native = QFile::encodeName(target);
    if (::access(native.constData(), F_OK) == 0 && ::access(native.constData(), W_OK) != 0) {
        if (reason)
            *reason = systemFailure(target).reason;
        return {};
    }
    const QString parent = QFileInfo(target).absolutePath();
    QTemporaryDir dir(QDir(parent).filePath(QStringLiteral(".corvane-save-XXXXXX")));
    if (!dir.isValid()) {
        if (reason)
            *reason = pathFailure(parent, dir.errorString()).reason;
        return {};
    }
    dir.setAutoRemove(false);
    return dir.path();
}

SaveResult CheckSavedPage(const QString& written, bool archive)
{
    QFile file(written);
    if (!file.exists())
        return pathFailure(written, QStringLiteral("浏览器内核没有写出这个文件"));
    if (file.size() <= 0)
        return pathFailure(written, QStringLiteral("浏览器内核写出的文件是空的（磁盘可能已满）"));
    if (!archive)
        return SaveResult::Ok();
    if (!file.open(QIODevice::ReadOnly))
        return pathFailure(written, file.errorString());
    // The head names the boundary between the parts; the last part ends
    // with it and two dashes.
    static const QRegularExpression boundaryRe(QStringLiteral("boundary\\s*=\\s*\"?([^\"\\r\\n;]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QByteArray head = file.read(64 * 1024);
    const QRegularExpressionMatch m = boundaryRe.match(QString::fromLatin1(head));
    const QByteArray closing = m.hasMatch() ? "--" + m.captured(1).trimmed().toLatin1() + "--" : QByteArray();
    QByteArray tail;
    if (!closing.isEmpty() && file.seek(std::max<qint64>(0, file.size() - closing.size() - 64)))
        tail = file.readAll().trimmed();
    if (closing.isEmpty() || !tail.endsWith(closing))
        return pathFailure(written, QStringLiteral("网页存档不完整（磁盘可能已满）"));
    return SaveResult::Ok();
}

SaveResult CheckPrintedPdf(const QString& written)
{
    SaveResult result = CheckSavedPage(written, false);
    if (!result)
        return result;
    QFile file(written);
    if (!file.open(QIODevice::ReadOnly))
        return pathFailure(written, file.errorString());
    const QByteArray head = file.read(5);
    QByteArray tail;
    if (file.seek(std::max<qint64>(0, file.size() - 1024)))
        tail = file.readAll();
    if (head != "%PDF-" || !tail.contains("%%EOF"))
        return pathFailure(written, QStringLiteral("浏览器内核写出的 PDF 文件不完整（磁盘可能已满）"));
    return SaveResult::Ok();
}

SaveResult PutSavedPageInPlace(const QString& folder, const QString& target)
{
    const QFileInfo targetInfo(target);
    const QString name = targetInfo.fileName();
    const QDir into = targetInfo.absoluteDir();
    const QString written = QDir(folder).filePath(name);

    // The engine makes its files for itself alone: what becomes the user's
    // has the mode any new file of the user's has (a folder or file it
    // replaces lends its own below). What the engine wrote reaches the disk
    // before any of it takes a user's name.
    const mode_t fileMode = plainfile::NewFileMode(false);
    const mode_t folderMode = plainfile::NewFileMode(true);
    QDirIterator folders(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString path = folders.next();
        if (::chmod(QFile::encodeName(path).constData(), folderMode) != 0)
            return systemFailure(path);
    }
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (::chmod(QFile::encodeName(path).constData(), fileMode) != 0 || !syncToDisk(path, false))
            return systemFailure(path);
    }

    struct Placed {
        QString inFolder; // where the new entry was
        QString placed;   // where it is now
        bool exchanged;   // the old folder of that name went to inFolder
        QString aside;    // or here, where the file system exchanges nothing
    };
    QList<Placed> placed;
    auto undo = [&] {
        for (auto it = placed.crbegin(); it != placed.crend(); ++it) {
            if (it->exchanged) {
                exchangeEntries(it->inFolder, it->placed);
            } else {
                renameEntry(it->placed, it->inFolder);
                if (!it->aside.isEmpty())
                    renameEntry(it->aside, it->placed);
            }
        }
    };

    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry == name)
            continue;
        const QString from = QDir(folder).filePath(entry);
        const QString to = into.filePath(entry);
        struct stat there;
        if (::lstat(QFile::encodeName(to).constData(), &there) != 0) {
            QString why;
            if (!shell::RenameNoReplace(from, to, &why)) {
                undo();
                return pathFailure(to, why);
            }
            placed.append({from, to, false, {}});
        } else if (S_ISDIR(there.st_mode)) {
            // The new folder keeps the permissions of the old one.
            ::chmod(QFile::encodeName(from).constData(), there.st_mode & 07777);
            if (exchangeEntries(from, to)) {
                placed.append({from, to, true, {}});
                continue;
            }
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                const SaveResult failed = systemFailure(to);
                undo();
                return failed;
            }
            // No exchange on this file system: the old folder steps aside
            // into the save's folder first.
            const QString aside = QDir(folder).filePath(QStringLiteral(".old-") + entry);
            if (!renameEntry(to, aside)) {
                const SaveResult failed = systemFailure(to);
                undo();
                return failed;
            }
            if (!renameEntry(from, to)) {
                const SaveResult failed = systemFailure(to);
                renameEntry(aside, to);
                undo();
                return failed;
            }
            placed.append({from, to, false, aside});
        } else {
            undo();
            return pathFailure(to, QStringLiteral("已有同名的文件，网页的资源文件夹不能放在这里"));
        }
    }
    // The file keeps the permissions of the one it replaces, as a file
    // written over in place would.
    struct stat old;
    if (::lstat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::chmod(QFile::encodeName(written).constData(), old.st_mode & 07777);
    if (!renameEntry(written, target)) {
        const SaveResult failed = systemFailure(target);
        undo();
        return failed;
    }
    syncToDisk(into.absolutePath(), true);
    return SaveResult::Ok();
}

namespace {

QString fileFailureText(const QString& heading, const QString& file, const QString& reason, bool replacing)
{
    // The file is named once: a reason about the file itself says only why.
    const QString native = QDir::toNativeSeparators(file);
    const QString about = native + QStringLiteral("：");
    QString text = heading + QStringLiteral("\r\n") + native + QStringLiteral("\r\n\r\n")
        + failure::UserReason(reason.startsWith(about) ? reason.mid(about.size()) : reason);
    if (replacing)
        text += QStringLiteral("\r\n\r\n原来的文件没有改动。");
    return text;
}

} // namespace

QString PageSaveFailureText(const QString& file, const QString& reason, bool replacing)
{
    return fileFailureText(QStringLiteral("网页没有保存到文件："), file, reason, replacing);
}

QString PrintToFileFailureText(const QString& file, const QString& reason, bool replacing)
{
    return fileFailureText(QStringLiteral("网页没有打印到文件："), file, reason, replacing);
}

} // namespace webctl
