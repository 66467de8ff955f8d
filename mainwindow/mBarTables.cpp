/*
 * Builds the search bar's button list, works out band and placeholder widths, and carries a
 * toolbar's button order between its saved form and the live toolbar. MakeButtonPositions turns
 * saved values into sorted records, ArrangeButtons applies them and ButtonSaveForms turns them
 * back, relying on o_Pos still holding the table index.
 */
#include "mainwindow/mBarTables.h"
#include "mainwindow/mPanelLayout.h"

#include "platform/cmnctrl_toolbar.h"

#include <cmath>
#include <memory>

QVector<BarButton> SearchToolbarButtons(int isMulSeaVi, int isLightVi, int isFindVi)
{
    QVector<BarButton> out{{101, u"", 30, BarStyle::Separator}, {1, u"", 0, BarStyle::TextSplit}};
    if (isMulSeaVi == 1) out.append({2, u"", 1, BarStyle::TextSplit});
    if (isLightVi == 1) out.append({3, u"高亮关键字", 2, BarStyle::AutoSize});
    if (isFindVi == 1) out.append({4, u"页面中查找(F3)", 3, BarStyle::AutoSize});
    return out;
}

BandWidths DefaultBandWidths(int screenWidth, int smallRight)
{
    BandWidths w;
    w.menuBar = screenWidth - smallRight - 20;
    w.small = screenWidth;
    // Dividing by 5.0 keeps the fraction for the rounding: a width of 1366 gives 819.6 and 546.4,
    // so 820 and 546, which add up to 1366 again.
    w.address = RoundHalfEven(screenWidth * 3 / 5.0);
    w.search = RoundHalfEven(screenWidth * 2 / 5.0);
    return w;
}

int PlaceholderWidth(int cx, int idealWidth, int placeholderWidth, int least)
{
    return qMax(least, cx - idealWidth + placeholderWidth);
}

int FirstHiddenButton(const QVector<int>& rightEdges, int bandWidth)
{
    // Edges 40, 80, 120 and a width of 100 give 2. If the last button fits, the result is the
    // button count, which is no valid index.
    for (int i = int(rightEdges.size()) - 1; i >= 0; --i)
        if (rightEdges[i] <= bandWidth) return i + 1;
    return 0;
}

cButtonPosList MakeButtonPositions(const QList<BarButton>& buttons, const QList<int32_t>& saved)
{
    cButtonPosList list;
    for (int k = 0; k < buttons.size(); ++k) {
        auto rec = std::make_shared<cButtonPosInfo>();
        rec->o_Pos = k;
        // A value the saved list lacks counts as the last place.
        const int32_t value = k < saved.size() ? saved[k] : int32_t(buttons.size() - 1);
        rec->IniMe(buttons[k].Description(), buttons[k].id, value);
        list.push_back(rec);
    }
    cButtonPosInfo::SortByPos(list);
    return list;
}

void ArrangeButtons(CmnToolbar& toolbar, const cButtonPosList& sorted)
{
    for (int p = 0; p < int(sorted.size()); ++p) {
        const cButtonPosInfo& rec = *sorted[size_t(p)];
        // Looked up anew in each round, since an earlier move may have shifted this button.
        const int index = toolbar.FindButton(rec.id, true);
        toolbar.MoveButton(index, p);
        toolbar.ShowButton(rec.id, rec.vis);
    }
}

QStringList ButtonSaveForms(const cButtonPosList& list)
{
    // Sorting a copy leaves the caller's display order alone; the records themselves are shared.
    cButtonPosList byHome = list;
    std::stable_sort(byHome.begin(), byHome.end(),
                     [](const auto& a, const auto& b) { return a->o_Pos < b->o_Pos; });
    QStringList out;
    for (const auto& rec : byHome) out.append(rec->GetSavePos());
    return out;
}
