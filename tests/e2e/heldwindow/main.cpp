// The browser program as the hand-over tests start it: the same start, and
// one thing more that only this test build has. While
// CORVANE_TEST_HOLD_WINDOW names a file, a command line "about:blank#hold"
// handed over keeps the window's thread busy until that file exists (two
// minutes at most), as a window busy with its work would be.
#include "platform/instance.h"
#include "program/mMain.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

int main(int argc, char** argv)
{
    return BrowserMain(argc, argv, [] {
        const QString release = qEnvironmentVariable("CORVANE_TEST_HOLD_WINDOW");
        instance::InstanceServer* server = MainInstanceServer();
        if (!server || release.isEmpty())
            return;
        QObject::connect(server, &instance::InstanceServer::ExecuteReceived, server, [release](const QString& line) {
            if (line != QStringLiteral("about:blank#hold"))
                return;
            QElapsedTimer held;
            held.start();
            while (!QFileInfo::exists(release) && held.elapsed() < 120000)
                QThread::msleep(20);
        });
    });
}
