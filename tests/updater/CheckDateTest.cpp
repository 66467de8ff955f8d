// The date of the last update check between the two programs, each write and
// each read in a process of its own with its own locale: the update program
// (the real one, with no server to reach) and the update programs before it
// wrote under C, en_US, en_GB, de_DE and zh_CN; the browser's parser reads
// every one of them back under each of those locales. These locales come
// from the environment as Qt reads it (LC_ALL, LANG), which needs no
// installed glibc locale; each process reports the locale it ran in.
#include "app/cINIFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Locale {
    const char* env; // LC_ALL and LANG
    const char* name; // the name Qt gives it
};
const Locale kLocales[] = {
    {"C", "C"},
    {"en_US.UTF-8", "en_US"},
    {"en_GB.UTF-8", "en_GB"},
    {"de_DE.UTF-8", "de_DE"},
    {"zh_CN.UTF-8", "zh_CN"},
};

// Runs a program in a locale; its output lines, or a failure.
QStringList RunIn(const QString& program, const QStringList& args, const Locale& locale)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LANG"})
        env.insert(QString::fromLatin1(name), QString::fromLatin1(locale.env));
    for (const char* name : {"LC_TIME", "LC_MESSAGES", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No update server: the update program only records its check.
    env.insert(QStringLiteral("CORVANE_UPDATE_SERVER"), QStringLiteral("http://127.0.0.1:1"));
    env.insert(QStringLiteral("CORVANE_PRODUCT_SITE"), QStringLiteral("http://127.0.0.1:1"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " under " << locale.env << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QString LastUpTime(const QString& iniPath)
{
    cINIFile ini;
    ini.IniFile = iniPath;
    return ini.ReadKey(QStringLiteral("Update"), QStringLiteral("LastUpTime"), QStringLiteral("<none>"));
}

TEST(CheckDate, WrittenUnderEveryLocaleAndReadBackUnderEveryLocale)
{
    const QString probe = QStringLiteral(CORVANE_BINARY_DIR "/tests/update_date_probe");
    const QString updateProgram = QStringLiteral(CORVANE_BINARY_DIR "/bin/update");
    ASSERT_TRUE(QFileInfo(probe).isExecutable());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Day and month differ and both are below 13: a swap would show.
    const QDate earlierDay(2025, 3, 7);

    struct Written {
        QString file;
        QString label;
        bool today; // written by today's update program; else earlierDay
    };
    QList<Written> written;
    const QDate before = QDate::currentDate();
    for (const Locale& w : kLocales) {
        const QString name = QString::fromLatin1(w.name);
        const QString folder = dir.filePath(QStringLiteral("program-") + name) + u'/';
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(updateProgram, folder + QStringLiteral("update")));
        RunIn(folder + QStringLiteral("update"), {}, w);
        written.append({folder + QStringLiteral("tarnwick.ini"), QStringLiteral("the update program under ") + name, true});

        const QString earlier = dir.filePath(QStringLiteral("earlier-") + name + QStringLiteral(".ini"));
        const QStringList out = RunIn(probe, {QStringLiteral("earlier"), earlier, earlierDay.toString(Qt::ISODate)}, w);
        EXPECT_EQ(out.value(0), QStringLiteral("locale ") + name); // the locale took hold
        written.append({earlier, QStringLiteral("an earlier update program under ") + name, false});
    }
    const QDate after = QDate::currentDate();

    // Today's update program writes one form whatever its locale.
    const QRegularExpression shared(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2}$"));
    QSet<QString> forms;
    for (const Written& w : std::as_const(written)) {
        const QString text = LastUpTime(w.file);
        if (w.today) {
            EXPECT_TRUE(shared.match(text).hasMatch()) << w.label.toStdString() << ": " << text.toStdString();
            forms << text;
        }
    }
    if (before == after)
        EXPECT_EQ(forms.size(), 1) << QStringList(forms.values()).join(u' ').toStdString();

    QStringList files;
    for (const Written& w : std::as_const(written))
        files << w.file;
    for (const Locale& r : kLocales) {
        SCOPED_TRACE(std::string("read under ") + r.env);
        const QStringList out = RunIn(probe, QStringList{QStringLiteral("read")} + files, r);
        ASSERT_EQ(out.size(), files.size() + 1) << out.join(u'|').toStdString();
        EXPECT_EQ(out.at(0), QStringLiteral("locale ") + QString::fromLatin1(r.name));
        for (qsizetype i = 0; i < written.size(); ++i) {
            const QString date = out.at(i + 1);
            if (written.at(i).today)
                EXPECT_TRUE(date == before.toString(Qt::ISODate) || date == after.toString(Qt::ISODate))
                    << written.at(i).label.toStdString() << " wrote " << LastUpTime(files.at(i)).toStdString()
                    << ", read " << date.toStdString();
            else
                EXPECT_EQ(date, earlierDay.toString(Qt::ISODate))
                    << written.at(i).label.toStdString() << " wrote " << LastUpTime(files.at(i)).toStdString();
        }
    }
}

} // namespace
