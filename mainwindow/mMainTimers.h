// Decisions of the main window's timers, kept apart from the window: the
// date of the last update check as the settings file holds it (in any form an
// update program wrote), whether the daily update start is due, the save tick count, and the clock they read
// (a test sets its own).
#pragma once
#include "app/cSaveLineLog.h"
#include "platform/SaveResult.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace maintimers {

// Today's date; the system clock unless a test set another.
QDate Today();
void SetTodayForTest(std::function<QDate()> clock);

// The date a stored LastUpTime holds. Both programs write the one shared form
// (UpdateCheckDateText); earlier update programs wrote their system's short
// date, so these are read too: the ISO form, this system's short and long
// date, and the short dates of C, en_US, en_GB and de_DE. Two-digit years
// count from 2000 on. None for a text that is not a date.
std::optional<QDate> ParseDate(const QString& text);

// The updater's daily start is due when the last check lies at least one
// calendar day back.
bool UpdateStartDue(const QDate& lastCheck, const QDate& today);

// What the update tick does with the stored date of the last check.
struct UpdateCheck {
    bool writeToday = false; // nothing stored (a first run): today is written
    bool unreadable = false; // a text that is no date: logged and kept as it is
    bool due = false;        // the updater is started (an unreadable date counts as due)
};
UpdateCheck DecideUpdateCheck(const QString& stored, const QDate& today);

// The save timer's tick count: the settings are saved on every 51st tick.
class SaveTickCounter {
public:
    // Counts a tick; true when this tick saves the settings.
    bool Tick();
    int Count() const { return m_count; }

private:
    int m_count = 0;
};

// What the save timer's saves leave in the error log. A save that cannot
// write at any turn (Config.dat held by another program for an hour) leaves
// one line when it first fails and one when it is written again, not one
// at every turn.
class TimerSaveLog : public cSaveLineLog {
public:
    TimerSaveLog();
};

// The answer to the default-browser question (QMessageBox::Yes, No or
// Cancel). The question box asks the user unless a test put its own answer
// in place.
int AskDefaultBrowser(QWidget* owner);
void SetDefaultBrowserQuestion(std::function<int()> answer);

} // namespace maintimers
