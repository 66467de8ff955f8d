#include "input/plugin/mPluginFiles.h"

#include "app/cINIFile.h"
#include "app/mSettingValues.h"

namespace {
const QString kPluginSection = QStringLiteral("Plugin");
} // namespace

std::optional<PluginDescription> ReadPluginDescription(const QString& path)
{
    cINIFile ini;
    ini.IniFile = path;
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
    // A count larger than the entries written stops at the first missing one.
    for (int i = 1; i <= out.count; ++i) {
        PluginListEntry entry;
        entry.storedPath = ini.ReadKey(kPluginSection, QStringLiteral("FileName_%1").arg(i), QString());
        if (entry.storedPath.isEmpty())
            break;
        entry.enabled = ini.ReadInt(kPluginSection, QStringLiteral("Enabled_%1").arg(i), 1) != 0;
        out.entries.append(entry);
    }
    return out;
}

void WritePluginListSection(const QString& iniPath, const QList<PluginListEntry>& entries)
{
    cINIFile ini;
    ini.IniFile = iniPath;
    ini.DeleteSection(kPluginSection);
    ini.WriteKey(kPluginSection, QStringLiteral("Count"), NumberWithBlank(int32_t(entries.size())));
    for (qsizetype i = 1; i <= entries.size(); ++i) {
        const PluginListEntry& entry = entries.at(i - 1);
        ini.WriteKey(kPluginSection, QStringLiteral("FileName_%1").arg(i), entry.storedPath);
        ini.WriteKey(kPluginSection, QStringLiteral("Enabled_%1").arg(i),
                     entry.enabled ? QStringLiteral("1") : QStringLiteral("0"));
    }
}
