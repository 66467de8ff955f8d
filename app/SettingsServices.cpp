/*
 * Keeps one table of callbacks; a reset empties it in place, so references stay valid.
 */
#include "app/SettingsServices.h"

namespace {
SettingsServices& servicesHolder()
{
    static SettingsServices services;
    return services;
}
} // namespace

SettingsServices& settingsServices() { return servicesHolder(); }

void resetSettingsServices() { servicesHolder() = SettingsServices{}; }
