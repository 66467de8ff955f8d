/*
 * Finds, lists, names and writes files for the rest of the program. Existence tests, listings and
 * shortcut reads pass their path through pathcase::ResolvePathCase first, so a name in another
 * case still finds its entry. Both whole-file writers go through writeWhole, which takes the
 * contents from fill and puts the finished file under its name by a rename. Their failures come
 * back as a SaveResult, while ShellFileOperation returns false and logs the reason itself.
 */
#include "app/mFileUtil.h"
#include "app/AppGlobals.h"
#include "app/OpenSaveDlg.h"
#include "platform/AppError.h"
#include "platform/SaveResult.h"
#include "platform/pathcase.h"
#include "platform/plainfile.h"
#include "platform/shell.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The file name of the browser's shortcut on the desktop.
const QString kShortcutName = QStringLiteral("澜钧浏览器.desktop");

} // namespace

bool PathOrFolderExists(const QString& path, bool isFile)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(pathcase::ResolvePathCase(path));
    // For a folder isDir() is true, so it counts only with isFile false; anything else that exists
    // counts only with isFile true.
    return info.exists() && (info.isDir() != isFile);
}

void FindFilesRecursive(QString& folder, const QString& pattern, qint32& count,
                        QStringList& names, bool filesOnly, bool withHidden)
{
    // `folder` is the caller's own string, so the added slash is still there after the call.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    count = 0;
    // The empty element 0 makes the names start at 1: two matches give count 2 and a list of
    // three.
    names = QStringList{QString()};

    QDir::Filters filters = (filesOnly ? QDir::Files : QDir::Dirs) | QDir::NoDotAndDotDot;
    if (withHidden)
        filters |= QDir::Hidden;
    // Without QDir::CaseSensitive the pattern matches names without regard
    // to case, as "*.url" finds "Page.URL".
    const QDir dir(pathcase::ResolvePathCase(folder), pattern, QDir::Unsorted, filters);
    for (const QString& name : dir.entryList()) {
        names.append(name);
        ++count;
    }
}

QString ReadUrlShortcut(const QString& file)
{
    return shell::ReadInternetShortcut(pathcase::ResolvePathCase(file));
}

QString GetDesktopPath()
{
    return shell::SHGetSpecialFolderPath(shell::CSIDL_DESKTOP);
}

void CreateDesktopShortcut(bool showMessage)
{
    const QString desktop = GetDesktopPath();
    try {
        // Thrown inside the try so that a missing desktop reaches the same handler as a failed
        // save of the link.
        if (desktop.isEmpty())
            throw AppError(AppError::PathNotFound, QStringLiteral("Path not found"));
        const QString fullName = desktop + QLatin1Char('/') + kShortcutName;
        // An entry already there ends the call before either message box.
        if (PathOrFolderExists(fullName, true))
            return;
        const QString appPath = appGlobals().gAppPath;
        shell::ShellLink link = shell::CreateShortcut(fullName);
        // Joined without a separator, so gAppPath has to end with one.
        link.TargetPath =
            appPath + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        link.Arguments.clear();
        link.WorkingDirectory = appPath;
        link.IconLocation = QStringLiteral("web-browser");
        link.Description = QStringLiteral("澜钧浏览器 简单 快速 实用");
        link.Save();
    } catch (const AppError&) {
        // Without messages a missing desktop is passed over quietly, while any other AppError goes
        // on to the caller unchanged.
        if (!showMessage) {
            if (desktop.isEmpty())
                return;  // no desktop: nothing to do
            throw;
        }
        QMessageBox::warning(nullptr, QStringLiteral("系统提示"),
                             QStringLiteral("当前环境无法创建快捷方式！"));
        return;
    }
    if (showMessage) {
        QMessageBox::information(nullptr, QStringLiteral("系统提示"),
                                 QStringLiteral("创建快捷方式成功！"));
    }
}

QString ShowFileDialog(QWidget* owner, const QString& title, const QString& filter,
                       const QString& defaultExt, bool isOpen)
{
    OpenSaveDlg dlg;
    dlg.DialogTitle = title;
    dlg.Filter = filter;
    dlg.DefaultExt = defaultExt;
    dlg.flags = OpenSaveDlg::OFN_HIDEREADONLY | OpenSaveDlg::OFN_NOCHANGEDIR | OpenSaveDlg::OFN_FILEMUSTEXIST
        | OpenSaveDlg::OFN_ENABLESIZING;
    // Only a save can replace a file, so only a save asks about it.
    if (!isOpen)
        dlg.flags |= OpenSaveDlg::OFN_OVERWRITEPROMPT;
    const bool chosen = isOpen ? dlg.ShowOpen(owner) : dlg.ShowSave(owner);
    return chosen ? dlg.FileName : QString();
}

QString SaveNameFromTitle(const QString& title, const QString& fallback)
{
    // Counted in UTF-16 units, so a character outside the basic plane takes two.
    constexpr qsizetype kMaxChars = 100;
    QString name;
    for (const QChar c : title)
        name += c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F
            ? QLatin1Char('_')
            : c;
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // When unit 100 is the first half of a surrogate pair the cut falls at 99, so that no half
    // character ends the name.
    if (name.size() > kMaxChars)
        name.truncate(name.at(kMaxChars - 1).isHighSurrogate() ? kMaxChars - 1 : kMaxChars);
    // Removing dots or cutting can expose a blank at either end: "... a" has become " a" by now.
    name = name.trimmed();
    return name.isEmpty() ? fallback : name;
}

bool ShellFileOperation(const QString& from, const QString& to, qint32 operation, QString* reason)
{
    QString why;
    if (shell::SHFileOperation(operation, from, to, &why))
        return true;
    // Gives the log and the caller a text even when the shell call left none.
    if (why.isEmpty())
        why = QDir::toNativeSeparators(from) + QStringLiteral("：操作无效");
    appGlobals().gErrorLog.AddLog(QStringLiteral("ShellFileOperation\t%1\t").arg(operation) + why, true);
    // `reason` is written only on failure; after a success it keeps what the caller had in it.
    if (reason)
        *reason = why;
    return false;
}

// ---- Files the user named ----------------------------------------------------

namespace {

// Puts the path being written in front. A problem with the source already carries the source's
// path from fill, so such a message names both files.
SaveResult fileFailure(const QString& path, const QString& why)
{
    return SaveResult::Failed(QDir::toNativeSeparators(path) + QStringLiteral("：") + why);
}

// Streams the source (the bytes, or the file `source` when `bytes` is null)
// into `out`; the reason when that fails.
QString fill(QFileDevice& out, const QByteArray* bytes, const QString& source)
{
    if (bytes)
        return out.write(*bytes) == bytes->size() ? QString() : out.errorString();
    // Copied piece by piece, so no cap; but never from what is not a plain
    // file (a FIFO would hold the copy for ever).
    QFile in;
    // The errno of this call is read just below, so nothing that could change it may come between.
    const int fd = plainfile::Open(QFile::encodeName(source), O_RDONLY);
    if (fd < 0)
        return QDir::toNativeSeparators(source) + QStringLiteral("：")
            + (errno == ENODEV ? QStringLiteral("不是普通文件") : QString::fromLocal8Bit(std::strerror(errno)));
    // Once this succeeds `in` owns the descriptor and closes it on every return; until then it has
    // to be closed by hand.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QDir::toNativeSeparators(source) + QStringLiteral("：") + in.errorString();
    }
    QByteArray chunk;
    while (!in.atEnd()) {
        // Pieces of 1 MiB keep the memory used independent of the size of the source.
        chunk = in.read(1 << 20);
        // An empty piece alone is no failure; only together with an error does it end the copy.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return QDir::toNativeSeparators(source) + QStringLiteral("：") + in.errorString();
        if (out.write(chunk) != chunk.size())
            return out.errorString();
    }
    return QString();
}

// With `bytes` set, `source` is ignored; with `bytes` null, the contents are read from `source`.
SaveResult writeWhole(const QString& path, const QByteArray* bytes, const QString& source, ExistingFile existing)
{
    if (existing == ExistingFile::Replace) {
        // QSaveFile never writes into the file itself (no direct-write fallback).
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return fileFailure(path, out.errorString());
        const QString problem = fill(out, bytes, source);
        if (!problem.isEmpty()) {
            // The new bytes are dropped and the old file stays, since only commit() puts them
            // under the name.
            out.cancelWriting();
            return fileFailure(path, problem);
        }
        if (!out.commit())
            return fileFailure(path, out.errorString());
        return SaveResult::Ok();
    }
    // A name no file has: the complete new file takes it only while it is
    // still free.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return fileFailure(path, QStringLiteral("已有同名的文件或文件夹"));
    const QFileInfo target(path);
    // Created in the target's own folder so that the final rename stays within one file system.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.save-XXXXXX"));
    if (!temp.open())
        return fileFailure(path, temp.errorString());
    // A temporary file is private to its owner; a saved one is not.
    temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QString problem = fill(temp, bytes, source);
    // Qt's buffer must reach the system before fsync, which syncs only what the system already
    // holds.
    if (problem.isEmpty() && !temp.flush())
        problem = temp.errorString();
    if (problem.isEmpty() && ::fsync(temp.handle()) != 0)
        problem = qt_error_string(errno);
    if (!problem.isEmpty())
        return fileFailure(path, problem);
    QString why;
    // The test above only gives an early answer; this rename decides, and fails if the name was
    // taken while the contents were being written.
    if (!shell::RenameNoReplace(temp.fileName(), target.absoluteFilePath(), &why))
        return fileFailure(path, why);
    // Auto-removal stays on until here, so each earlier return deletes the temporary file. After
    // the rename the file belongs to the user and must outlive `temp`.
    temp.setAutoRemove(false);
    return SaveResult::Ok();
}

} // namespace

SaveResult WriteWholeFile(const QString& path, const QByteArray& bytes, ExistingFile existing)
{
    return writeWhole(path, &bytes, QString(), existing);
}

SaveResult CopyWholeFile(const QString& source, const QString& path, ExistingFile existing)
{
    // The null pointer makes fill read `source`; an empty byte array would write an empty file
    // instead.
    return writeWhole(path, nullptr, source, existing);
}
