/*
 * Turns the sections of an INI file into lists that are numbered from 1. Both readers open a
 * cINIFile on the given path, take the section names and fill one entry from each section's keys.
 * They hand back new lists and touch no shared state, so a caller can drop a failed read without
 * losing its old list.
 */
#include "app/mSearchLists.h"

#include "app/cINIFile.h"
#include "app/mStringUtil.h"
#include "platform/AppError.h"

QList<SearchEngineEntry> ReadSearchEngineList(const QString& path)
{
    cINIFile ini;
    ini.IniFile = path;
    QStringList names;
    if (!ini.GetSectionNames(names))
        throw AppError(AppError::FileNotFound, QStringLiteral("no engine section"));
    // The extra entry stays default-made at index 0, so callers take size() - 1 as the count: 3
    // sections give 4 entries.
    QList<SearchEngineEntry> engines(names.size() + 1);
    for (qsizetype i = 1; i <= names.size(); ++i) {
        const QString& section = names.at(i - 1);
        SearchEngineEntry& e = engines[i];
        e.Name = ini.ReadKey(section, QStringLiteral("Name"), QString());
        e.Title = ini.ReadKey(section, QStringLiteral("Title"), QString());
        e.Url = ini.ReadKey(section, QStringLiteral("Url"), QString());
        e.Type = ini.ReadInt(section, QStringLiteral("type"), 0);
        e.PostInfo = ini.ReadKey(section, QStringLiteral("PostInfo"), QString());
        e.Description = ini.ReadKey(section, QStringLiteral("Description"), QString());
    }
    return engines;
}

QList<MulSearchGroup> ReadMulSearchList(const QString& path)
{
    cINIFile ini;
    ini.IniFile = path;
    QStringList names;
    // A false from GetSectionNames means no groups here, not an error as in ReadSearchEngineList.
    const qsizetype count = ini.GetSectionNames(names) ? names.size() : 0;
    QList<MulSearchGroup> groups(count + 1);
    for (qsizetype i = 1; i <= count; ++i) {
        const QString& section = names.at(i - 1);
        MulSearchGroup& group = groups[i];
        group.Title = ini.ReadKey(section, QStringLiteral("Title"), QString());
        const QString searchers = TrimBlanks(ini.ReadKey(section, QStringLiteral("searchers"), QString()));
        // Splitting an empty string would give one empty part and a SearcherCount of 1.
        if (!searchers.isEmpty())
            group.Searchers = searchers.split(u';');
        group.SearcherCount = int32_t(group.Searchers.size());
    }
    return groups;
}
