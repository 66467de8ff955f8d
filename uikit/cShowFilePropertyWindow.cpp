/*
 * Builds a short text of a file's properties and shows it in a message box, or hands the file to
 * the desktop to open. ShowProps picks between the two by nVerb, and PropertiesText can also be
 * used without a window.
 */
#include "uikit/cShowFilePropertyWindow.h"

#include "platform/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QUrl>

QString cShowFilePropertyWindow::PropertiesText(const QString& FileName)
{
    const QFileInfo fi(FileName);
    QStringList lines;
    lines << QStringLiteral("名称:  ") + fi.fileName();
    lines << QStringLiteral("位置:  ") + fi.absolutePath();
    // A missing file still gets its name and folder lines, but none of the values that would have
    // to be read from disk.
    if (!fi.exists()) return lines.join(u'\n');
    // An Internet shortcut shows the address it leads to, as the desktop's
    // property sheet of such a file does.
    if (fi.suffix().compare(QLatin1String("url"), Qt::CaseInsensitive) == 0)
        lines << QStringLiteral("URL:  ") + shell::ReadInternetShortcut(FileName);
    // The size appears twice, rounded in the system's units and as the exact byte count.
    lines << QStringLiteral("大小:  ") + QLocale::system().formattedDataSize(fi.size()) +
                 QStringLiteral(" (%1 字节)").arg(fi.size());
    lines << QStringLiteral("修改时间:  ") + QLocale::system().toString(fi.lastModified(), QLocale::ShortFormat);
    return lines.join(u'\n');
}

void cShowFilePropertyWindow::ShowProps(const QString& FileName, qint32 nVerb, QWidget* OwnerhWnd)
{
    if (nVerb != 0) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(FileName));
        return;
    }
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("属性"), PropertiesText(FileName),
                                QMessageBox::Ok, OwnerhWnd);
    // The box is shown without waiting for an answer, so it outlives this call and has to delete
    // itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}
