// The main window's timers, driven tick by tick with a test clock: the
// update tick (the default-browser question and the daily start of the
// updater with its settings keys) and the save tick's settings save; the
// stored dates as the updater writes them.
#include "CommandsFixture.h"

#include "app/cINIFile.h"
#include "app/mSharedWithUpdater.h"
#include "app/mStores.h"
#include "favorites/cClosedPages.h"
#include "favorites/mPageLists.h"
#include "mainwindow/mMainTimers.h"
#include "platform/storage.h"
#include "support/OtherHolder.h"

#include <QFile>
#include <algorithm>
#include <QLocale>
#include <QMessageBox>

namespace {

TEST(MainTimerDates, StoredDatesAreRead)
{
    const QDate day(2026, 12, 3);
    EXPECT_EQ(maintimers::ParseDate(UpdateCheckDateText(day)), day);
    struct Case {
        const char* text;
        QDate date; // invalid: not a date
    } const cases[] = {
        {"2026/12/3", day}, // the form both programs write
        {" 2026/12/03 ", day},
        {"2026-12-03", day},
        // what earlier update programs wrote in their own locale
        {"3 Dec 2026", day},  // C
        {"12/3/26", day},     // en_US
        {"03/12/2026", day},  // en_GB
        {"03.12.26", day},    // de_DE
        {"", QDate()},
        {"yesterday", QDate()},
        {"2026-13-40", QDate()},
        {"2026/2/30", QDate()},
        {"tzijkf5_os", QDate()},
    };
    for (const Case& c : cases) {
        const auto d = maintimers::ParseDate(QString::fromUtf8(c.text));
        EXPECT_EQ(d.value_or(QDate()), c.date) << c.text;
    }
}

TEST(MainTimerDates, WhatTheUpdateTickDoesWithTheStoredDate)
{
    const QDate today(2027, 1, 1);
    struct Case {
        const char* stored;
        bool writeToday;
        bool unreadable;
        bool due;
    } const cases[] = {
        {"", true, false, false},   // first run: today is written, no start
        {"  ", true, false, false},
        {"2026/12/31", false, false, true},
        {"31.12.26", false, false, true}, // an earlier update program's form
        {"2027/1/1", false, false, false},
        {"2027/1/3", false, false, false}, // a date ahead
        {"Mittwoch", false, true, true},   // no date: checked today, kept
    };
    for (const Case& c : cases) {
        const maintimers::UpdateCheck check = maintimers::DecideUpdateCheck(QString::fromUtf8(c.stored), today);
        EXPECT_EQ(check.writeToday, c.writeToday) << c.stored;
        EXPECT_EQ(check.unreadable, c.unreadable) << c.stored;
        EXPECT_EQ(check.due, c.due) << c.stored;
    }
}

TEST(MainTimerDates, UpdateStartIsDueFromTheNextCalendarDay)
{
    const QDate today(2026, 12, 12);
    EXPECT_FALSE(maintimers::UpdateStartDue(today, today));
    EXPECT_TRUE(maintimers::UpdateStartDue(today.addDays(-1), today));
    EXPECT_TRUE(maintimers::UpdateStartDue(today.addYears(-1), today));
    EXPECT_FALSE(maintimers::UpdateStartDue(today.addDays(3), today)); // a future date
}

TEST(MainTimerDates, SettingsAreSavedOnEvery51stTick)
{
    maintimers::SaveTickCounter c;
    QList<int> saves;
    for (int tick = 1; tick <= 160; ++tick)
        if (c.Tick())
            saves << tick;
    EXPECT_EQ(saves, (QList<int>{51, 102, 153}));
}

TEST(MainTimerSaves, AFailingSaveLeavesOneLineUntilItIsWrittenAgain)
{
    maintimers::TimerSaveLog log;
    const SaveResult held = SaveResult::Failed(QStringLiteral("Config.dat: The file is in use"));
    const QString label = QStringLiteral("SaveOpenedPages");
    EXPECT_TRUE(log.Line(label, SaveResult::Ok()).isEmpty());
    const QString first = log.Line(label, held);
    EXPECT_TRUE(first.startsWith(label + QStringLiteral("\tConfig.dat: The file is in use"))) << first.toStdString();
    for (int turn = 0; turn < 100; ++turn)
        EXPECT_TRUE(log.Line(label, held).isEmpty());
    // Another save's failure is its own.
    EXPECT_FALSE(log.Line(QStringLiteral("SaveClosedPages"), held).isEmpty());
    const QString again = log.Line(label, SaveResult::Ok());
    EXPECT_TRUE(again.contains(QStringLiteral("101 turns"))) << again.toStdString();
    EXPECT_TRUE(log.Line(label, SaveResult::Ok()).isEmpty());
    // A later hold is told again.
    EXPECT_FALSE(log.Line(label, held).isEmpty());
}

class MainTimers : public CommandsFixture {
protected:
    void SetUp() override
    {
        maintimers::SetTodayForTest([this] { return today; });
        maintimers::SetDefaultBrowserQuestion([this] {
            ++questions;
            return answer;
        });
        CommandsFixture::SetUp();
        // The load's own save is done: each test then starts as it says.
        main->FinishStartSave();
        ini.IniFile = dir.filePath(QStringLiteral("tarnwick.ini"));
    }
    void TearDown() override
    {
        CommandsFixture::TearDown();
        maintimers::SetTodayForTest({});
        maintimers::SetDefaultBrowserQuestion([] { return int(QMessageBox::Cancel); });
    }
    QString key(const char* section, const char* name)
    {
        return ini.ReadKey(QString::fromLatin1(section), QString::fromLatin1(name), QStringLiteral("<none>"));
    }
    // An updater that leaves a mark with its arguments.
    void installUpdater()
    {
        const QString path = dir.filePath(QStringLiteral("update"));
        writeFile(path, "#!/bin/sh\necho \"run:$#:$*\" > \"$(dirname \"$0\")/updater-ran\"\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    QString updaterMark() const { return QString::fromUtf8(readFile(dir.filePath(QStringLiteral("updater-ran")))).trimmed(); }
    // What a start does about the update check: decided and saved with the
    // load, carried out by the update timer.
    void startAndCheck()
    {
        ASSERT_TRUE(ini.WriteEdits(main->DecideStartUpdateCheck(ini)).ok);
        main->TimerUpdate_Timer();
    }

    QDate today{2026, 12, 12};
    int questions = 0;
    int answer = QMessageBox::Cancel;
    cINIFile ini;
};

TEST_F(MainTimers, UpdateTimerRunsOnceFourSecondsAfterTheLoad)
{
    EXPECT_TRUE(main->TimerUpdate().isActive());
    EXPECT_EQ(main->TimerUpdate().interval(), 4000);
    EXPECT_TRUE(main->TimerUpdate().isSingleShot());
    main->TimerUpdate_Timer();
    EXPECT_FALSE(main->TimerUpdate().isActive());
    EXPECT_EQ(main->Tmr_saveclose().interval(), 8000);
}

TEST_F(MainTimers, FirstRunWritesTodayAndStartsNothing)
{
    installUpdater();
    main->TimerUpdate_Timer();
    EXPECT_EQ(maintimers::ParseDate(key("Update", "LastUpTime")), today);
    EXPECT_EQ(key("Load", "Tn"), QStringLiteral("<none>"));
    EXPECT_EQ(main->gIsUnload, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("updater-ran"))));
}

TEST_F(MainTimers, DailyUpdaterStart)
{
    struct Case {
        int daysBack;
        bool updaterThere;
        bool tnWritten;
        bool started;
    } const cases[] = {
        {1, true, true, true},
        {30, true, true, true},
        {1, false, true, false}, // no updater: the marker only
        {0, true, false, false}, // checked today
        {-2, true, false, false}, // a date ahead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.daysBack);
        QFile::remove(dir.filePath(QStringLiteral("update")));
        QFile::remove(dir.filePath(QStringLiteral("updater-ran")));
        ini.DeleteKey(QStringLiteral("Load"), QStringLiteral("Tn"));
        main->gIsUnload = 0;
        if (c.updaterThere)
            installUpdater();
        ini.WriteKey(QStringLiteral("Update"), QStringLiteral("LastUpTime"),
                     UpdateCheckDateText(today.addDays(-c.daysBack)));
        startAndCheck();
        EXPECT_EQ(key("Load", "Tn"), c.tnWritten ? QStringLiteral("tzijkf5_os") : QStringLiteral("<none>"));
        // Marked for closing without a question before the updater starts.
        EXPECT_EQ(main->gIsUnload, c.started ? 1 : 0);
        if (c.started)
            EXPECT_TRUE(WaitFor([&] { return updaterMark() == QStringLiteral("run:0:"); })) << updaterMark().toStdString();
        else
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("updater-ran"))));
    }
}

TEST_F(MainTimers, DailyCheckRunsOnConsecutiveDaysWhicheverUpdaterWroteTheDate)
{
    installUpdater();
    const QString mark = dir.filePath(QStringLiteral("updater-ran"));
    // What the update program writes when it runs: the shared form, or the
    // short date an earlier update program wrote in its system's locale.
    struct Writer {
        const char* name;
        std::function<QString(const QDate&)> text;
    };
    auto earlier = [](const char* locale) {
        return [l = QLocale(QLatin1String(locale))](const QDate& d) { return l.toString(d, QLocale::ShortFormat); };
    };
    const Writer writers[] = {
        {"shared form", UpdateCheckDateText},
        {"C", earlier("C")},
        {"en_US", earlier("en_US")},
        {"en_GB", earlier("en_GB")},
        {"de_DE", earlier("de_DE")},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        ini.WriteKey(QStringLiteral("Update"), QStringLiteral("LastUpTime"), w.text(QDate(2026, 12, 27)));
        QList<QDate> started;
        // A week across the turn of the year, the browser started twice a day.
        for (QDate day(2026, 12, 28); day <= QDate(2027, 1, 3); day = day.addDays(1)) {
            today = day;
            for (int start = 0; start < 2; ++start) {
                QFile::remove(mark);
                main->gIsUnload = 0;
                startAndCheck();
                if (main->gIsUnload != 1)
                    continue;
                ASSERT_TRUE(WaitFor([&] { return QFile::exists(mark); }));
                started << day;
                // The update program records the day it checked.
                ini.WriteKey(QStringLiteral("Update"), QStringLiteral("LastUpTime"), w.text(day));
            }
        }
        QList<QDate> everyDay;
        for (QDate day(2026, 12, 28); day <= QDate(2027, 1, 3); day = day.addDays(1))
            everyDay << day;
        EXPECT_EQ(started, everyDay);
    }
}

TEST_F(MainTimers, AnUnreadableDateIsLoggedKeptAndChecksToday)
{
    installUpdater();
    appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    ini.WriteKey(QStringLiteral("Update"), QStringLiteral("LastUpTime"), QStringLiteral("Mittwoch"));
    startAndCheck();
    EXPECT_EQ(key("Update", "LastUpTime"), QStringLiteral("Mittwoch"));
    EXPECT_EQ(main->gIsUnload, 1);
    EXPECT_TRUE(WaitFor([&] { return updaterMark() == QStringLiteral("run:0:"); })) << updaterMark().toStdString();
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("Error.Log"))).contains("LastUpTime is no date: \"Mittwoch\""))
        << readFile(dir.filePath(QStringLiteral("Error.Log"))).toStdString();
}

TEST_F(MainTimers, DefaultBrowserQuestion)
{
    // No: never asked again.
    answer = QMessageBox::No;
    main->TimerUpdate_Timer();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(key("Load", "AutoDefault"), QStringLiteral("0"));
    main->TimerUpdate_Timer();
    EXPECT_EQ(questions, 1);
    // Cancel: asked again at the next start.
    ini.WriteKey(QStringLiteral("Load"), QStringLiteral("AutoDefault"), QStringLiteral("1"));
    answer = QMessageBox::Cancel;
    main->TimerUpdate_Timer();
    main->TimerUpdate_Timer();
    EXPECT_EQ(questions, 3);
    EXPECT_EQ(key("Load", "AutoDefault"), QStringLiteral("1"));
}

// A warning of the start (a damaged file set aside) is read first: the
// default-browser question opens once it has been closed, not on top of it.
TEST_F(MainTimers, DefaultBrowserQuestionWaitsForTheStartWarnings)
{
    const auto openWarnings = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == QLatin1String("startWarning") && w->isVisible();
        return n;
    };
    int warningsWhenAsked = -1;
    maintimers::SetDefaultBrowserQuestion([&] {
        ++questions;
        warningsWhenAsked = openWarnings();
        return int(QMessageBox::Cancel);
    });
    ShowStartWarning(main.get(), QStringLiteral("以下文件已损坏"));
    ASSERT_TRUE(WaitFor([&] { return openWarnings() == 1; }));
    main->TimerUpdate_Timer();
    EXPECT_EQ(questions, 0);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("startWarning"))
            w->close();
    ASSERT_TRUE(WaitFor([&] { return questions == 1; }));
    EXPECT_EQ(warningsWhenAsked, 0);
    // Asked once: the update tick ran once.
    EXPECT_EQ(maintimers::ParseDate(key("Update", "LastUpTime")), today);
    main->TimerUpdate_Timer();
    EXPECT_EQ(questions, 2);
}

TEST_F(MainTimers, SaveTickSavesTheSettingsOn51stTickWithoutTheCrashMarker)
{
    ini.WriteKey(QStringLiteral("Other"), QStringLiteral("SaveWhenExit"), QStringLiteral("1"));
    appGlobals().gSaveWhenExit = 1;
    ini.WriteKey(QStringLiteral("General"), QStringLiteral("IsNormal"), QStringLiteral("1"));
    appGlobals().gUseProxy = 0;
    for (int tick = 1; tick <= 50; ++tick)
        main->Tmr_saveclose_Timer();
    EXPECT_EQ(key("Proxy", "UseProxy"), QStringLiteral("<none>"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Config.dat")))); // the page lists
    main->Tmr_saveclose_Timer();
    EXPECT_EQ(key("Proxy", "UseProxy").trimmed(), QStringLiteral("0"));
    // The browser still runs: the crash marker stays.
    EXPECT_EQ(key("General", "IsNormal"), QStringLiteral("1"));
}

TEST_F(MainTimers, SaveTickWritesNoSettingsWhileSaveWhenExitIsOff)
{
    appGlobals().gSaveWhenExit = 0;
    appGlobals().gUseProxy = 0;
    for (int tick = 1; tick <= 51; ++tick)
        main->Tmr_saveclose_Timer();
    EXPECT_EQ(key("Proxy", "UseProxy"), QStringLiteral("<none>"));
}

} // namespace

namespace {

// The program's error log, in the test's program folder.
QString useErrorLog(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Error.Log"));
    appGlobals().gErrorLog.setLogFile(path);
    return path;
}

int logCount(const QString& path, const QByteArray& text)
{
    QFile log(path);
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count(text)) : 0;
}

TEST_F(MainTimers, SaveTickNeverWaitsForConfigDatHeldElsewhere)
{
    const QString config = dir.filePath(QStringLiteral("Config.dat"));
    const QString errorLog = useErrorLog(dir);
    main->Tmr_saveclose_Timer();
    ASSERT_TRUE(QFile::exists(config));
    const LongLockWait longWait;
    gClosedPages().Add(QStringLiteral("closed while held"), QStringLiteral("http://127.0.0.1/held"), false);
    const QByteArray before = readFile(config);
    {
        OtherHolder holder(lockwait::LockFileName(config));
        ASSERT_TRUE(holder.Held());
        // The save timer's turns and an event-loop probe behind them all
        // run while the file is held.
        int turns = 0;
        bool probe = false;
        for (int i = 0; i < 3; ++i)
            QTimer::singleShot(0, main.get(), [&] {
                main->Tmr_saveclose_Timer();
                ++turns;
            });
        QTimer::singleShot(0, [&] { probe = true; });
        ASSERT_TRUE(WaitFor([&] { return turns == 3 && probe; }, 120000));
        EXPECT_FALSE(holder.WaitedFor()) << "a save of the timer waited for the held file";
        // Nothing written, no message box, and one line for each list.
        EXPECT_EQ(readFile(config), before);
        EXPECT_EQ(logCount(errorLog, "SaveClosedPages\t"), 1);
        EXPECT_EQ(logCount(errorLog, "SaveOpenedPages\t"), 1);
        EXPECT_EQ(logCount(errorLog, "Store in use"), 0);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_NE(w->objectName(), QStringLiteral("startWarning"));
    }
    // The hold is over: the next turn writes.
    main->Tmr_saveclose_Timer();
    const auto closed = ReadPageList(config, QString::fromLatin1(kClosedPagesStream), nullptr);
    ASSERT_TRUE(closed.has_value());
    ASSERT_EQ(closed->size(), 1);
    EXPECT_EQ(closed->at(0).Url, QStringLiteral("http://127.0.0.1/held"));
    EXPECT_EQ(logCount(errorLog, "SaveClosedPages\twritten again after 3 turns"), 1);
}

TEST_F(MainTimers, SaveTickNeverWaitsForTheSettingsFolderHeldElsewhere)
{
    const QString errorLog = useErrorLog(dir);
    ini.WriteKey(QStringLiteral("Other"), QStringLiteral("SaveWhenExit"), QStringLiteral("1"));
    appGlobals().gSaveWhenExit = 1;
    appGlobals().gUseProxy = 0;
    for (int tick = 1; tick <= 50; ++tick)
        main->Tmr_saveclose_Timer();
    ASSERT_EQ(key("Proxy", "UseProxy"), QStringLiteral("<none>"));
    {
        // Another browser's save of the settings file holds its lock.
        OtherHolder holder(lockwait::LockFileName(dir.filePath(QStringLiteral("tarnwick.ini"))));
        ASSERT_TRUE(holder.Held());
        main->Tmr_saveclose_Timer(); // the 51st: the settings
        EXPECT_FALSE(holder.WaitedFor()) << "a save of the timer waited for the held folder";
        // One line tells what was not written.
        EXPECT_EQ(logCount(errorLog, "tarnwick.ini"), 1) << readFile(errorLog).toStdString();
        EXPECT_EQ(logCount(errorLog, "Tmr_saveclose_Timer\t"), 1);
    }
    EXPECT_EQ(key("Proxy", "UseProxy"), QStringLiteral("<none>"));
    for (int tick = 52; tick <= 102; ++tick)
        main->Tmr_saveclose_Timer();
    EXPECT_EQ(key("Proxy", "UseProxy").trimmed(), QStringLiteral("0"));
}

// A session manager's checkpoint saves what the exit saves and leaves the
// browser running: what another program holds (Config.dat, or the folder of
// the settings file) is not waited for. The window answers during the hold,
// what was not written is logged, no box opens, and the next checkpoint
// after the hold writes it.
TEST_F(MainTimers, ACheckpointNeverWaitsForWhatAnotherProgramHolds)
{
    struct Case {
        const char* name;
        const char* held; // the file of the program folder whose lock is held
        const char* logged;
    } const cases[] = {
        {"Config.dat", "Config.dat", "SaveClosedPages\t"},
        {"tarnwick.ini", "tarnwick.ini", "SaveSidebarSettings\t"},
    };
    const QString config = dir.filePath(QStringLiteral("Config.dat"));
    const QString settings = dir.filePath(QStringLiteral("tarnwick.ini"));
    const QString errorLog = useErrorLog(dir);
    main->SaveSessionCheckpoint();
    ASSERT_TRUE(QFile::exists(config));
    const LongLockWait longWait;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(errorLog);
        const QString url = QStringLiteral("http://127.0.0.1/held-%1").arg(QString::fromLatin1(c.name));
        gClosedPages().Add(QStringLiteral("closed while held"), url, false);
        ini.DeleteSection(QStringLiteral("Sidebar"));
        const QByteArray configBefore = readFile(config);
        const QByteArray settingsBefore = readFile(settings);
        {
            OtherHolder holder(lockwait::LockFileName(dir.filePath(QString::fromLatin1(c.held))));
            ASSERT_TRUE(holder.Held());
            bool saved = false;
            bool probe = false;
            QTimer::singleShot(0, main.get(), [&] {
                main->SaveSessionCheckpoint();
                saved = true;
            });
            QTimer::singleShot(0, [&] { probe = true; });
            ASSERT_TRUE(WaitFor([&] { return saved && probe; }, 120000));
            EXPECT_FALSE(holder.WaitedFor()) << "the checkpoint waited for what is held";
            if (QLatin1String(c.held) == QLatin1String("Config.dat"))
                EXPECT_EQ(readFile(config), configBefore);
            else
                EXPECT_EQ(readFile(settings), settingsBefore);
            EXPECT_GE(logCount(errorLog, c.logged), 1) << readFile(errorLog).toStdString();
            QCoreApplication::processEvents();
            for (QWidget* w : QApplication::topLevelWidgets())
                EXPECT_FALSE(w->objectName() == QStringLiteral("startWarning") && w->isVisible());
        }
        // The hold is over: the next checkpoint writes.
        main->SaveSessionCheckpoint();
        const auto closed = ReadPageList(config, QString::fromLatin1(kClosedPagesStream), nullptr);
        ASSERT_TRUE(closed.has_value());
        EXPECT_TRUE(std::any_of(closed->begin(), closed->end(), [&](const auto& p) { return p.Url == url; }));
        EXPECT_NE(key("Sidebar", "Width"), QStringLiteral("<none>"));
    }
}

} // namespace
