// The settings variables of the application shell (and the key state of the
// input subsystem) that the page host reads. The names and types are those of
// the shell's own settings globals; this header gathers them in one place so
// that the page host refers to them through shellSettings() alone.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

struct ShellSettings {
    // The program title: caption of the page's message boxes.
    QString gAppTitle = QStringLiteral("澜钧浏览器");

    // [DownloadControl]: the switches every new page starts with (-1 true).
    int16_t gDlctlImage = -1;
    int16_t gDlctlBgSound = -1;
    int16_t gDlctlVideo = -1;
    int16_t gDlctlScript = -1;
    int16_t gDlctlActiveX = -1;
    int16_t gDlctlJavaApplet = -1;
    int16_t gDlctlDlActiveX = 0;

    // [WebAutoRun]
    int32_t gCmdNoFloat = 0;
    int32_t gCmdNoObject = 0;
    int32_t gCmdNoMouseLimit = 0;

    // [Other]
    int32_t gLockPresentWeb = 0;
    int32_t gPreventPopWindow = 2;
    int32_t gBlockWebDialog = 1;
    int32_t gEnableUrlFilter = 1;
    int32_t gEnablePageRule = 1;

    // [Favorite]
    int32_t gFavUseDefaultPath = 1;
    QString gFavCustomPath;

    // [MouseEvent]
    int32_t gEnableDragLink = 1;

};

ShellSettings& shellSettings();
void resetShellSettings();

namespace shellshim {
// Whether a key or mouse button (virtual-key code) is held now: the mouse
// buttons 1, 2, 4, Shift 16, Ctrl 17, Alt 18; other keys read as not held.
bool IsKeyDown(int vk);
} // namespace shellshim
