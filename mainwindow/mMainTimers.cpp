#include "mainwindow/mMainTimers.h"

#include <QMessageBox>

namespace maintimers {

namespace {
std::function<QDate()>& clock()
{
    static std::function<QDate()> c;
    return c;
}
} // namespace

QDate Today() { return clock() ? clock()() : QDate::currentDate(); }

void SetTodayForTest(std::function<QDate()> c) { clock() = std::move(c); }

QString DateText(const QDate& date, const QLocale& locale) { return locale.toString(date, QLocale::ShortFormat); }

std::optional<QDate> ParseDate(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QString formats[] = {locale.dateFormat(QLocale::ShortFormat), locale.dateFormat(QLocale::LongFormat),
                               QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy/M/d"), QStringLiteral("M/d/yyyy")};
    for (const QString& format : formats) {
        QDate d = locale.toDate(t, format);
        if (!d.isValid())
            d = QDate::fromString(t, format);
        if (!d.isValid())
            continue;
        // "yy" reads as 19yy; the dates stored here are of this century.
        if (!format.contains(QStringLiteral("yyyy")) && d.year() < 2000)
            d = d.addYears(100);
        return d;
    }
    return std::nullopt;
}

bool UpdateStartDue(const QDate& lastCheck, const QDate& today) { return lastCheck.daysTo(today) > 0; }

bool SaveTickCounter::Tick()
{
    ++m_count;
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

int AskDefaultBrowser(QWidget* owner)
{
    if (question())
        return question()();
    return QMessageBox::question(owner, QStringLiteral("默认浏览器"),
                                 QStringLiteral("澜钧浏览器目前不是默认浏览器，是否设置为默认浏览器？\r\n选择 否 则不再提示。"),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
}

void SetDefaultBrowserQuestion(std::function<int()> answer) { question() = std::move(answer); }

} // namespace maintimers
