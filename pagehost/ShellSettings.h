// What the page host reads of the neighbouring subsystems beyond their
// globals: the program title, and the key state of the input subsystem.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

struct ShellSettings {
    // The program title: caption of the page's message boxes.
    QString gAppTitle = QStringLiteral("澜钧浏览器");
};

ShellSettings& shellSettings();
void resetShellSettings();

namespace shellshim {
// Whether a key or mouse button (virtual-key code) is held now: the mouse
// buttons 1, 2, 4, Shift 16, Ctrl 17, Alt 18; other keys read as not held.
bool IsKeyDown(int vk);
} // namespace shellshim
