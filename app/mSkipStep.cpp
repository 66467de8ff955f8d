/*
 * Turns an exception into a log line: SkipOnFailure catches it, and CurrentFailure rethrows it to
 * sort it by type.
 */
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "platform/AppError.h"

CaughtFailure CurrentFailure() noexcept
{
    try {
        // Rethrows the exception being handled; with none, a bare throw ends the process through
        // std::terminate.
        throw;
    } catch (const AppError& e) {
        return {e.Number, e.Description, true};
    } catch (const std::exception& e) {
        return {AppError::AutomationError, QString::fromLocal8Bit(e.what()), false};
    } catch (...) {
        return {AppError::AutomationError, QStringLiteral("unknown failure"), false};
    }
}

bool SkipOnFailure(const QString& name, const std::function<void()>& body) noexcept
{
    try {
        body();
        return true;
    } catch (...) {
        const CaughtFailure f = CurrentFailure();
        QString record = name + QLatin1Char('\t') + f.description;
        // Other failures all carry AutomationError, so their number would add nothing.
        if (f.appError)
            record += QLatin1Char('\t') + QString::number(f.number);
        appGlobals().gErrorLog.AddLog(record, true);
    }
    return false;
}
