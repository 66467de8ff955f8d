// What the page host reads of the neighbouring subsystems beyond their
// globals: the program title.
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
