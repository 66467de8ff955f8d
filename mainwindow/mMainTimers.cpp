/*
 * Holds the decisions behind the main window's timers: whether the daily update check is due,
 * which tick saves the settings, and what the default-browser question answers. DecideUpdateCheck
 * reads the stored date through ParseDate and compares it with the day it is given. The clock and
 * the question can each be replaced by a function kept in a static, which stays in force until it
 * is set again.
 */
#include "mainwindow/mMainTimers.h"

#include "app/mSharedWithUpdater.h"

#include <QList>
#include <QLocale>
#include <QMessageBox>

namespace maintimers {

namespace {
// Returned by reference, so that SetTodayForTest can assign to it. An empty function brings the
// system clock back.
std::function<QDate()>& clock()
{
    static std::function<QDate()> c;
    return c;
}
} // namespace

QDate Today() { return clock() ? clock()() : QDate::currentDate(); }

void SetTodayForTest(std::function<QDate()> c) { clock() = std::move(c); }

std::optional<QDate> ParseDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (const QDate d = UpdateCheckDateFromText(t); d.isValid())
        return d;
    if (const QDate d = QDate::fromString(t, Qt::ISODate); d.isValid())
        return d;
    // The forms earlier update programs wrote: their system's short date.
    const QLocale system = QLocale::system();
    QList<std::pair<QLocale, QString>> forms{{system, system.dateFormat(QLocale::ShortFormat)},
                                             {system, system.dateFormat(QLocale::LongFormat)}};
    for (const char* name : {"C", "en_US", "en_GB", "de_DE"}) {
        const QLocale locale{QLatin1String(name)};
        forms.append({locale, locale.dateFormat(QLocale::ShortFormat)});
    }
    // The first form that fits wins. A text that reads as day-month in one locale and month-day in
    // another is therefore settled by the list's order, with this system's own forms ahead.
    for (const auto& [locale, format] : std::as_const(forms)) {
        // With a two-digit form, "24" is read as 1924 and becomes 2024 below.
        QDate d = locale.toDate(t, format);
        if (!d.isValid())
            continue;
        // "yy" reads as 19yy; the dates stored here are of this century.
        if (!format.contains(QStringLiteral("yyyy")) && d.year() < 2000)
            d = d.addYears(100);
        return d;
    }
    return std::nullopt;
}

// Counts calendar days, not hours: yesterday gives 1 and is due, today gives 0 and is not. A last
// check dated in the future gives a negative count and is not due either.
bool UpdateStartDue(const QDate& lastCheck, const QDate& today) { return lastCheck.daysTo(today) > 0; }

UpdateCheck DecideUpdateCheck(const QString& stored, const QDate& today)
{
    UpdateCheck check;
    // A first run only asks for today to be written; due stays false, so the updater does not
    // start yet.
    if (stored.trimmed().isEmpty()) {
        check.writeToday = true;
        return check;
    }
    const std::optional<QDate> last = ParseDate(stored);
    // A date this program cannot read is not replaced by today: that would
    // put the check off by a day every time. The updater writes its own.
    check.unreadable = !last;
    // The test of last comes first, since an empty optional must not be dereferenced.
    check.due = !last || UpdateStartDue(*last, today);
    return check;
}

bool SaveTickCounter::Tick()
{
    ++m_count;
    // Ticks 1 to 50 return false; the 51st returns true and restarts the count at 0.
    if (m_count > 50) {
        m_count = 0;
        return true;
    }
    return false;
}

namespace {
std::function<int()>& question()
{
    static std::function<int()> q;
    return q;
}
} // namespace

TimerSaveLog::TimerSaveLog()
    : cSaveLineLog(QStringLiteral("tried again at every turn of the save timer, with no further line until it is written"),
                   QStringLiteral("written again after %1 turns of the save timer that could not write"))
{
}

int AskDefaultBrowser(QWidget* owner)
{
    // A replacement answer is returned without showing a box, and owner is then not used.
    if (question())
        return question()();
    return QMessageBox::question(owner, QStringLiteral("默认浏览器"),
                                 QStringLiteral("澜钧浏览器目前不是默认浏览器，是否设置为默认浏览器？\r\n选择 否 则不再提示。"),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}

void SetDefaultBrowserQuestion(std::function<int()> answer) { question() = std::move(answer); }

} // namespace maintimers
