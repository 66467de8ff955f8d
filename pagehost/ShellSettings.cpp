#include "pagehost/ShellSettings.h"

#include <memory>

namespace {
std::unique_ptr<ShellSettings>& holder()
{
    static std::unique_ptr<ShellSettings> s = std::make_unique<ShellSettings>();
    return s;
}
} // namespace

ShellSettings& shellSettings() { return *holder(); }
void resetShellSettings() { holder() = std::make_unique<ShellSettings>(); }
