/*
 * Decides what the search box, its toolbar and the search addresses of the go menu do, and keeps
 * the search-address list in the settings file. Engines and addresses are both numbered from 1,
 * and both get their final address from FillSearchTemplate. The list passes from the file through
 * ReadSearchUrlList into the main globals and back through WriteSearchUrlList. LoadSearchUrlList
 * must have succeeded before SaveSearchUrlList will write, which the flag gSearchUrlsLoaded
 * records.
 */
#include "mainwindow/mSearchBox.h"
#include "platform/numbertext.h"

#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "app/mSettingValues.h"
#include "platform/profile.h"
#include "mainwindow/mAddressBox.h"

#include <Qt>

namespace {

const QString kUrlSection = QStringLiteral("Search Url");

} // namespace

int SearchIndexOrFirst(int current, int count)
{
    if (count < 1)
        return 0;
    return (current < 1 || current > count) ? 1 : current;
}

QString EngineSearchAddress(const QList<SearchEngineEntry>& engines, int count, int nIndex, const QString& keyword)
{
    // Slot 0 of the table is unused, so an index equal to the table's size lies past its end even
    // when count allows it.
    if (nIndex < 1 || nIndex > count || nIndex >= engines.size())
        return QString();
    const SearchEngineEntry& e = engines.at(nIndex);
    if (e.Url.isEmpty())
        return QString();
    return FillSearchTemplate(e.Url, keyword);
}

QList<int> GroupEngineIndices(const QStringList& searchers, const QList<SearchEngineEntry>& engines, int count)
{
    QList<int> out;
    // The highest index that both the count and the table allow; an empty table gives -1 and the
    // inner loop never runs.
    const int last = qMin(count, int(engines.size()) - 1);
    for (const QString& name : searchers) {
        for (int i = 1; i <= last; ++i)
            if (engines.at(i).Name == name) {
                out.append(i);
                break;
            }
    }
    return out;
}

SearchKeyAction SearchBoxKeyAction(int key, int shift)
{
    // Tested before the modifiers, so Ctrl+Alt+Enter searches instead of opening the engine menu.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return SearchKeyAction::Search;
    // Ctrl (2) and Alt (4) make 6. With Shift held too the masked value is 7 and does not match;
    // bits above these three are ignored.
    if ((shift & 7) == 6)
        return SearchKeyAction::PopEngineMenu;
    return SearchKeyAction::None;
}

QString SearchButtonToolTip(int id, const QString& text)
{
    switch (id) {
    case 1: return QStringLiteral("搜索");
    case 2: return QStringLiteral("多引擎搜索");
    case 3: return QStringLiteral("高亮关键字(单击一次高亮，\r\n再单击取消高亮)");
    case 4: return QStringLiteral("页面中查找(F3)");
    default: return text;
    }
}

// ---- Search-address list --------------------------------------------------------

SearchUrlList ReadSearchUrlList(cINIFile& ini)
{
    SearchUrlList list;
    list.FirstLoad = numbertext::LeadingIntOrZero(ini.ReadKey(kUrlSection, QStringLiteral("FirstLoad"), QStringLiteral("1")));
    // A missing FirstLoad reads as 1 too. Setting it to 0 in memory means that the next save
    // stores 0, and later loads then read the entries.
    if (list.FirstLoad == 1) {
        // Never stored: what the file holds is not the user's list.
        list.FirstLoad = 0;
        return list;
    }
    const int n = numbertext::LeadingIntOrZero(ini.ReadKey(kUrlSection, QStringLiteral("Count"), QStringLiteral("0")));
    // Count alone decides how many entries are read: a zero or negative count gives none, and
    // numbered keys beyond it are ignored. A missing title or URL within the count becomes "0", so
    // the entries after it keep their numbers.
    for (int i = 1; i <= n; ++i)
        list.Entries.append(SearchUrlEntry{
            ini.ReadKey(kUrlSection, QStringLiteral("Title") + QString::number(i), QStringLiteral("0")),
            ini.ReadKey(kUrlSection, QStringLiteral("URL") + QString::number(i), QStringLiteral("0"))});
    return list;
}

SaveResult WriteSearchUrlList(cINIFile& ini, const SearchUrlList& list)
{
    IniKeyValues keys{{QStringLiteral("FirstLoad"), NumberWithBlank(list.FirstLoad)},
                      {QStringLiteral("Count"), NumberWithBlank(list.Count())}};
    for (int i = 1; i <= list.Count(); ++i) {
        keys.append({QStringLiteral("Title") + QString::number(i), list.Entries.at(i).Title});
        keys.append({QStringLiteral("URL") + QString::number(i), list.Entries.at(i).Url});
    }
    return ini.WriteSection(kUrlSection, keys);
}

QString SearchUrlCaption(int n, const QString& title)
{
    // The ampersand makes the digit the item's access key, and n % 10 turns the tenth into 0.
    // Later entries get blanks instead, as the ten digits are used up.
    if (n >= 1 && n <= 10)
        return QStringLiteral("&") + QString::number(n % 10) + QStringLiteral(" ") + title;
    return QStringLiteral("  ") + title;
}

QString SearchUrlAddress(const SearchUrlList& list, int index, const QString& boxText)
{
    if (index < 1 || index > list.Count())
        return QString();
    return FillSearchTemplate(list.Entries.at(index).Url, boxText);
}

void LoadSearchUrlList()
{
    MainGlobals& g = mainGlobals();
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    // Cleared before the file is looked at, so that a load that stops early also blocks the next
    // save.
    g.gSearchUrlsLoaded = false;
    g.gSearchUrls = SearchUrlList{};
    // An unreadable file would read as a list never stored.
    if (!profile::FileReadable(ini.IniFile)) {
        LogSettingsFailure(QStringLiteral("LoadSearchUrlList: %1 cannot be read").arg(ini.IniFile));
        return;
    }
    g.gSearchUrls = ReadSearchUrlList(ini);
    g.gSearchUrlsLoaded = true;
}

SaveResult SaveSearchUrlList()
{
    // After a failed load the list in memory is empty, and writing it would replace the user's
    // stored addresses with nothing.
    if (!mainGlobals().gSearchUrlsLoaded)
        return KeepStoredList(QStringLiteral("SaveSearchUrlList"));
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    return WriteSearchUrlList(ini, mainGlobals().gSearchUrls);
}
