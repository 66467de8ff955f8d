#include "pagehost/ShellSettings.h"

#include <QGuiApplication>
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

namespace shellshim {

bool IsKeyDown(int vk)
{
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    switch (vk) {
    case 1: return buttons & Qt::LeftButton;
    case 2: return buttons & Qt::RightButton;
    case 4: return buttons & Qt::MiddleButton;
    case 16: return mods & Qt::ShiftModifier;
    case 17: return mods & Qt::ControlModifier;
    case 18: return mods & Qt::AltModifier;
    default: return false;
    }
}

} // namespace shellshim
