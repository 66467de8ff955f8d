// The main window's timers: the update timer (once, 4 s after the load: the
// default-browser question and the daily start of the updater), the save
// timer (every 8 s the page lists, every 51st tick the settings) and the
// focus timer (200 ms after each activation).
#include "mainwindow/MDIFrmMain.h"
#include "app/mSettingIO.h"
#include "mainwindow/mWindowRequests.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mDiskFullNotice.h"
#include "app/mMainSettings.h"
#include "app/mReg.h"
#include "app/mSharedWithUpdater.h"
#include "app/mStores.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mMainTimers.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/AppError.h"
#include "platform/lockwait.h"
#include "platform/shell.h"

#include <QComboBox>
#include <QFileInfo>
#include <QMessageBox>

void MDIFrmMain::InitTimers()
{
    m_TimerUpdate.setInterval(4000);
    m_TimerUpdate.setSingleShot(true);
    connect(&m_TimerUpdate, &QTimer::timeout, this, &MDIFrmMain::TimerUpdate_Timer);
    m_Tmr_saveclose.setInterval(8000);
    connect(&m_Tmr_saveclose, &QTimer::timeout, this, &MDIFrmMain::Tmr_saveclose_Timer);
    m_tmrActiveForm.setInterval(200);
    m_tmrActiveForm.setSingleShot(true);
    connect(&m_tmrActiveForm, &QTimer::timeout, this, &MDIFrmMain::tmrActiveForm_Timer);
}

void MDIFrmMain::TimerUpdate_Timer()
{
    const QString label = QStringLiteral("TimerUpdate_Timer");
    // Off first: the question below waits for the user.
    m_TimerUpdate.stop();
    // The updater started below finds the start's mark in the file. The
    // start's save runs on a thread of its own: while it still waits for
    // the settings folder (another program's save holds it), this turn
    // comes again later rather than wait on the window's thread.
    if (m_startSaveState == StartSave::Issued
        && m_startSave.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        m_TimerUpdate.start();
        return;
    }
    FinishStartSave();
    // The warnings of the start are read first; the question follows them.
    if (StartWarningsPending()) {
        AfterStartWarnings(this, [this] { TimerUpdate_Timer(); });
        return;
    }
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    int autoDefault = 1;
    SkipOnFailure(label, [&] { autoDefault = ini.ReadInt(QStringLiteral("Load"), QStringLiteral("AutoDefault"), 1); });
    SkipOnFailure(label, [&] {
        if (autoDefault != 1 || IsDefaultBrowser())
            return;
        switch (maintimers::AskDefaultBrowser(this)) {
        case QMessageBox::Yes:
            RegisterAsDefaultBrowser();
            break;
        case QMessageBox::No:
            ini.WriteKey(QStringLiteral("Load"), QStringLiteral("AutoDefault"), QStringLiteral("0"));
            break;
        default:
            break;
        }
    });
    // The date was decided, and written, with the start's other changes.
    const maintimers::UpdateCheck check = m_updateCheck;
    SkipOnFailure(label, [&] {
        if (check.unreadable)
            appGlobals().gErrorLog.AddLog(label + QStringLiteral("\tLastUpTime is no date: \"") + m_updateCheckText.left(100)
                                              + QStringLiteral("\"; the update check runs today"),
                                          true);
    });
    SkipOnFailure(label, [&] {
        if (!check.due)
            return;
        const QString updater = appGlobals().gAppPath + QStringLiteral("update");
        if (!QFileInfo::exists(updater))
            return;
        gIsUnload = 1;
        if (!shell::ShellExecute(QString(), updater, {}, appGlobals().gAppPath))
            throw AppError(AppError::FileNotFound, QStringLiteral("the updater could not be started"));
    });
}

QList<profile::ProfileEdit> MDIFrmMain::DecideStartUpdateCheck(cINIFile& ini)
{
    m_updateCheckText = ini.ReadKey(QStringLiteral("Update"), QStringLiteral("LastUpTime"), QString());
    m_updateCheck = maintimers::DecideUpdateCheck(m_updateCheckText, maintimers::Today());
    QList<profile::ProfileEdit> edits;
    if (m_updateCheck.writeToday)
        edits.append({profile::ProfileEdit::SetKey, QStringLiteral("Update"), QStringLiteral("LastUpTime"),
                      UpdateCheckDateText(maintimers::Today()), {}});
    // The updater that the update timer starts finds its mark.
    if (m_updateCheck.due)
        edits.append({profile::ProfileEdit::SetKey, QStringLiteral("Load"), QStringLiteral("Tn"),
                      QStringLiteral("tzijkf5_os"), {}});
    return edits;
}

void MDIFrmMain::Tmr_saveclose_Timer()
{
    const QString label = QStringLiteral("Tmr_saveclose_Timer");
    // The window answers while another program holds a store: a save that
    // finds Config.dat or the settings folder held does not wait for it, and
    // the next turn tries again.
    const lockwait::NoWait noWait;
    // A failure is logged once until it changes (LogTimerSave), not at
    // every turn.
    const CallerLogsSaves loggedHere;
    SavePageListsTick();
    SkipOnFailure(label, [this] { SavePlacementWhenChanged(); });
    // The settings save of every 51st tick writes only while SaveWhenExit is
    // 1, and it never touches the crash marker: the browser still runs.
    if (m_saveTicks.Tick())
        SkipOnFailure(label, [this, &label] { LogTimerSave(label, SaveSettingsToIni(true)); });
}

void MDIFrmMain::LogTimerSave(const QString& label, const SaveResult& result)
{
    NoteSaveForDiskFull(label, result);
    const QString line = m_timerSaveLog.Line(label, result);
    if (!line.isEmpty())
        appGlobals().gErrorLog.AddLog(line, true);
}

void MDIFrmMain::SavePlacementWhenChanged()
{
    // The window's state and placement are kept as the run goes, not only
    // at its end: a start after a crash opens the window as it was. A
    // minimised window keeps the placement it had before.
    if (!isVisible() || (windowState() & Qt::WindowMinimized))
        return;
    const QRect now = WindowPlacement(*this);
    const QString placement = (windowState() & Qt::WindowMaximized)
        ? QStringLiteral("2")
        : QStringLiteral("0 %1 %2 %3 %4").arg(now.x()).arg(now.y()).arg(now.width()).arg(now.height());
    if (placement == m_savedPlacement)
        return;
    const SaveResult saved = SaveWindowState(StoredWindowState(windowState(), false, std::nullopt), now);
    LogTimerSave(QStringLiteral("SaveWindowState"), saved);
    if (saved)
        m_savedPlacement = placement;
}

void MDIFrmMain::ActiveMe() { m_tmrActiveForm.start(); }

void MDIFrmMain::tmrActiveForm_Timer()
{
    m_tmrActiveForm.stop();
    SkipOnFailure(QStringLiteral("tmrActiveForm_Timer"), [this] {
        MainGlobals& g = mainGlobals();
        switch (g.gFocusState) {
        case 1:
            m_cmbAdd->setFocus(Qt::OtherFocusReason);
            break;
        case 2:
            m_cmbSearch->setFocus(Qt::OtherFocusReason);
            break;
        case 101:
            if (frmBrowser* f = pageForm(g.gActivePage))
                f->ActiveMe(true);
            break;
        default:
            break;
        }
    });
}
