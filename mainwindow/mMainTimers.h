// Decisions of the main window's timers, kept apart from the window: the
// date of the last update check as the settings file holds it, whether the
// daily update start is due, the save tick count, and the clock they read
// (a test sets its own).
#pragma once
#include <QDate>
#include <QWidget>
#include <QLocale>
#include <QString>
#include <functional>
#include <optional>

namespace maintimers {

// Today's date; the system clock unless a test set another.
QDate Today();
void SetTodayForTest(std::function<QDate()> clock);

// The text a date is stored in: the user's short date format, which the
// update program writes as well.
QString DateText(const QDate& date, const QLocale& locale = QLocale());
// The date a stored text holds: the user's short or long format, or the
// ISO form; two-digit years count from 2000 on (the short format of many
// locales). None for a text that is not a date.
std::optional<QDate> ParseDate(const QString& text, const QLocale& locale = QLocale());

// The updater's daily start is due when the last check lies at least one
// calendar day back.
bool UpdateStartDue(const QDate& lastCheck, const QDate& today);

// The save timer's tick count: the settings are saved on every 51st tick.
class SaveTickCounter {
public:
    // Counts a tick; true when this tick saves the settings.
    bool Tick();
    int Count() const { return m_count; }

private:
    int m_count = 0;
};

// The answer to the default-browser question (QMessageBox::Yes, No or
// Cancel). The question box asks the user unless a test put its own answer
// in place.
int AskDefaultBrowser(QWidget* owner);
void SetDefaultBrowserQuestion(std::function<int()> answer);

} // namespace maintimers
