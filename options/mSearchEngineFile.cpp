#include "options/mSearchEngineFile.h"

#include "app/cINIFile.h"
#include "options/OptionPage.h"
#include "platform/AppError.h"

#include <QFileInfo>
#include <array>

namespace options {

namespace {
const QString kKeyword = QStringLiteral("{keyword}");

void write(cINIFile& ini, const QString& section, const QString& key, const QString& value)
{
    if (!ini.WriteKey(section, key, value))
        throw AppError(AppError::PermissionDenied, ini.IniFile);
}

QStringList sectionNames(cINIFile& ini)
{
    QStringList names;
    if (QFileInfo::exists(ini.IniFile))
        ini.GetSectionNames(names);
    return names;
}
} // namespace

QString SearchEngineFilePath() { return appGlobals().gAppPath + QStringLiteral("search/searchs.ini"); }

EngineAddress CheckEngineAddress(const QString& url)
{
    if (url.isEmpty())
        return EngineAddress::Ok;
    if (url.size() > kLongestIniValue)
        return EngineAddress::TooLong;
    return url.indexOf(kKeyword) >= 1 ? EngineAddress::Ok : EngineAddress::NoKeyword;
}

QString EngineAddressMessage(EngineAddress check)
{
    switch (check) {
    case EngineAddress::NoKeyword:
        return QStringLiteral("地址不正确，请将搜索关键字替换成 {keyword}");
    case EngineAddress::TooLong:
        return QStringLiteral("地址太长，最多 %1 个字符").arg(kLongestIniValue);
    case EngineAddress::Ok:
        break;
    }
    return QString();
}

bool AddEngineSection(const QString& path, const QString& title, const QString& url, QString* problem)
{
    cINIFile ini;
    ini.IniFile = path;
    for (const QString& name : sectionNames(ini))
        if (name.compare(title, Qt::CaseInsensitive) == 0) {
            if (problem)
                *problem = title.isEmpty() ? QStringLiteral("已有一条分隔线，不能再添加")
                                           : QStringLiteral("已有名为 %1 的搜索引擎，请换一个标题").arg(title);
            return false;
        }
    write(ini, title, QStringLiteral("name"), title);
    write(ini, title, QStringLiteral("title"), title);
    write(ini, title, QStringLiteral("url"), url);
    return true;
}

bool DeleteEngineSection(const QString& path, const SearchEngineEntry& engine)
{
    cINIFile ini;
    ini.IniFile = path;
    const QStringList names = sectionNames(ini);
    QString section;
    bool found = false;
    for (const QString& name : names)
        if (ini.ReadKey(name, QStringLiteral("Name"), QString()) == engine.Name &&
            ini.ReadKey(name, QStringLiteral("Title"), QString()) == engine.Title) {
            section = name;
            found = true;
            break;
        }
    if (!found)
        for (const QString& name : names)
            if (name.compare(engine.Name, Qt::CaseInsensitive) == 0) {
                section = name;
                found = true;
                break;
            }
    if (!found)
        return false;
    if (!ini.DeleteSection(section))
        throw AppError(AppError::PermissionDenied, ini.IniFile);
    return true;
}

void SaveEngineSections(const QString& path, QList<SearchEngineEntry>& engines, int32_t& count)
{
    cINIFile ini;
    ini.IniFile = path;
    QStringList names;
    if (!ini.GetSectionNames(names))
        names.clear();
    const int n = int(std::min<qsizetype>(names.size(), std::min<qsizetype>(count, engines.size() - 1)));
    const QString missing = QStringLiteral("\x01");
    for (int i = 1; i <= n; ++i) {
        const SearchEngineEntry& e = engines.at(i);
        const QString& section = names.at(i - 1);
        const std::array<std::pair<const char*, QString>, 6> keys{{
            {"Name", e.Name},
            {"Title", e.Title},
            {"Url", e.Url},
            {"type", QString::number(e.Type)},
            {"PostInfo", e.PostInfo},
            {"Description", e.Description},
        }};
        for (const auto& [key, value] : keys) {
            const QString name = QString::fromLatin1(key);
            const QString stored = ini.ReadKey(section, name, missing);
            const bool absent = stored == missing;
            // A missing key reads as empty (type: 0); nothing to add then.
            if (absent && (value.isEmpty() || (name == QLatin1String("type") && e.Type == 0)))
                continue;
            if (absent || stored != value)
                write(ini, section, name, value);
        }
    }
    engines.resize(n + 1);
    count = n;
}

} // namespace options
