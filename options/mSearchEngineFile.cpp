/*
 * Adds, deletes and saves search engines in an INI file that holds one section per engine. The
 * three operations first call readable(), so a file that cannot be read stops them before anything
 * is written; they then look up sections through cINIFile and make their changes while a cINIBatch
 * on the same path is open, ending with Commit. SaveEngineSections pairs list and file by
 * position, so the list must keep the file's order. The writers do not check addresses themselves;
 * that is up to the caller.
 */
#include "options/mSearchEngineFile.h"

#include "app/cINIFile.h"
#include "options/OptionPage.h"
#include "platform/plainfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace options {

namespace {
const QString kKeyword = QStringLiteral("{keyword}");

QString notWritten(const QString& path)
{
    return QStringLiteral("无法写入 ") + QDir::toNativeSeparators(path);
}

// Whether the file can be read as it stands (a missing file counts only
// where `mayBeMissing`): a list is never changed after a file that could not
// be read.
SaveResult readable(const QString& path, bool mayBeMissing)
{
    // exists() follows links, so a link to a missing target looks absent; isSymLink() sends it on
    // to the open, where it fails.
    if (mayBeMissing && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return SaveResult::Ok();
    // Anything but a plain file is not read (nor waited on).
    const int fd = plainfile::Open(QFile::encodeName(path), O_RDONLY);
    if (fd < 0) {
        const QString why = errno == ENODEV ? QStringLiteral("不是普通文件") : qt_error_string(errno);
        return SaveResult::Failed(QStringLiteral("无法读取 ") + QDir::toNativeSeparators(path) + QStringLiteral("：") + why);
    }
    ::close(fd);
    return SaveResult::Ok();
}

QStringList sectionNames(cINIFile& ini)
{
    QStringList names;
    if (QFileInfo::exists(ini.IniFile))
        ini.GetSectionNames(names);
    return names;
}
} // namespace

// gAppPath is joined as it is, so it must end with a slash.
QString SearchEngineFilePath() { return appGlobals().gAppPath + QStringLiteral("search/searchs.ini"); }

EngineAddress CheckEngineAddress(const QString& url)
{
    if (url.isEmpty())
        return EngineAddress::Ok;
    if (url.size() > kLongestIniValue)
        return EngineAddress::TooLong;
    // indexOf gives -1 for a missing mark and 0 for a leading one, and both are refused. The match
    // is case-sensitive, so {Keyword} does not count.
    return url.indexOf(kKeyword) >= 1 ? EngineAddress::Ok : EngineAddress::NoKeyword;
}

EngineAddress CheckEditedEngineAddress(const QString& shownFirst, const QString& shownNow)
{
    return shownNow == shownFirst ? EngineAddress::Ok : CheckEngineAddress(shownNow);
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

SaveResult AddEngineSection(const QString& path, const QString& title, const QString& url, bool* refused)
{
    // Cleared first, so that a caller can tell a taken name from a read or write failure.
    if (refused)
        *refused = false;
    SaveResult result = readable(path, true);
    if (!result)
        return result;
    cINIFile ini;
    ini.IniFile = path;
    // An empty title is compared too, so a second separator is refused like any other taken name.
    for (const QString& name : sectionNames(ini))
        if (name.compare(title, Qt::CaseInsensitive) == 0) {
            if (refused)
                *refused = true;
            return SaveResult::Failed(title.isEmpty() ? QStringLiteral("已有一条分隔线，不能再添加")
                                                      : QStringLiteral("已有名为 %1 的搜索引擎，请换一个标题").arg(title));
        }
    // The new section's keys go into the file in one replacement.
    cINIBatch batch(path);
    for (const char* key : {"name", "title", "url"})
        if (!ini.WriteKey(title, QString::fromLatin1(key), qstrcmp(key, "url") == 0 ? url : title))
            return SaveResult::Failed(notWritten(path));
    result &= batch.Commit();
    return result;
}

SaveResult DeleteEngineSection(const QString& path, const SearchEngineEntry& engine, bool* found)
{
    if (found)
        *found = false;
    SaveResult result = readable(path, false);
    if (!result)
        return result;
    cINIFile ini;
    ini.IniFile = path;
    const QStringList names = sectionNames(ini);
    QString section;
    // Kept apart from the section name, because an empty name can be a valid find: a separator is
    // stored under one.
    bool held = false;
    // Goes by the stored keys first, since SaveEngineSections changes Name without renaming the
    // section: section Foo may hold an engine now called Bar.
    for (const QString& name : names)
        if (ini.ReadKey(name, QStringLiteral("Name"), QString()) == engine.Name &&
            ini.ReadKey(name, QStringLiteral("Title"), QString()) == engine.Title) {
            section = name;
            held = true;
            break;
        }
    if (!held)
        for (const QString& name : names)
            if (name.compare(engine.Name, Qt::CaseInsensitive) == 0) {
                section = name;
                held = true;
                break;
            }
    if (found)
        *found = held;
    if (held) {
        // Through a batch, so that a failure gives the system's reason.
        cINIBatch batch(path);
        if (!ini.DeleteSection(section))
            return SaveResult::Failed(notWritten(path));
        result &= batch.Commit();
    }
    return result;
}

SaveResult SaveEngineSections(const QString& path, QList<SearchEngineEntry>& engines, int32_t& count)
{
    SaveResult result = readable(path, false);
    if (!result)
        return result;
    cINIFile ini;
    ini.IniFile = path;
    QStringList names;
    if (!ini.GetSectionNames(names))
        names.clear();
    // Slot 0 of the list is not used here, hence size() - 1 engines. With 5 sections, a count of 4
    // and a list of 4 slots, n is min(5, 4, 3) = 3.
    const int n = int(std::min<qsizetype>(names.size(), std::min<qsizetype>(count, engines.size() - 1)));
    // A marker as the default tells a key that is absent from one that is present but empty.
    const QString missing = QStringLiteral("\x01");
    // Every changed key of every engine goes into the file in one
    // replacement: a save cut short leaves the old file or the new one.
    cINIBatch batch(path);
    for (int i = 1; i <= n; ++i) {
        const SearchEngineEntry& e = engines.at(i);
        // Engine 1 belongs to the first section, names.at(0). The section's own name stays as it
        // is, even when the engine's Name changes.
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
            // A type of 2 with no stored type is written; a stored value equal to the new one is
            // not.
            if ((absent || stored != value) && !ini.WriteKey(section, name, value))
                return SaveResult::Failed(notWritten(path));
        }
    }
    result &= batch.Commit();
    if (!result)
        return result;
    // Reached only after a successful commit, so a failed save leaves list and count untouched.
    // The extra slot is the unused slot 0.
    engines.resize(n + 1);
    count = n;
    return result;
}

} // namespace options
