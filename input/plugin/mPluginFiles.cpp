/*
 * Reads plug-in descriptions and reads or rewrites the numbered plug-in list, all through
 * cINIFile. A description counts only if its flag matches, while the list reader tolerates gaps
 * and reports them. The writer numbers entries afresh from 1, so gaps do not survive a rewrite.
 */
#include "input/plugin/mPluginFiles.h"

#include "app/cINIFile.h"
#include "app/mSettingValues.h"

#include <algorithm>

namespace {
const QString kPluginSection = QStringLiteral("Plugin");
} // namespace

std::optional<PluginDescription> ReadPluginDescription(const QString& path)
{
    cINIFile ini;
    ini.IniFile = path;
    // The flag is checked first, so other INI files are turned away; absent keys of a flagged file
    // merely leave empty strings.
    if (ini.ReadKey(QStringLiteral("General"), QStringLiteral("Flag"), QString()).trimmed() != QStringLiteral("TW_Plugin"))
        return std::nullopt;
    const QString section = QStringLiteral("plugin");
    PluginDescription d;
    d.dllFile = ini.ReadKey(section, QStringLiteral("FileName"), QString());
    d.name = ini.ReadKey(section, QStringLiteral("name"), QString());
    d.version = ini.ReadKey(section, QStringLiteral("version"), QString());
    d.classId = ini.ReadKey(section, QStringLiteral("classid"), QString());
    d.icon = ini.ReadKey(section, QStringLiteral("Icon"), QString());
    d.description = ini.ReadKey(section, QStringLiteral("Description"), QString());
    return d;
}

PluginListSection ReadPluginListSection(const QString& iniPath)
{
    cINIFile ini;
    ini.IniFile = iniPath;
    PluginListSection out;
    out.count = ini.ReadInt(kPluginSection, QStringLiteral("Count"), 0);
    // A missing FileName_i is a gap: the entries after it are still read.
    // Beyond the keys the section can hold nothing is asked for.
    const int count = std::min(out.count, 100000);
    // With Count 3 and no FileName_2, entries holds the first and third paths and missing holds 2.
    for (int i = 1; i <= count; ++i) {
        PluginListEntry entry;
        entry.storedPath = ini.ReadKey(kPluginSection, QStringLiteral("FileName_%1").arg(i), QString());
        if (entry.storedPath.isEmpty()) {
            out.missing.append(i);
            continue;
        }
        entry.enabled = ini.ReadInt(kPluginSection, QStringLiteral("Enabled_%1").arg(i), 1) != 0;
        out.entries.append(entry);
    }
    return out;
}

SaveResult WritePluginListSection(const QString& iniPath, const QList<PluginListEntry>& entries)
{
    IniKeyValues keys{{QStringLiteral("Count"), NumberWithBlank(int32_t(entries.size()))}};
    // The keys count from 1 and the list from 0: entries.at(0) becomes FileName_1 and Enabled_1.
    for (qsizetype i = 1; i <= entries.size(); ++i) {
        const PluginListEntry& entry = entries.at(i - 1);
        keys.append({QStringLiteral("FileName_%1").arg(i), entry.storedPath});
        keys.append({QStringLiteral("Enabled_%1").arg(i), entry.enabled ? QStringLiteral("1") : QStringLiteral("0")});
    }
    cINIFile ini;
    ini.IniFile = iniPath;
    return ini.WriteSection(kPluginSection, keys);
}
