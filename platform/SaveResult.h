// What a save did: whether everything it was asked to write was written and,
// when not, why. Every save of the program returns one; a caller that tells
// the user "saved" checks it first and otherwise shows SaveFailureText.
#pragma once
#include "platform/failurereason.h"
#include <QString>

struct SaveResult {
    bool ok = true;
    QString reason;  // what was not written and why; empty when ok

    static SaveResult Ok() { return {}; }
    static SaveResult Failed(QString why) { return {false, std::move(why)}; }

    // Folds a further step's result in: the save is whole only while every
    // step was, and the reasons of all failed steps are kept, one a line.
    SaveResult& operator&=(const SaveResult& step)
    {
        if (!step.ok) {
            ok = false;
            if (!reason.isEmpty() && !step.reason.isEmpty())
                reason += QLatin1Char('\n');
            reason += step.reason;
        }
        return *this;
    }

    explicit operator bool() const { return ok; }
};

// The text the user sees after a save that was not whole: the common
// reasons in Chinese (the log keeps the system's words of r.reason).
inline QString SaveFailureText(const SaveResult& r)
{
    return QStringLiteral("设置没有保存：") + failure::UserReason(r.reason);
}
