/*
 * Keeps the closed pages in one list ordered oldest to newest, with positions counted from 1, and
 * derives both the submenu and the undo cursor from it. Add updates the list, then the menu, then
 * the cursor, and only then signals the change. Clear and SetAllPage leave the menu as it was, so
 * it follows the list again at the next Add. A menu id maps back to a list position, which holds
 * only while the list is unchanged since the menu was built.
 */
#include "favorites/cClosedPages.h"

#include "app/mStringUtil.h"
#include "platform/AppError.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"
#include "uikit/cPopMenu.h"

#include <memory>

void cClosedPages::Add(const QString& nTitle, const QString& nUrl, bool canEvent)
{
    Q_UNUSED(canEvent);
    // The address is kept as the page had it: a path or a query may hold
    // capitals that the server tells apart. Only the sameness of two
    // addresses ignores case.
    const ClosedPageEntry entry{nTitle.trimmed(), nUrl.trimmed()};
    if (entry.Url.isEmpty() || entry.Url.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0)
        return;
    qsizetype same = -1;
    for (qsizetype i = m_entries.size() - 1; i >= 0 && same < 0; --i)
        if (m_entries.at(i).Title == entry.Title && m_entries.at(i).Url.compare(entry.Url, Qt::CaseInsensitive) == 0)
            same = i;
    // Removing a duplicate already frees a place, so the oldest entry is dropped only when nothing
    // matched.
    if (same >= 0)
        m_entries.removeAt(same);
    else if (m_entries.size() >= kMaxEntries)
        m_entries.removeFirst();
    m_entries.append(entry);
    RebuildMenu();
    // Set before the signal, because directly connected slots run inside the emit and may read the
    // cursor.
    m_cursor = count();
    emit eChange();
}

QString cClosedPages::GetUrl(int index) const
{
    return index >= 1 && index <= count() ? m_entries.at(index - 1).Url : QString();
}

QString cClosedPages::GetTitle(int index) const
{
    return index >= 1 && index <= count() ? m_entries.at(index - 1).Title : QString();
}

QString cClosedPages::GetLastUrl()
{
    // With three entries the calls return positions 3, 2, 1, then the cursor is 0 and wraps to 3.
    // On an empty list it stays below 1 and GetUrl gives the empty string.
    if (m_cursor < 1)
        m_cursor = count();
    const QString url = GetUrl(m_cursor);
    --m_cursor;
    return url;
}

void cClosedPages::item(int index, QString& title, QString& url) const
{
    if (index < 1 || index > count())
        throw AppError(AppError::SubscriptOutOfRange, QStringLiteral("下标越界"));
    title = m_entries.at(index - 1).Title;
    url = m_entries.at(index - 1).Url;
}

void cClosedPages::GetClosePages(QStringList& urls, QStringList& titles, int& n) const
{
    n = count();
    // The blank at position 0 keeps the lists 1-based, the form SetAllPage reads.
    urls = QStringList{QString()};
    titles = QStringList{QString()};
    for (const ClosedPageEntry& e : m_entries) {
        urls.append(e.Url);
        titles.append(e.Title);
    }
}

void cClosedPages::Clear()
{
    m_entries.clear();
    m_cursor = 0;
    emit eChange();
}

void cClosedPages::SetAllPage(const QStringList& nTitle, const QStringList& nUrl, int nCount)
{
    m_entries.clear();
    // value() gives an empty string past the end, so lists shorter than nCount yield blank
    // entries.
    for (int i = 1; i <= nCount; ++i)
        m_entries.append(ClosedPageEntry{nTitle.value(i), nUrl.value(i)});
    m_cursor = count();
}

QList<ClosedMenuItem> cClosedPages::MenuItems(const QList<ClosedPageEntry>& entries)
{
    QList<ClosedMenuItem> items;
    const int n = int(entries.size());
    const int m = std::min(n, kMenuEntries);
    // With 25 entries j runs from 25 down to 6, giving ids 325 to 306.
    for (int j = n; j > n - m; --j)
        items.append({kFirstId + j, LeftBytesGbk(entries.at(j - 1).Title, 0, 30, QStringLiteral("..."))});
    items.append({0, QString()});
    items.append({kMoreId, QStringLiteral("更多")});
    return items;
}

void cClosedPages::RebuildMenu()
{
    UikitGlobals& u = uikitGlobals();
    cPopMenu* menu = u.gRecentClosedMenu.get();
    if (!menu)
        return; // no main menu in this run yet
    cODMenus* od = u.gODMenus.get();
    // Uses the same "rcl" key that the entries are registered under below, so a rebuild starts
    // without the previous ones.
    if (od)
        od->RemoveMulODMenu(QStringLiteral("rcl"), false);
    menu->ClearItems();
    const QList<ClosedMenuItem> items = MenuItems(m_entries);
    const HMENU h = menu->hwnd();
    for (int pos = 0; pos < items.size(); ++pos) {
        const ClosedMenuItem& it = items.at(pos);
        const bool entry = it.id != 0 && it.id != kMoreId;
        menu->Add(it.text, it.id == 0 ? MF_SEPARATOR : MF_STRING, quintptr(it.id));
        if (od)
            od->RstMenu(h, pos, QString(), entry ? 6 : -1, -1, -1, 1, entry ? QStringLiteral("rcl") : QString(),
                        QStringLiteral("def"), QString());
    }
}

namespace {
std::unique_ptr<cClosedPages>& holder()
{
    static std::unique_ptr<cClosedPages> list;
    return list;
}
} // namespace

cClosedPages& gClosedPages()
{
    // After a reset this makes a new, empty list; references obtained before the reset are
    // dangling.
    if (!holder())
        holder() = std::make_unique<cClosedPages>();
    return *holder();
}

void resetClosedPages() { holder().reset(); }
