#include "app/mDiskFullNotice.h"

#include "app/AppGlobals.h"
#include "app/mRunState.h"
#include "app/mStores.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// The warning, from the event loop: every save of the same turn (the save
// timer makes several) is named in it.
void showDiskFullWarning()
{
    const QList<QPair<QString, QString>>& saves = appGlobals().gDiskFullSaves;
    if (saves.isEmpty())
        return;
    const QString text = DiskFullMessage(saves);
    appGlobals().gErrorLog.AddLog(QStringLiteral("Disk full\ttold the user: ")
                                      + QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
                                  true);
    ShowStartWarning(nullptr, text);
}

} // namespace

QString DiskFullMessage(const QList<QPair<QString, QString>>& saves)
{
    QStringList lines;
    for (const auto& [label, reason] : saves) {
        const QString line = runstate::FailedSaveLine({label, reason, runstate::SaveCause::DiskFull});
        if (!lines.contains(line))
            lines.append(line);
    }
    return QStringLiteral("磁盘已满，浏览器不能保存下面的内容：\r\n\r\n%1\r\n\r\n"
                          "请清理磁盘，留出足够的空间。有了空间以后，浏览器会在下一次自动保存时把它们写入；"
                          "在那之前退出浏览器，本次运行中的这些更改会丢失。")
        .arg(lines.join(QStringLiteral("\r\n")));
}

void NoteSaveForDiskFull(const QString& label, const SaveResult& result)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The program-wide state belongs to the window's thread.
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [label, result] { NoteSaveForDiskFull(label, result); }, Qt::QueuedConnection);
        return;
    }
    AppGlobals& g = appGlobals();
    const auto failed = [&] {
        for (qsizetype i = 0; i < g.gDiskFullSaves.size(); ++i)
            if (g.gDiskFullSaves.at(i).first == label)
                return i;
        return qsizetype(-1);
    }();
    if (result.ok) {
        // A save that found no room has written: the disk has room again,
        // and saves made once (the start's) that failed meanwhile are not
        // waited for. A disk that fills up again is told again.
        if (failed >= 0) {
            g.gDiskFullSaves.clear();
            g.gDiskFullTold = false;
        }
        return;
    }
    if (runstate::CauseOf(result.reason) != runstate::SaveCause::DiskFull)
        return;
    if (failed >= 0)
        g.gDiskFullSaves[failed].second = result.reason;
    else
        g.gDiskFullSaves.append({label, result.reason});
    if (g.gDiskFullTold)
        return;
    g.gDiskFullTold = true;
    QMetaObject::invokeMethod(app, showDiskFullWarning, Qt::QueuedConnection);
}
