// The main window's timers, driven tick by tick with a test clock: the
// update tick (the default-browser question and the daily start of the
// updater with its settings keys) and the save tick's settings save; the
// stored dates as the updater writes them.
#include "CommandsFixture.h"

#include "app/cINIFile.h"
#include "mainwindow/mMainTimers.h"

#include <QFile>
#include <QMessageBox>

namespace {

TEST(MainTimerDates, StoredDatesAreRead)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale zh(QLocale::Chinese, QLocale::China);
    const QDate day(2026, 12, 11);
    // What this program and the updater write, read back in both locales.
    for (const QLocale& l : {en, zh, QLocale::c()})
        EXPECT_EQ(maintimers::ParseDate(maintimers::DateText(day, l), l), day) << l.name().toStdString();
    struct Case {
        const char* text;
        QDate date; // invalid: not a date
    } const cases[] = {
        {"2026-12-11", day},
        {"2026/12/11", day},
        {"12/11/2026", day},
        {" 2026-12-11 ", day},
        {"", QDate()},
        {"yesterday", QDate()},
        {"2026-13-40", QDate()},
        {"tzijkf5_os", QDate()},
    };
    for (const Case& c : cases) {
        const auto d = maintimers::ParseDate(QString::fromUtf8(c.text), en);
        EXPECT_EQ(d.value_or(QDate()), c.date) << c.text;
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
                     maintimers::DateText(today.addDays(-c.daysBack)));
        main->TimerUpdate_Timer();
        EXPECT_EQ(key("Load", "Tn"), c.tnWritten ? QStringLiteral("tzijkf5_os") : QStringLiteral("<none>"));
        // Marked for closing without a question before the updater starts.
        EXPECT_EQ(main->gIsUnload, c.started ? 1 : 0);
        if (c.started)
            EXPECT_TRUE(WaitFor([&] { return updaterMark() == QStringLiteral("run:0:"); })) << updaterMark().toStdString();
        else
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("updater-ran"))));
    }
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
