/*
 * Creates the settings on first access; a reset restores the defaults and invalidates references
 * obtained earlier.
 */
#include "pagehost/ShellSettings.h"

#include <memory>

namespace {
std::unique_ptr<ShellSettings>& settingsHolder()
{
    static std::unique_ptr<ShellSettings> s = std::make_unique<ShellSettings>();
    return s;
}
} // namespace

ShellSettings& shellSettings() { return *settingsHolder(); }
void resetShellSettings() { settingsHolder() = std::make_unique<ShellSettings>(); }
