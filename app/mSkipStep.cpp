#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "platform/AppError.h"

bool SkipOnFailure(const QString& name, const std::function<void()>& body) noexcept
{
    QString record;
    try {
        body();
        return true;
    } catch (const AppError& e) {
        record = name + QLatin1Char('\t') + e.Description + QLatin1Char('\t') + QString::number(e.Number);
    } catch (const std::exception& e) {
        record = name + QLatin1Char('\t') + QString::fromLocal8Bit(e.what());
    } catch (...) {
        record = name + QStringLiteral("\tunknown failure");
    }
    appGlobals().gErrorLog.AddLog(record, true);
    return false;
}
