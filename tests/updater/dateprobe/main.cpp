// The date of the last update check in a process of its own, in the locale
// its environment gives:
//   update_date_probe earlier <tarnwick.ini> <yyyy-MM-dd>
//       writes LastUpTime as update programs did before the shared form: the
//       date in the short form of this system's locale
//   update_date_probe read <tarnwick.ini>...
//       starts in the browser's language and reads each file's LastUpTime
//       with the browser's parser; prints the date (yyyy-MM-dd) or "none"
// Every run first prints "locale " and the name of this system's locale.
#include "app/cINIFile.h"
#include "app/mSharedWithUpdater.h"
#include "mainwindow/mMainTimers.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    std::printf("locale %s\n", qPrintable(QLocale::system().name()));
    if (args.size() == 4 && args.at(1) == u"earlier") {
        cINIFile ini;
        ini.IniFile = args.at(2);
        const QDate date = QDate::fromString(args.at(3), Qt::ISODate);
        return date.isValid()
                && ini.WriteKey(QStringLiteral("Update"), QStringLiteral("LastUpTime"),
                                QLocale().toString(date, QLocale::ShortFormat))
            ? 0
            : 1;
    }
    if (args.size() >= 3 && args.at(1) == u"read") {
        LoadChineseLanguage();
        for (const QString& path : args.mid(2)) {
            cINIFile ini;
            ini.IniFile = path;
            const auto date = maintimers::ParseDate(ini.ReadKey(QStringLiteral("Update"), QStringLiteral("LastUpTime"), QString()));
            std::printf("%s\n", date ? qPrintable(date->toString(Qt::ISODate)) : "none");
        }
        return 0;
    }
    std::fprintf(stderr, "usage: update_date_probe earlier <ini> <yyyy-MM-dd> | read <ini>...\n");
    return 2;
}
