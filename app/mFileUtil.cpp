#include "app/mFileUtil.h"
#include "app/AppGlobals.h"
#include "app/OpenSaveDlg.h"
#include "platform/AppError.h"
#include "platform/pathcase.h"
#include "platform/shell.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// The file name of the browser's shortcut on the desktop.
const QString kShortcutName = QStringLiteral("澜钧浏览器.desktop");

} // namespace

bool PathOrFolderExists(const QString& path, bool isFile)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(pathcase::ResolvePathCase(path));
    return info.exists() && (info.isDir() != isFile);
}

void FindFilesRecursive(QString& folder, const QString& pattern, qint32& count,
                        QStringList& names, bool filesOnly, bool withHidden)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    count = 0;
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
        if (desktop.isEmpty())
            throw AppError(AppError::PathNotFound, QStringLiteral("Path not found"));
        const QString fullName = desktop + QLatin1Char('/') + kShortcutName;
        if (PathOrFolderExists(fullName, true))
            return;
        const QString appPath = appGlobals().gAppPath;
        shell::ShellLink link = shell::CreateShortcut(fullName);
        link.TargetPath =
            appPath + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        link.Arguments.clear();
        link.WorkingDirectory = appPath;
        link.IconLocation = QStringLiteral("web-browser");
        link.Description = QStringLiteral("澜钧浏览器 简单 快速 实用");
        link.Save();
    } catch (const AppError&) {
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
    if (!isOpen)
        dlg.flags |= OpenSaveDlg::OFN_OVERWRITEPROMPT;
    const bool chosen = isOpen ? dlg.ShowOpen(owner) : dlg.ShowSave(owner);
    return chosen ? dlg.FileName : QString();
}

void ShellFileOperation(const QString& from, const QString& to, qint32 operation)
{
    shell::SHFileOperation(operation, from, to);
}
