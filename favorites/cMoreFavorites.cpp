/*
 * Keeps a scored list of visited links and turns it into a menu or a stored stream. Records stay
 * where they were appended, while a separate order vector holds their 1-based numbers from best to
 * worst, so a change of rank touches only that vector. A visit ages the other live records and
 * moves one number; a deletion renumbers the vector. Menu, save and load all follow that order.
 */
#include "favorites/cMoreFavorites.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/mStringUtil.h"
#include "platform/AppError.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"
#include "uikit/cPopMenu.h"

#include <functional>
#include <utility>

namespace {

const QString kMoreFavGroup = QStringLiteral("mfa");

} // namespace

int cMoreFavorites::Bonus(int32_t score)
{
    // The gain shrinks as the score grows: 29 becomes 33, 49 becomes 52, and both 59 and 60 become
    // 61.
    if (score >= 60)
        return 1;
    if (score >= 50)
        return 2;
    if (score >= 30)
        return 3;
    return 4;
}

void cMoreFavorites::ClickFavorite(const QString& nTitle, const QString& nUrl)
{
    const QString u = nUrl.trimmed();
    int place = -1;
    for (int j = 0; j < mMoreFavOrder.size(); ++j) {
        const MoreFavEntry& e = mMoreFav.at(mMoreFavOrder.at(j) - 1);
        // A dead record is passed over even if its address matches, so a return visit starts a new
        // record at 20.
        if (e.Score >= 0 && e.Url == u) {
            place = j;
            break;
        }
    }
    if (place < 0) {
        mMoreFav.append(MoreFavEntry{20, u, nTitle});
        mMoreFavOrder.append(int(mMoreFav.size()));
        bool moving = true;
        // The newcomer climbs from the end while the others age, and each is aged before it is
        // compared. With 25, 21, 10 the scores fall to 24, 20, 9 and the newcomer lands second,
        // ahead of the equal 20. The loop runs on after the climb stops so that the higher entries
        // age too.
        for (int j = int(mMoreFavOrder.size()) - 2; j >= 0; --j) {
            MoreFavEntry& e = mMoreFav[mMoreFavOrder.at(j) - 1];
            if (e.Score >= 0)
                --e.Score;
            if (!moving)
                continue;
            if (e.Score <= 20)
                std::swap(mMoreFavOrder[j], mMoreFavOrder[j + 1]);
            else
                moving = false;
        }
        return;
    }
    const int visited = mMoreFavOrder.at(place);
    MoreFavEntry& v = mMoreFav[visited - 1];
    v.Score += Bonus(v.Score);
    for (int j = 0; j < mMoreFavOrder.size(); ++j) {
        if (j == place)
            continue;
        MoreFavEntry& e = mMoreFav[mMoreFavOrder.at(j) - 1];
        if (e.Score >= 0)
            --e.Score;
    }
    // Unlike a newcomer, a visited entry stops below an equal score.
    for (int j = place; j > 0; --j) {
        if (mMoreFav.at(mMoreFavOrder.at(j - 1) - 1).Score >= v.Score)
            break;
        std::swap(mMoreFavOrder[j], mMoreFavOrder[j - 1]);
    }
}

bool cMoreFavorites::DelMoreFavorite(int lIndex)
{
    if (lIndex < 1 || lIndex > mMoreFav.size())
        return false;
    mMoreFav.removeAt(lIndex - 1);
    mMoreFavOrder.removeAll(lIndex);
    // The records behind the removed one moved down by one, so their numbers must follow: order 3,
    // 1, 2 without record 1 becomes 2, 1.
    for (int& r : mMoreFavOrder)
        if (r > lIndex)
            --r;
    return true;
}

void cMoreFavorites::Clear()
{
    mMoreFav.clear();
    mMoreFavOrder.clear();
}

QList<MoreFavEntry> cMoreFavorites::LiveBestFirst() const
{
    QList<MoreFavEntry> out;
    for (int r : mMoreFavOrder)
        if (mMoreFav.at(r - 1).Score >= 0)
            out.append(mMoreFav.at(r - 1));
    return out;
}

void cMoreFavorites::SetEntries(const QList<MoreFavEntry>& bestFirst)
{
    mMoreFav = bestFirst;
    mMoreFavOrder.clear();
    for (int i = 1; i <= mMoreFav.size(); ++i)
        mMoreFavOrder.append(i);
}

int cMoreFavorites::RefreshMenu(cPopMenu& menu) const
{
    cODMenus* od = uikitGlobals().gODMenus.get();
    const QString step = QStringLiteral("RefreshMoreFavMenu");
    int shown = 0;
    SkipOnFailure(step, [&] {
        if (od)
            od->RemoveMulODMenu(kMoreFavGroup, false);
        menu.ClearItems();
    });
    for (int r : mMoreFavOrder) {
        const MoreFavEntry& e = mMoreFav.at(r - 1);
        if (e.Score < 0)
            continue;
        SkipOnFailure(step, [&] {
            // The id carries the record number, not the menu place, so it leads straight back to
            // Record().
            menu.Add(LeftBytesGbk(e.Title, 1, 30, QStringLiteral(" ...")), MF_STRING, quintptr(kMoreFavIdBase + r));
            ++shown;
            if (od)
                od->RstMenu(menu.hwnd(), shown - 1, QString(), 6, -1, -1, 1, kMoreFavGroup, QStringLiteral("def"), QString());
        });
    }
    SkipOnFailure(step, [&] {
        // The same item as the main menu's template has: its own id tells
        // it from the separator (id 0) when the menu is drawn.
        if (shown == 0)
            menu.Add(QStringLiteral("(空)"), MF_GRAYED | MF_DISABLED, kMoreFavEmptyId);
        menu.Add(QString(), MF_SEPARATOR, 0);
        menu.Add(QStringLiteral("清空"), MF_STRING, kMoreFavClearId);
        if (od)
            for (int pos = shown; pos < menu.GetItemCount(); ++pos)
                od->RstMenu(menu.hwnd(), pos, QString(), -1, -1, -1, 1, QString(), QStringLiteral("def"), QString());
    });
    return shown;
}

bool cMoreFavorites::Save(const QString& configFile, QString* why) const
{
    return WriteMoreFavStream(configFile, LiveBestFirst(), why);
}

bool cMoreFavorites::Load(const QString& configFile)
{
    bool complete = true;
    const std::optional<QList<MoreFavEntry>> entries = ReadMoreFavStream(configFile, &complete);
    if (!entries)
        return false;
    // A damaged stream still replaces the list with what was read; only an empty result leaves the
    // old list alone.
    SetEntries(*entries);
    return complete;
}
