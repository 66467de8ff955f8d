// What a save that is made again and again (at every turn of a timer, at
// every settings save) leaves in the error log: one line when it first
// fails and one when it is written again, not one at every turn.
#pragma once
#include "platform/SaveResult.h"

#include <QHash>
#include <QString>

class cSaveLineLog {
public:
    // `repeated` ends the line of a first failure (what happens from then
    // on); `writtenAgain` is the line once it is written again, with %1 the
    // number of turns that did not write.
    cSaveLineLog(QString repeated, QString writtenAgain);

    // The line this turn's result of the save `label` leaves; empty: none.
    QString Line(const QString& label, const SaveResult& result);

private:
    QString m_repeated;
    QString m_writtenAgain;
    QHash<QString, int> m_failedTurns; // turns in a row that did not write
};
