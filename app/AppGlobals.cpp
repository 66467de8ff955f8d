/*
 * Keeps the one AppGlobals object, built on first use, and forms paths in its folder.
 */
#include "app/AppGlobals.h"
#include <memory>

namespace {
std::unique_ptr<AppGlobals>& globalsHolder()
{
    static std::unique_ptr<AppGlobals> g = std::make_unique<AppGlobals>();
    return g;
}
} // namespace

AppGlobals& appGlobals() { return *globalsHolder(); }

QString ProgramFilePath(const QString& name) { return appGlobals().gAppPath + name; }

QString TarnwickIniPath() { return ProgramFilePath(QStringLiteral("tarnwick.ini")); }

QString ConfigDatPath() { return ProgramFilePath(QStringLiteral("Config.dat")); }

// Replaces the object itself, so references from earlier appGlobals() calls dangle.
void resetAppGlobals() { globalsHolder() = std::make_unique<AppGlobals>(); }
