/*
 * Converts a button's place and visibility to and from one signed number, and sorts lists of
 * records so that the sorted field ends up equal to the record's index.
 */
#include "uikit/cButtonPosInfo.h"

#include <algorithm>

namespace {
// A stable sort (records with equal keys keep their order), then the keys
// become the indices.
template <class Key>
void sortAndRenumber(cButtonPosList& list, Key key)
{
    std::stable_sort(list.begin(), list.end(),
                     [&](const auto& a, const auto& b) { return key(*a) < key(*b); });
    // The key functions return a reference to the field, so this writes into the record: positions
    // 2, 5, 5 become 0, 1, 2.
    for (size_t i = 0; i < list.size(); ++i) key(*list[i]) = qint32(i);
}
}  // namespace

void cButtonPosInfo::IniMe(const QString& vDesc, qint32 vId, qint32 vPos)
{
    Description = vDesc;
    id = vId;
    vis = vPos >= 0;
    // Stored 3 is shown at 3, -1 hidden at 0, -4 hidden at 3. Negating in 64 bits keeps the
    // smallest qint32 from overflowing.
    Pos = vPos >= 0 ? vPos : qint32(-qint64(vPos) - 1);
}

QString cButtonPosInfo::GetSavePos() const
{
    return vis ? QString::number(Pos) : QString::number(-(qint64(Pos) + 1));
}

void cButtonPosInfo::SortByPos(cButtonPosList& vObj)
{
    sortAndRenumber(vObj, [](cButtonPosInfo& r) -> qint32& { return r.Pos; });
}

void cButtonPosInfo::SortByOOPos(cButtonPosList& vObj)
{
    sortAndRenumber(vObj, [](cButtonPosInfo& r) -> qint32& { return r.o_Pos; });
}

void cButtonPosInfo::SetToDefault(cButtonPosList& vObj)
{
    SortByOOPos(vObj);
    for (auto& r : vObj) {
        r->vis = true;
        r->Pos = r->o_Pos;
    }
}
