// Toolbar button positions: stored values, the stable sorts with
// renumbering, and the default arrangement.
#include "uikit/cButtonPosInfo.h"

#include <gtest/gtest.h>

namespace {
// A list as the toolbar creation makes it: record k has o_Pos k and the
// stored value values[k].
cButtonPosList makeList(const std::vector<int>& values)
{
    cButtonPosList list;
    for (size_t k = 0; k < values.size(); ++k) {
        auto r = std::make_shared<cButtonPosInfo>();
        r->o_Pos = int(k);
        r->IniMe(QStringLiteral("b%1").arg(k), 100 + int(k), values[k]);
        list.push_back(r);
    }
    return list;
}
std::vector<int> ids(const cButtonPosList& list)
{
    std::vector<int> out;
    for (const auto& r : list) out.push_back(r->id);
    return out;
}
}  // namespace

TEST(cButtonPosInfo, StoredValuesMapToOneStateAndBack)
{
    struct Case {
        int stored;
        int pos;
        bool vis;
    } cases[] = {{0, 0, true}, {3, 3, true}, {-1, 0, false}, {-4, 3, false}, {-10, 9, false},
                 {INT_MIN, INT_MAX, false}};
    for (const Case& c : cases) {
        cButtonPosInfo r;
        r.o_Pos = 42;
        r.IniMe(QStringLiteral("d"), 7, c.stored);
        EXPECT_EQ(r.Pos, c.pos) << c.stored;
        EXPECT_EQ(r.vis, c.vis) << c.stored;
        EXPECT_EQ(r.o_Pos, 42);
        EXPECT_EQ(r.id, 7);
        EXPECT_EQ(r.GetSavePos(), QString::number(c.stored));
    }
}

TEST(cButtonPosInfo, SortByPosIsStableAndRenumbers)
{
    // All equal (the stored key missing): creation order, renumbered.
    cButtonPosList same = makeList({9, 9, 9, 9});
    cButtonPosInfo::SortByPos(same);
    EXPECT_EQ(ids(same), (std::vector<int>{100, 101, 102, 103}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(same[i]->Pos, i);

    // Hidden buttons keep their place; ties stay in list order; gaps close.
    cButtonPosList mixed = makeList({5, -1, 2, -6, 2});
    cButtonPosInfo::SortByPos(mixed);
    EXPECT_EQ(ids(mixed), (std::vector<int>{101, 102, 104, 100, 103}));
    EXPECT_FALSE(mixed[0]->vis);
    EXPECT_EQ(mixed[4]->GetSavePos(), QStringLiteral("-5"));

    cButtonPosList one = makeList({6});
    cButtonPosInfo::SortByPos(one);
    EXPECT_EQ(one[0]->Pos, 0);
}

TEST(cButtonPosInfo, SetToDefaultRestoresCreationOrderAllShown)
{
    cButtonPosList list = makeList({3, -1, 0, -3});
    cButtonPosInfo::SortByPos(list);
    // o_Pos values with gaps are renumbered too.
    list[0]->o_Pos = 30;
    cButtonPosInfo::SetToDefault(list);
    EXPECT_EQ(ids(list), (std::vector<int>{100, 102, 103, 101}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(list[i]->vis);
        EXPECT_EQ(list[i]->Pos, i);
        EXPECT_EQ(list[i]->o_Pos, i);
    }
}
