// Steps of a sequence or of an event whose failing steps are skipped.
#pragma once
#include <QString>
#include <functional>

// Runs `body`. A failure inside it (an AppError, any other exception) ends
// this step only: it leaves one line in Error.Log, the step's name, a TAB
// and the failure's description (then a TAB and the number of an AppError),
// and the caller goes on with its next step. True when the step ran through.
bool SkipOnFailure(const QString& name, const std::function<void()>& body) noexcept;
