#include "platform/shell.h"
#include "platform/AppError.h"
#include "platform/codepage.h"
#include "platform/desktopentry.h"
#include "platform/failurereason.h"
#include "platform/plainfile.h"
#include "platform/profile.h"
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

// What the user's user-dirs.dirs says of one folder, from one read of it
// (plain, within the settings cap): where the toolkit places the folder and
// whether the file has a line for its key ("XDG_DESKTOP_DIR"). The toolkit
// reads the file itself with a blocking open: while it is a FIFO or a huge
// file the toolkit is not asked, and the place is empty (the caller's
// fallback then holds).
struct UserDirsAnswer {
    QString toolkit;
    bool names = false;
};

UserDirsAnswer askUserDirs(QStandardPaths::StandardLocation location, const QByteArray& key)
{
    const plainfile::FileRead read =
        plainfile::ReadAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                               + QStringLiteral("/user-dirs.dirs"),
                           plainfile::kSettingsFileLimit, plainfile::OnRefusal::Quiet);
    UserDirsAnswer answer;
    if (read.result != plainfile::ReadResult::Ok && read.result != plainfile::ReadResult::Missing)
        return answer;
    answer.toolkit = QStandardPaths::writableLocation(location);
    for (const QByteArray& line : read.bytes.split('\n'))
        if (line.trimmed().startsWith(key + '=')) {
            answer.names = true;
            break;
        }
    return answer;
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}
} // namespace

// ---- Special folders -------------------------------------------------------

QString SHGetSpecialFolderPath(int csidl)
{
    QString path;
    switch (csidl) {
    case CSIDL_DESKTOP: {
        // The toolkit reads user-dirs.dirs and falls back to ~/Desktop; the
        // desktop's own tool takes the environment's name before that
        // fallback.
        const UserDirsAnswer dirs = askUserDirs(QStandardPaths::DesktopLocation, "XDG_DESKTOP_DIR");
        path = dirs.toolkit;
        if (path.isEmpty() && QFileInfo(QDir::homePath() + QStringLiteral("/Desktop")).isDir())
            path = QDir::homePath() + QStringLiteral("/Desktop");
        const QString named = qEnvironmentVariable("XDG_DESKTOP_DIR");
        if (!named.isEmpty() && !dirs.names)
            path = named;
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return {};
        if (QFileInfo(path).canonicalFilePath() == QFileInfo(QDir::homePath()).canonicalFilePath())
            return {};
        break;
    }
    case CSIDL_FAVORITES:
        // CORVANE_FAVORITES_DIR stands for it where set (tests).
        path = qEnvironmentVariable("CORVANE_FAVORITES_DIR");
        if (path.isEmpty())
            path = QDir::homePath() + QStringLiteral("/Favorites");
        if (!QDir().mkpath(path))
            return {};
        break;
    default:
        return {};
    }
    return withoutTrailingSlash(path);
}

namespace {
// The user's folder `key` ("XDG_DOWNLOAD_DIR") as the desktop's tool names
// it when it exists, else ~/`fallback` when that exists, else empty.
// Without `homeCounts` the home folder itself is passed over (the desktop's
// tool names a folder the user switched off as the home folder). Without a
// trailing "/".
QString userFolder(QStandardPaths::StandardLocation location, const char* key, const QString& fallback,
                   bool homeCounts)
{
    // As for the desktop: the toolkit reads user-dirs.dirs, the desktop's
    // tool takes the environment's name when that file names none.
    const UserDirsAnswer dirs = askUserDirs(location, key);
    QString path = dirs.toolkit;
    const QString named = qEnvironmentVariable(key);
    if (!named.isEmpty() && !dirs.names)
        path = named;
    const QString home = QFileInfo(QDir::homePath()).canonicalFilePath();
    for (const QString& candidate : {path, QDir::homePath() + QLatin1Char('/') + fallback}) {
        const QFileInfo info(candidate);
        if (candidate.isEmpty() || !info.isDir() || (!homeCounts && info.canonicalFilePath() == home))
            continue;
        return withoutTrailingSlash(candidate);
    }
    return {};
}
} // namespace

QString DownloadFolder()
{
    const QString folder =
        userFolder(QStandardPaths::DownloadLocation, "XDG_DOWNLOAD_DIR", QStringLiteral("Downloads"), true);
    return folder.isEmpty() ? withoutTrailingSlash(QDir::homePath()) : folder;
}

QString DocumentsFolder()
{
    const QString folder =
        userFolder(QStandardPaths::DocumentsLocation, "XDG_DOCUMENTS_DIR", QStringLiteral("Documents"), false);
    return folder.isEmpty() ? DownloadFolder() : folder;
}

QString ProgramTempFolder()
{
    // mkdtemp: a fresh folder of this user, mode 0700, never one that
    // already exists (nor a link planted under its name).
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/CorvaneIE-XXXXXX"));
    return folder.isValid() ? folder.path() : QString();
}

// ---- File operations -------------------------------------------------------

namespace {

// The reason of the last failed system call.
QString systemReason() { return qt_error_string(errno); }

const QString kTargetTaken = QStringLiteral("已有同名的文件或文件夹");

bool copyEntry(const QString& from, const QString& to, QString& why)
{
    const QFileInfo source(from);
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        why = kTargetTaken;
        return false;
    }
    if (!source.isDir() || source.isSymLink()) {
        QFile file(from);
        if (file.copy(to))
            return true;
        why = file.errorString();
        return false;
    }
    if (::mkdir(QFile::encodeName(to).constData(), 0777) != 0) {
        why = systemReason();
        return false;
    }
    const QDir dir(from);
    bool ok = true;
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                             | QDir::NoDotAndDotDot)) {
        ok = copyEntry(dir.filePath(name), to + QLatin1Char('/') + name, why) && ok;
    }
    return ok;
}

bool moveEntry(const QString& from, const QString& to, QString& why)
{
    if (RenameNoReplace(from, to, &why))
        return true;
    if (errno != EXDEV)
        return false;
    // Another file system: copy, then remove the source only when the copy
    // is complete.
    if (!copyEntry(from, to, why))
        return false;
    const QFileInfo source(from);
    QFile file(from);
    const bool removed = source.isDir() && !source.isSymLink() ? QDir(from).removeRecursively() : file.remove();
    if (!removed)
        why = file.errorString().isEmpty() ? QStringLiteral("无法删除原来的项目") : file.errorString();
    return removed;
}

// Whether `target` lies inside the folder `source` (a folder cannot be
// copied or moved into itself).
bool isInside(const QString& target, const QString& source)
{
    const QFileInfo info(source);
    if (!info.isDir() || info.isSymLink())
        return false;
    const QString folder = info.canonicalFilePath() + QLatin1Char('/');
    const QFileInfo t(target);
    const QString parent = QFileInfo(t.absolutePath()).canonicalFilePath() + QLatin1Char('/');
    return parent.startsWith(folder);
}

// The target of a copy or move of `from`: inside `to` when that is a folder.
QString targetFor(const QString& from, const QString& to)
{
    if (QFileInfo(to).isDir())
        return QDir(to).filePath(QFileInfo(from).fileName());
    return to;
}

} // namespace

bool RenameNoReplace(const QString& from, const QString& to, QString* reason)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    int rc = ::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // No such rename on this file system: the same test, then rename.
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
            errno = EEXIST;
        } else {
            rc = ::rename(f.constData(), t.constData());
        }
    }
    if (rc != 0 && reason) {
        const int err = errno;
        *reason = err == EEXIST ? kTargetTaken : systemReason();
        errno = err;
    }
    return rc == 0;
}

bool SHFileOperation(int wFunc, const QString& from, const QString& to, QString* reason)
{
    const QStringList sources = from.split(QChar(0), Qt::SkipEmptyParts);
    if (sources.isEmpty())
        return false;
    bool ok = true;
    QStringList problems;
    for (const QString& source : sources) {
        QString why;
        bool done = false;
        if (!QFileInfo::exists(source) && !QFileInfo(source).isSymLink()) {
            why = QStringLiteral("不存在");
        } else {
            switch (wFunc) {
            case FO_DELETE: {
                // The home trash lies in the user's data folder, which a
                // fresh account may not have yet.
                QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
                QFile entry(source);
                done = entry.moveToTrash();
                if (!done)
                    why = entry.errorString();
                break;
            }
            case FO_COPY:
            case FO_MOVE: {
                const QString target = targetFor(source, to);
                if (to.isEmpty() || isInside(target, source))
                    why = QStringLiteral("目标无效");
                else
                    done = wFunc == FO_COPY ? copyEntry(source, target, why) : moveEntry(source, target, why);
                break;
            }
            case FO_RENAME: {
                if (to.isEmpty() || sources.size() != 1)
                    return false;
                const QString target = to.contains(QLatin1Char('/'))
                    ? to
                    : QFileInfo(source).dir().filePath(to);
                done = RenameNoReplace(source, target, &why);
                break;
            }
            default:
                return false;
            }
        }
        if (!done)
            problems << source + QStringLiteral("：") + why;
        ok = done && ok;
    }
    if (reason)
        *reason = problems.join(QLatin1Char('\n'));
    return ok;
}

void DeleteFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        throw AppError(AppError::PathNotFound, QStringLiteral("Path not found"));
    if (info.isSymLink()) {
        if (!QFile::remove(path))
            throw AppError(AppError::PermissionDenied, QStringLiteral("Permission denied"));
        return;
    }
    if (!QDir(path).removeRecursively())
        throw AppError(AppError::PermissionDenied, QStringLiteral("Permission denied"));
}

// ---- Starting programs and documents --------------------------------------

namespace {

// A file that can be run: an ELF program or a script with "#!", with the
// execute permission. Documents that merely carry the permission bit (as on
// some mounted file systems) are opened, not run.
bool isProgram(const QFileInfo& info)
{
    if (!info.isFile() || !info.isExecutable())
        return false;
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head == QByteArray("\x7f" "ELF", 4) || head.startsWith("#!");
}

bool hasScheme(const QString& text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 2)  // a drive letter or no scheme at all
        return false;
    for (int i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (i > 0 && (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-')
                          || c == QLatin1Char('.')));
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

namespace {
// The environment variable that carries a start-up show command.
constexpr auto kShowWindowVariable = "CORVANE_SHOW_WINDOW";
constexpr auto kShowMinimized = "minimized";
} // namespace

ShowWindow StartShowWindow()
{
    static const ShowWindow taken = [] {
        const bool minimized = qgetenv(kShowWindowVariable) == kShowMinimized;
        qunsetenv(kShowWindowVariable);
        return minimized ? ShowWindow::Minimized : ShowWindow::Normal;
    }();
    return taken;
}

bool ShellExecute(const QString& verb, const QString& file, const QStringList& parameters,
                  const QString& directory, ShowWindow show)
{
    const QString v = verb.toLower();
    if (!v.isEmpty() && v != QLatin1String("open") && v != QLatin1String("explore"))
        return false;
    if (file.isEmpty())
        return false;
    if (hasScheme(file) && !file.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QDesktopServices::openUrl(QUrl(file));

    QString path = file.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)
        ? QUrl(file).toLocalFile()
        : file;
    if (QDir::isRelativePath(path) && !directory.isEmpty())
        path = QDir(directory).filePath(path);
    QFileInfo info(path);
    if (!info.exists() && path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        const QFileInfo bare(path.left(path.size() - 4));
        if (bare.exists())
            info = bare;
    }
    if (!info.exists())
        return false;
    if (isProgram(info)) {
        QProcess process;
        process.setProgram(info.absoluteFilePath());
        process.setArguments(parameters);
        if (!directory.isEmpty())
            process.setWorkingDirectory(directory);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QLatin1String(kShowWindowVariable));
        if (show == ShowWindow::Minimized)
            environment.insert(QLatin1String(kShowWindowVariable), QLatin1String(kShowMinimized));
        process.setProcessEnvironment(environment);
        return process.startDetached();
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool IsAddressForDefaultBrowser(const QString& address)
{
    if (address.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0)
        return true;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
}

bool OpenInDefaultBrowser(const QString& address)
{
    if (!IsAddressForDefaultBrowser(address))
        return false;
    return QDesktopServices::openUrl(QUrl(address));
}

// ---- Shortcuts ---------------------------------------------------------------

namespace {

using desktopentry::escapeValue;
using desktopentry::quoteExecArgument;
using desktopentry::unescapeValue;

// Splits an (unescaped) Exec value into its arguments; field codes such as
// %f or %u are dropped.
QStringList splitExec(const QString& exec)
{
    QStringList args;
    QString current;
    bool inArg = false;
    bool quoted = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            // "%%" is a percent sign; other field codes stand for nothing here.
            if (exec.at(++i) == QLatin1Char('%')) {
                current += QLatin1Char('%');
                inArg = true;
            }
        } else if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args << current;
    return args;
}

} // namespace

void ShellLink::Save() const
{
    QStringList exec{quoteExecArgument(TargetPath)};
    for (const QString& arg : Arguments)
        exec << quoteExecArgument(arg);

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + escapeValue(QFileInfo(FullName).completeBaseName())
        + QLatin1Char('\n');
    if (!Description.isEmpty())
        text += QStringLiteral("Comment=") + escapeValue(Description) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + escapeValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    if (!WorkingDirectory.isEmpty())
        text += QStringLiteral("Path=") + escapeValue(WorkingDirectory) + QLatin1Char('\n');
    if (!IconLocation.isEmpty())
        text += QStringLiteral("Icon=") + escapeValue(IconLocation) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");

    QSaveFile file(FullName);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0
        && file.commit();
    if (!ok) {
        throw AppError(AppError::PathFileAccessError,
                       QStringLiteral("Unable to save shortcut \"%1\"").arg(FullName));
    }
    QFile::setPermissions(FullName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                        | QFile::ReadGroup | QFile::ExeGroup
                                        | QFile::ReadOther | QFile::ExeOther);
}

ShellLink CreateShortcut(const QString& fullName)
{
    ShellLink link;
    link.FullName = fullName;
    QFile file(fullName);
    if (!file.open(QIODevice::ReadOnly))
        return link;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    bool inEntry = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (!inEntry || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("Exec")) {
            QStringList args = splitExec(value);
            if (!args.isEmpty())
                link.TargetPath = args.takeFirst();
            link.Arguments = args;
        } else if (key == QLatin1String("Path")) {
            link.WorkingDirectory = value;
        } else if (key == QLatin1String("Icon")) {
            link.IconLocation = value;
        } else if (key == QLatin1String("Comment")) {
            link.Description = value;
        }
    }
    return link;
}

// ---- Internet shortcuts (.url) ---------------------------------------------

namespace {

const QString kSection = QStringLiteral("InternetShortcut");
const QString kKey = QStringLiteral("URL");

QString tooLarge(qint64 size)
{
    return QStringLiteral("文件太大（%1 MB），收藏文件最多 %2 MB")
        .arg(QString::number(double(size) / (1024 * 1024), 'f', 1))
        .arg(kMaxInternetShortcutBytes / (1024 * 1024));
}

QString cannotRead(int error)
{
    const QString words = failure::ErrnoReason(error);
    return QStringLiteral("无法读取：") + (words.isEmpty() ? qt_error_string(error) : words);
}

// Text as a shortcut holds it: no control characters but tabs and line
// ends.
bool looksLikeText(const QByteArray& bytes)
{
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F)
            return false;
    }
    return true;
}

} // namespace

QString InternetShortcutFileProblem(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return {}; // nothing there (a link to nothing is replaced, never followed)
        const QString words = failure::ErrnoReason(error);
        return QStringLiteral("无法查看这个文件：") + (words.isEmpty() ? qt_error_string(error) : words);
    }
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("这是一个文件夹，不是收藏文件");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("这是一个命名管道（FIFO），不是普通文件");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("这是一个设备，不是普通文件");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("这是一个套接字，不是普通文件");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("这不是普通文件");
    if (st.st_size > kMaxInternetShortcutBytes)
        return tooLarge(st.st_size);
    return {};
}

InternetShortcutRead ReadInternetShortcutFile(const QString& path)
{
    // Read once and not kept: a folder's menu reads thousands of them, and
    // what is read again later is read from the disk anyway. What is not a
    // plain file is refused by a look before any open, so that it is not
    // told as a damaged program file; the plain reader refuses it again
    // should it take the name in between.
    InternetShortcutRead out;
    out.problem = InternetShortcutFileProblem(path);
    if (!out.problem.isEmpty())
        return out;
    const plainfile::FileRead read = plainfile::ReadAll(path, kMaxInternetShortcutBytes, plainfile::OnRefusal::Quiet);
    switch (read.result) {
    case plainfile::ReadResult::Ok: break;
    case plainfile::ReadResult::Missing: out.problem = QStringLiteral("文件不存在"); return out;
    case plainfile::ReadResult::NotPlain: out.problem = QStringLiteral("这不是普通文件"); return out;
    case plainfile::ReadResult::TooLarge: out.problem = tooLarge(read.info.st_size); return out;
    case plainfile::ReadResult::Failed: out.problem = cannotRead(read.error); return out;
    }
    out.url = profile::ValuesIn(read.bytes, kSection, {kKey}).value(0);
    if (!out.url.isEmpty())
        return out;
    if (read.bytes.isEmpty())
        out.problem = QStringLiteral("文件是空的");
    else if (!looksLikeText(read.bytes))
        out.problem = QStringLiteral("文件的内容不是文本，不是收藏文件");
    else
        out.problem = QStringLiteral("文件中没有网址（[InternetShortcut] 下的 URL=）");
    return out;
}

QString ReadInternetShortcut(const QString& path) { return ReadInternetShortcutFile(path).url; }

bool WriteInternetShortcut(const QString& path, const QString& url, QString* reason)
{
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // Only a plain file of a shortcut's size is read and replaced: a FIFO
    // would hold the window up, a device or a huge file would be read
    // without end and written back whole.
    const QString problem = InternetShortcutFileProblem(path);
    if (!problem.isEmpty())
        return fail(problem);
    // The profile rules that read the address decide where it goes, and the
    // lines around it keep their bytes (damaged ones included).
    QByteArray bytes;
    const plainfile::FileRead read = plainfile::ReadAll(path, kMaxInternetShortcutBytes, plainfile::OnRefusal::Quiet);
    switch (read.result) {
    case plainfile::ReadResult::Ok: bytes = read.bytes; break;
    case plainfile::ReadResult::Missing: break;
    case plainfile::ReadResult::NotPlain: return fail(QStringLiteral("这不是普通文件"));
    case plainfile::ReadResult::TooLarge: return fail(tooLarge(read.info.st_size));
    case plainfile::ReadResult::Failed: return fail(cannotRead(read.error));
    }
    const std::optional<QByteArray> updated = profile::WithKeyValue(bytes, kSection, kKey, url);
    if (!updated)
        return fail(QStringLiteral("地址无法写入"));
    RemoveStaleShortcutTemporaries(QFileInfo(path).absolutePath());
    // A favourite is the user's alone, as every file of what the user set;
    // it replaces the name at once, a link there included.
    if (!plainfile::WriteWhole(path, *updated, plainfile::kUserFileMode, kMaxInternetShortcutBytes))
        return fail(errno == EFBIG ? plainfile::TooLargeToWrite(updated->size(), kMaxInternetShortcutBytes)
                                   : qt_error_string(errno));
    return true;
}

int RemoveStaleShortcutTemporaries(const QString& folder)
{
    return plainfile::RemoveStaleTemporaries(
        folder,
        [](const QString& name) {
            return name.size() > 4 && name.endsWith(QLatin1String(".url"), Qt::CaseInsensitive);
        },
        plainfile::kStaleTemporaryAge);
}

bool StartHidden(const QString& program, const QStringList& arguments,
                 std::function<void(int, const QString&)> finished)
{
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, finished](int code, QProcess::ExitStatus status) {
        const QString err = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        if (finished)
            finished(status == QProcess::NormalExit ? code : -1, err.section(QLatin1Char('\n'), -1));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finished](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        if (finished)
            finished(-1, process->errorString());
        process->deleteLater();
    });
    process->start();
    return process->state() != QProcess::NotRunning || process->error() != QProcess::FailedToStart;
}

} // namespace shell
