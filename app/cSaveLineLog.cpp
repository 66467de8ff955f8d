/*
 * Turns the outcome of each save into at most one log line, from a count of consecutive failures
 * kept per label.
 */
#include "app/cSaveLineLog.h"

cSaveLineLog::cSaveLineLog(QString repeated, QString writtenAgain)
    : m_repeated(std::move(repeated))
    , m_writtenAgain(std::move(writtenAgain))
{
}

QString cSaveLineLog::Line(const QString& label, const SaveResult& result)
{
    int& failed = m_failedTurns[label];
    const int before = failed;
    // Fail, fail, ok gives `before` 0, 1, 2: a line, none, then %1 = 2.
    failed = result.ok ? 0 : failed + 1;
    if (!result.ok && before == 0)
        return label + QLatin1Char('\t') + QString(result.reason).replace(QLatin1Char('\n'), QStringLiteral("; "))
            + QStringLiteral("; ") + m_repeated;
    if (result.ok && before > 0)
        return label + QLatin1Char('\t') + m_writtenAgain.arg(before);
    return QString();
}
