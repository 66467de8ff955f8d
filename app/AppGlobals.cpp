#include "app/AppGlobals.h"
#include <memory>

namespace {
std::unique_ptr<AppGlobals>& holder()
{
    static std::unique_ptr<AppGlobals> g = std::make_unique<AppGlobals>();
    return g;
}
} // namespace

AppGlobals& appGlobals() { return *holder(); }

QString ProgramFilePath(const QString& name) { return appGlobals().gAppPath + name; }

QString TarnwickIniPath() { return ProgramFilePath(QStringLiteral("tarnwick.ini")); }

QString ConfigDatPath() { return ProgramFilePath(QStringLiteral("Config.dat")); }

void resetAppGlobals() { holder() = std::make_unique<AppGlobals>(); }
