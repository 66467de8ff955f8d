// Installs what lies in a program folder's staging folder and stops dead after
// a given number of files, so that a test can kill it there:
//   update_install_probe <program folder/> <file list> <version> <stop after>
// Prints "stopped <n>" when it waits to be killed, "installed" or
// "failed: <reason>" otherwise.
#include "updater/mUpdate.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: update_install_probe folder/ list version stop-after\n");
        return 2;
    }
    const updater::FileList list = updater::ParseFileList(args.at(2));
    if (!list.ok()) {
        std::printf("failed: %s\n", qPrintable(list.error));
        return 1;
    }
    const int stopAfter = args.at(4).toInt();
    QString error;
    const bool ok = updater::InstallStaged(args.at(1), list.items, args.at(3), &error, [&](int placed) {
        if (placed != stopAfter)
            return;
        std::printf("stopped %d\n", placed);
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    std::printf(ok ? "installed\n" : "failed: %s\n", qPrintable(error));
    return ok ? 0 : 1;
}
