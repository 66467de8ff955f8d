// The update program: checks the update server for a new version of the
// browser, offers it, and installs it when the user accepts.
#include "updater/cUpdaterStart.h"
#include "updater/frmUpdate.h"
#include "updater/mUpdate.h"
#include "platform/plainfile.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <functional>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The program ends when its start has finished and none of its windows is
    // open any more.
    updater::cUpdaterStart::PrepareApplication();
    QString appPath = QApplication::applicationDirPath();
    if (!appPath.endsWith(u'/'))
        appPath += u'/';
    updater::gUpdaterAppPath = appPath;
    // A file it reads that is refused (not a plain file, or larger than
    // what it holds ever is) leaves its line in the error log, once.
    plainfile::SetRefusalSink([appPath](const plainfile::Refusal& r) {
        const QString what = r.why == plainfile::ReadResult::TooLarge
            ? QStringLiteral("is larger than %1 bytes").arg(r.limit)
            : QStringLiteral("is not a plain file");
        updater::LogError(appPath, QStringLiteral("update: %1 %2; %3")
                                       .arg(r.path, what,
                                            r.setAsideAs.isEmpty() ? QStringLiteral("left unread")
                                                                   : QStringLiteral("set aside as ") + r.setAsideAs));
    });

    auto quitWhenNoWindow = [] {
        QTimer::singleShot(0, [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible())
                    return;
            QApplication::quit();
        });
    };
    std::function<void(QWidget*)> watch = [&](QWidget* window) {
        QObject::connect(window, &QObject::destroyed, &app, quitWhenNoWindow);
        if (auto* prompt = qobject_cast<updater::frmUpdate*>(window))
            QObject::connect(prompt, &updater::frmUpdate::DownloadWindowOpened, &app, watch);
    };

    updater::cUpdaterStart start(appPath, app.arguments().mid(1).join(u' '));
    QObject::connect(&start, &updater::cUpdaterStart::Done, &app, [&](QWidget* window) {
        if (window)
            watch(window);
        else
            quitWhenNoWindow();
    });
    start.Run();
    return app.exec();
}
