// Steps of a sequence or of an event whose failing steps are skipped.
#pragma once
#include <QString>
#include <functional>

// Runs `body`. A failure inside it (an AppError, any other exception) ends
// this step only: it leaves one line in Error.Log, the step's name, a TAB
// and the failure's description (then a TAB and the number of an AppError),
// and the caller goes on with its next step. True when the step ran through.
bool SkipOnFailure(const QString& name, const std::function<void()>& body) noexcept;

// The failure being handled, for a catch block that logs it in its own
// words: an AppError's number and description, AutomationError and the
// text of any other exception. Call it only inside a catch block.
struct CaughtFailure {
    int number = 0;
    QString description;
    bool appError = false; // the failure was an AppError
};
CaughtFailure CurrentFailure() noexcept;
