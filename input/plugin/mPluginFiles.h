// The files of the plug-in list: a plug-in's description (an INI file with
// [General] Flag=TW_Plugin and the keys of [plugin]) and section Plugin of
// tarnwick.ini (Count, then FileName_i and Enabled_i for i = 1..Count).
#pragma once
#include "platform/SaveResult.h"

#include <QList>
#include <QString>
#include <optional>

struct PluginDescription {
    QString dllFile;     // FileName, beside the description
    QString name;
    QString version;
    QString classId;
    QString icon;
    QString description;
    bool operator==(const PluginDescription&) const = default;
};

// The description at path; nothing unless [General] Flag, trimmed, is
// "TW_Plugin".
std::optional<PluginDescription> ReadPluginDescription(const QString& path);

struct PluginListEntry {
    QString storedPath; // the description's path, "%app%" for the program folder
    bool enabled = true;
    bool operator==(const PluginListEntry&) const = default;
};

struct PluginListSection {
    int count = 0;                  // Count as stored
    QList<PluginListEntry> entries; // in order, every FileName_i that is there
    QList<int> missing;             // the i of each FileName_i missing below Count
};

// Section Plugin of the INI file: a missing Enabled_i reads as enabled; a
// missing FileName_i is skipped and the entries after it are read.
PluginListSection ReadPluginListSection(const QString& iniPath);
// Rewrites section Plugin with the entries (Count is their number), in one
// replacement of the file.
[[nodiscard]] SaveResult WritePluginListSection(const QString& iniPath, const QList<PluginListEntry>& entries);
