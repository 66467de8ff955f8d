#include "app/SettingsServices.h"

namespace {
SettingsServices& holder()
{
    static SettingsServices services;
    return services;
}
} // namespace

SettingsServices& settingsServices() { return holder(); }

void resetSettingsServices() { holder() = SettingsServices{}; }
