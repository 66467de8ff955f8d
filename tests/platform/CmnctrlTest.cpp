// The common controls driven as the bars drive them: toolbar buttons and
// their events, rebar rows and band operations, status bar panes, views,
// and making them by class id.
#include "platform/cmnctrl.h"
#include "platform/cmnctrl_rebar.h"
#include "platform/cmnctrl_statusbar.h"
#include "platform/cmnctrl_toolbar.h"
#include "platform/cmnctrl_views.h"
#include "platform/crcom.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
class ToolbarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        holder = std::make_unique<QWidget>();
        holder->resize(600, 40);
        tb = new CmnToolbar;
        tb->Create(holder.get(), false, true, 16, 16,
                   Tb::TBSTYLE_TOOLTIPS | Tb::TBSTYLE_FLAT | Tb::TBSTYLE_LIST, 9);
        QImage strip(16 * 4, 16, QImage::Format_ARGB32);
        strip.fill(Qt::blue);
        tb->SetBitmap(strip, qRgb(255, 0, 255));
        tb->AddButton(102, QStringLiteral("后退"), 1, 24);       // split button
        tb->AddButton(104, QStringLiteral("停止"), 3, 16);       // plain
        tb->AddButton(106, QString(), 8, 1);                     // separator, 8 wide
        tb->AddButton(107, QStringLiteral("切换"), 2, 18);       // check
        tb->AddButton(121, QStringLiteral("工具"), 0, 144);      // whole drop-down
        tb->AddButton(130, QStringLiteral("显示"), 0, 80);       // text shown
        holder->show();
    }
    QPoint centre(int id) const
    {
        const CmnRect r = tb->GetButtonRect(id);
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    std::unique_ptr<QWidget> holder;
    CmnToolbar* tb = nullptr;
};
}  // namespace

TEST_F(ToolbarFixture, ButtonsLineUpAndFollowMovesHidesAndWidths)
{
    ASSERT_EQ(tb->ButtonCount(), 6);
    // Edges touch from left to right; the separator is as wide as its image.
    int right = 0;
    for (int i = 0; i < tb->ButtonCount(); ++i) {
        const CmnRect r = tb->GetButtonRect(tb->FindButton(i, false));
        EXPECT_EQ(r.Left, right) << "index " << i;
        right = r.Right;
    }
    EXPECT_EQ(tb->GetButtonRect(106).Right - tb->GetButtonRect(106).Left, 8);
    EXPECT_EQ(tb->GetIdealSize().width(), right);
    // Mixed buttons: only the show-text button is wider than image + arrow.
    EXPECT_GT(tb->GetButtonRect(130).Right - tb->GetButtonRect(130).Left,
              tb->GetButtonRect(104).Right - tb->GetButtonRect(104).Left);

    EXPECT_EQ(tb->FindButton(107, true), 3);
    EXPECT_EQ(tb->FindButton(999, true), -1);
    EXPECT_EQ(tb->FindButton(9, false), -1);
    ASSERT_TRUE(tb->MoveButton(3, 0));
    EXPECT_EQ(tb->FindButton(0, false), 107);
    EXPECT_EQ(tb->FindButton(1, false), 102);
    EXPECT_FALSE(tb->MoveButton(0, 6));

    const int before = tb->GetIdealSize().width();
    const int w104 = tb->GetButtonRect(104).Right - tb->GetButtonRect(104).Left;
    tb->ShowButton(104, false);
    EXPECT_EQ(tb->GetButtonRect(104), CmnRect{});
    EXPECT_EQ(tb->GetIdealSize().width(), before - w104);
    EXPECT_TRUE(tb->GetButtonState(104) & Tb::TBSTATE_HIDDEN);
    tb->ShowButton(104, true);
    EXPECT_EQ(tb->GetIdealSize().width(), before);

    tb->SetButtonWidth(106, 120);
    EXPECT_EQ(tb->GetButtonRect(106).Right - tb->GetButtonRect(106).Left, 120);
    EXPECT_EQ(tb->GetIdealSize().width(), before - 8 + 120);

    // A button whose image the list lacks shows its caption instead.
    tb->AddButton(140, QStringLiteral("无图"), 9, 16);
    EXPECT_GT(tb->GetButtonRect(140).Right - tb->GetButtonRect(140).Left,
              QFontMetrics(tb->font()).horizontalAdvance(QStringLiteral("无图")));

    // Unknown ids are ignored by every setter.
    tb->EnableButton(999, false);
    tb->CheckButton(999, true);
    tb->SetButtonState(999, 0);
    EXPECT_EQ(tb->GetButtonState(999), -1);
}

// A caption's width is measured once, and again when its text or the
// bar's font changes.
TEST_F(ToolbarFixture, ACaptionIsMeasuredAgainWhenItsTextOrTheFontChanges)
{
    const auto width = [this] { return tb->GetButtonRect(130).Right - tb->GetButtonRect(130).Left; };
    const int shortText = width();
    tb->SetButtonText(130, QStringLiteral("显示更多的文字"));
    const int longText = width();
    EXPECT_EQ(longText - shortText, QFontMetrics(tb->font()).horizontalAdvance(QStringLiteral("显示更多的文字"))
                                        - QFontMetrics(tb->font()).horizontalAdvance(QStringLiteral("显示")));
    QFont bigger = tb->font();
    bigger.setPointSize(bigger.pointSize() * 3);
    tb->setFont(bigger);
    tb->AddButton(141, QStringLiteral("新"), 0, 80);
    EXPECT_GT(width(), longText);
    EXPECT_EQ(tb->GetIdealSize().width(), tb->GetButtonRect(141).Right);
}

TEST_F(ToolbarFixture, ClicksRaiseTheEventsOfEachButtonStyle)
{
    QSignalSpy clicks(tb, &CmnToolbar::ButtonClick);
    QSignalSpy drops(tb, &CmnToolbar::DropDown);
    QSignalSpy rclicks(tb, &CmnToolbar::RClick);

    QTest::mouseClick(tb, Qt::LeftButton, {}, centre(104));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.takeFirst().at(0).toInt(), 104);

    // A check button toggles before its click is reported.
    QTest::mouseClick(tb, Qt::LeftButton, {}, centre(107));
    EXPECT_TRUE(tb->IsButtonChecked(107));
    QTest::mouseClick(tb, Qt::LeftButton, {}, centre(107));
    EXPECT_FALSE(tb->IsButtonChecked(107));
    EXPECT_EQ(clicks.count(), 2);
    clicks.clear();

    // Split button: the face clicks, the arrow drops down with the button's
    // screen rectangle.
    const CmnRect r = tb->GetButtonRect(102);
    QTest::mouseClick(tb, Qt::LeftButton, {}, QPoint(r.Left + 3, centre(102).y()));
    EXPECT_EQ(clicks.count(), 1);
    QTest::mouseClick(tb, Qt::LeftButton, {}, QPoint(r.Right - 3, centre(102).y()));
    ASSERT_EQ(drops.count(), 1);
    const QPoint tl = tb->mapToGlobal(QPoint(r.Left, r.Top));
    const QList<QVariant> d = drops.takeFirst();
    EXPECT_EQ(d.at(0).toInt(), 102);
    EXPECT_EQ(d.at(1).toInt(), tl.x());
    EXPECT_EQ(d.at(4).toInt(), tl.y() + r.Bottom - r.Top);
    clicks.clear();

    // A whole drop-down button only drops down.
    QTest::mouseClick(tb, Qt::LeftButton, {}, centre(121));
    EXPECT_EQ(drops.count(), 1);
    EXPECT_EQ(clicks.count(), 0);

    // Disabled buttons and separators report nothing; a right click does.
    tb->EnableButton(104, false);
    QTest::mouseClick(tb, Qt::LeftButton, {}, centre(104));
    QTest::mouseClick(tb, Qt::LeftButton, {}, centre(106));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(tb->GetButtonState(104) & Tb::TBSTATE_ENABLED, 0);
    QTest::mouseClick(tb, Qt::RightButton, {}, centre(104));
    EXPECT_EQ(rclicks.count(), 1);
}

TEST_F(ToolbarFixture, HitTestAcceleratorsTagsAndSize)
{
    const QPoint screen = tb->mapToGlobal(centre(107));
    EXPECT_EQ(tb->HitTest(screen.x(), screen.y()), 3);
    const QPoint outside = tb->mapToGlobal(QPoint(tb->GetIdealSize().width() + 5, 2));
    EXPECT_EQ(tb->HitTest(outside.x(), outside.y()), -1);

    tb->AddButton(100, QStringLiteral("文件(&F)"), Tb::I_IMAGENONE, 24);
    tb->AddButton(101, QStringLiteral("A&&B 查看(&V)"), Tb::I_IMAGENONE, 24);
    EXPECT_EQ(tb->MapAccelerator('f'), 100);
    EXPECT_EQ(tb->MapAccelerator('V'), 101);
    EXPECT_EQ(tb->MapAccelerator('B'), 0);  // "&&" is a plain ampersand
    tb->ShowButton(100, false);
    EXPECT_EQ(tb->MapAccelerator('F'), 0);

    tb->Tags().Add(QStringLiteral("desarr"), std::make_shared<int>(7));
    EXPECT_EQ(*tb->Tags().ItemAs<std::shared_ptr<int>>(QStringLiteral("desarr")), 7);
    tb->Tags().Remove(QStringLiteral("desarr"));
    EXPECT_FALSE(tb->Tags().Exists(QStringLiteral("desarr")));

    QSignalSpy sizes(tb, &CmnToolbar::OnSize);
    tb->resize(300, 30);
    ASSERT_GE(sizes.count(), 1);
    EXPECT_EQ(sizes.last().at(0).toInt(), 300);
    tb->AutoSize();
    EXPECT_EQ(tb->width(), holder->width());
    EXPECT_EQ(tb->height(), tb->GetIdealSize().height());
}

namespace {
class RebarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        holder = std::make_unique<QWidget>();
        holder->resize(800, 200);
        rb = new CmnRebar;
        rb->Create(holder.get(), 0, 0, 800, 200, 0xC600);
        for (int id : {1, 2, 3, 4}) {
            children[id] = new QWidget;
            children[id]->setObjectName(QString::number(id));
        }
        rb->InsertBand(1, children[1], 0, 300, 0, QString());
        rb->InsertBand(2, children[2], 0, 200, 0, QStringLiteral("地址"));
        rb->InsertBand(3, children[3], Rb::RBBS_BREAK, 100, 0, QString());
        rb->InsertBand(4, children[4], 0, 100, 0, QString());
        for (int id : {1, 2, 3, 4}) rb->SetBandChildSize(id, 20, 24);
        holder->show();
    }
    CmnRect rect(int index)
    {
        CmnRect r;
        EXPECT_EQ(rb->SendRebarMessage(Rb::RB_GETRECT, index, reinterpret_cast<qintptr>(&r)), 1);
        return r;
    }
    std::unique_ptr<QWidget> holder;
    CmnRebar* rb = nullptr;
    QWidget* children[5] = {};
};
}  // namespace

TEST_F(RebarFixture, BandsFormRowsAndTheLastOfARowFillsIt)
{
    EXPECT_EQ(rb->SendRebarMessage(Rb::RB_GETBANDCOUNT, 0, 0), 4);
    const CmnRect r0 = rect(0), r1 = rect(1), r2 = rect(2), r3 = rect(3);
    EXPECT_EQ(r0.Left, 0);
    EXPECT_EQ(r0.Right, 300);
    EXPECT_EQ(r1.Left, 300);
    EXPECT_EQ(r1.Right, 800);  // fills the row
    EXPECT_EQ(r2.Top, r0.Bottom);  // break: second row
    EXPECT_EQ(r3.Right, 800);
    EXPECT_EQ(rb->height(), r3.Bottom);
    // The child sits inside its band, right of the gripper and label.
    EXPECT_GT(children[2]->geometry().left(), r1.Left);
    EXPECT_LE(children[2]->geometry().right(), r1.Right);
    EXPECT_EQ(children[2]->height(), 24);
}

TEST_F(RebarFixture, MoveShowStyleAndWidthByIndex)
{
    QSignalSpy heights(rb, &CmnRebar::HeightChange);
    // Moving the break band to the front makes one row of the rest.
    EXPECT_EQ(rb->SendRebarMessage(Rb::RB_MOVEBAND, 2, 0), 1);
    EXPECT_EQ(rb->IdToIndex(3), 0);
    EXPECT_EQ(rb->IdToIndex(1), 1);
    EXPECT_EQ(rect(3).Top, 0);
    EXPECT_EQ(rect(1).Top, 0);
    // Out of range: refused, nothing moves.
    EXPECT_EQ(rb->SendRebarMessage(Rb::RB_MOVEBAND, 0, 4), 0);
    EXPECT_EQ(rb->SendRebarMessage(Rb::RB_MOVEBAND, -1, 0), 0);
    EXPECT_EQ(rb->IdToIndex(3), 0);
    EXPECT_EQ(rb->IdToIndex(99), -1);

    rb->SetBandStyle(2, Rb::RBBS_BREAK, true);
    EXPECT_EQ(rb->GetBandStyle(2) & Rb::RBBS_BREAK, Rb::RBBS_BREAK);
    EXPECT_GT(rect(2).Top, 0);
    ASSERT_GE(heights.count(), 1);
    EXPECT_EQ(heights.last().at(0).toInt(), rb->height());

    rb->ShowBand(2, false, false);  // by index
    EXPECT_TRUE(rb->GetBandStyle(2) & Rb::RBBS_HIDDEN);
    EXPECT_FALSE(children[2]->isVisible());
    EXPECT_EQ(rect(2), CmnRect{});
    rb->ShowBand(2, true, true);  // by id
    EXPECT_TRUE(children[2]->isVisible());

    rb->SetBandWidth(0, 250);
    EXPECT_EQ(rect(0).Right - rect(0).Left, 250);
    // A width below the minimum child size keeps the band at its minimum.
    rb->SetBandWidth(0, 1);
    EXPECT_GE(rect(0).Right - rect(0).Left, 20);
    EXPECT_GE(children[3]->width(), 20);
    CmnRect none;
    EXPECT_EQ(rb->SendRebarMessage(Rb::RB_GETRECT, 9, reinterpret_cast<qintptr>(&none)), 0);
}

TEST_F(RebarFixture, ChildSizeChevronAndLock)
{
    QSignalSpy notes(rb, &CmnRebar::NotifyMessage);
    rb->SetWidth(700);
    bool sawBand2 = false;
    for (const QList<QVariant>& n : notes) {
        const auto info = n.at(0).value<CmnNotify>();
        EXPECT_EQ(info.code, Rb::RBN_CHILDSIZE);
        if (info.bandId == 2) {
            sawBand2 = true;
            EXPECT_EQ(info.child.Right - info.child.Left, children[2]->width());
        }
    }
    EXPECT_TRUE(sawBand2);

    // A chevron band narrower than its ideal width shows the chevron.
    auto* wide = new QWidget;
    rb->InsertBand(5, wide, Rb::RBBS_USECHEVRON | Rb::RBBS_BREAK, 100, 2000, QString(), 0);
    rb->SetBandChildSize(5, 10, 20);
    QSignalSpy chevrons(rb, &CmnRebar::ChevronPushed);
    const CmnRect band = rect(0);
    QTest::mouseClick(rb, Qt::LeftButton, {}, QPoint(band.Right - 8, (band.Top + band.Bottom) / 2));
    ASSERT_EQ(chevrons.count(), 1);
    EXPECT_EQ(chevrons.first().at(0).toInt(), 5);
    EXPECT_EQ(chevrons.first().at(1).toInt(), 0);

    // Locking drops the grippers, so children start further left.
    const int before = children[1]->x();
    rb->Locked(true);
    EXPECT_LT(children[1]->x(), before);
}

TEST(CmnRebarRows, ARowTooLongGivesBackBeyondIdealThenInProportion)
{
    QWidget holder;
    holder.resize(1000, 100);
    CmnRebar rb;
    rb.Create(&holder, 0, 0, 1000, 100, 0xC600);
    // One row: a wide band that needs only 200 pixels for its child and a
    // band at the right end that needs its width.
    rb.InsertBand(1, new QWidget, Rb::RBBS_USECHEVRON, 1100, 200, QString());
    auto* right = new QWidget;
    rb.InsertBand(2, right, Rb::RBBS_USECHEVRON, 150, 140, QString());
    holder.show();
    const auto width = [&rb](int index) {
        CmnRect r;
        rb.SendRebarMessage(Rb::RB_GETRECT, index, reinterpret_cast<qintptr>(&r));
        return r.Right - r.Left;
    };
    // The first band gives up what it holds beyond its ideal width; the band
    // at the right keeps what its child needs.
    EXPECT_GE(width(1), 150);
    EXPECT_EQ(width(0) + width(1), 1000);

    // Two rows of bands without an ideal width share the shortage in
    // proportion: 3/5 and 2/5 of the row stay 3/5 and 2/5.
    rb.InsertBand(3, new QWidget, Rb::RBBS_BREAK, 600, 0, QString());
    rb.InsertBand(4, new QWidget, 0, 400, 0, QString());
    rb.SetWidth(500);
    EXPECT_EQ(width(2) + width(3), 500);
    EXPECT_NEAR(double(width(2)) / width(3), 1.5, 0.1);
}

TEST_F(RebarFixture, DraggingAGripperMovesTheBandBetweenRows)
{
    rb->Locked(false);
    const auto grip = [&](int index) {
        const CmnRect r = rect(index);
        return QPoint(r.Left + 5, (r.Top + r.Bottom) / 2);
    };
    const auto ids = [&] {
        QList<int> out;
        for (int i = 0; i < rb->BandCount(); ++i)
            for (int id : {1, 2, 3, 4})
                if (rb->IdToIndex(id) == i) out.append(id);
        return out;
    };
    const auto breaks = [&](int id) { return bool(rb->GetBandStyle(rb->IdToIndex(id)) & Rb::RBBS_BREAK); };
    // Band 3 (first of the second row) up to the right end of the first row:
    // band 4 begins the second row now.
    QTest::mousePress(rb, Qt::LeftButton, {}, grip(2));
    QTest::mouseMove(rb, QPoint(790, rect(0).Top + 5));
    QTest::mouseRelease(rb, Qt::LeftButton, {}, QPoint(790, rect(0).Top + 5));
    EXPECT_EQ(ids(), (QList<int>{1, 2, 3, 4}));
    EXPECT_FALSE(breaks(3));
    EXPECT_TRUE(breaks(4));
    EXPECT_EQ(rect(2).Top, 0);
    EXPECT_GT(rect(3).Top, 0);

    // Band 1 below the last row: a row of its own at the end, and band 2
    // begins the first row.
    QTest::mousePress(rb, Qt::LeftButton, {}, grip(0));
    QTest::mouseMove(rb, QPoint(50, rb->height() + 10));
    QTest::mouseRelease(rb, Qt::LeftButton, {}, QPoint(50, rb->height() + 10));
    EXPECT_EQ(ids(), (QList<int>{2, 3, 4, 1}));
    EXPECT_TRUE(breaks(1));
    EXPECT_GT(rect(3).Top, rect(2).Top);

    // Band 1 in front of band 4's row: it begins that row, band 4 follows.
    QTest::mousePress(rb, Qt::LeftButton, {}, grip(3));
    const QPoint front(2, (rect(2).Top + rect(2).Bottom) / 2);
    QTest::mouseMove(rb, front);
    QTest::mouseRelease(rb, Qt::LeftButton, {}, front);
    EXPECT_EQ(ids(), (QList<int>{2, 3, 1, 4}));
    EXPECT_TRUE(breaks(1));
    EXPECT_FALSE(breaks(4));
    EXPECT_EQ(rect(2).Top, rect(3).Top);
}

TEST(CmnStatusBar, PanesTakeTheirTexts)
{
    QWidget holder;
    holder.resize(400, 30);
    CmnStatusBar sb;
    sb.Create(&holder, true, false);
    sb.SetParts(2, {275, -1});
    sb.SetText(0, QStringLiteral("完成"));
    sb.SetText(1, QStringLiteral("x"));
    sb.SetText(5, QStringLiteral("ignored"));
    EXPECT_EQ(sb.PartCount(), 2);
    EXPECT_EQ(sb.GetText(0), QStringLiteral("完成"));
    EXPECT_EQ(sb.GetPartRect(1).Right, sb.width());
    EXPECT_EQ(sb.GetPartRect(0).Right, 275);
    EXPECT_EQ(sb.width(), 400);
}

TEST(CmnListView, CheckBoxRowsAndSelection)
{
    QWidget holder;
    CmnListView lv;
    lv.Create(&holder, 13, 4 | 0x20, 0, 0, 200, 100);
    EXPECT_EQ(lv.InsertItem(QStringLiteral("b")), 0);
    EXPECT_EQ(lv.InsertItem(QStringLiteral("a"), 0), 0);
    EXPECT_EQ(lv.GetItemText(0), QStringLiteral("a"));
    EXPECT_FALSE(lv.GetCheck(1));  // new rows are unchecked
    lv.SetCheck(true, 1);
    EXPECT_TRUE(lv.GetCheck(1));
    EXPECT_EQ(lv.GetNextItem(-1, 2), -1);
    lv.SelectItem(1, true);
    EXPECT_EQ(lv.GetNextItem(-1, 2), 1);
    EXPECT_TRUE(lv.DeleteItem(0));
    EXPECT_EQ(lv.GetCount(), 1);
    EXPECT_TRUE(lv.GetCheck(0));
}

TEST(CmnTreeView, ItemsKeepDataKindAndOrder)
{
    CmnTreeView tv;
    const qintptr folder = tv.AddItem(QStringLiteral("f"), 0, CmnTreeView::TVI_LAST, 0, 0, 1, 11);
    const qintptr second = tv.AddItem(QStringLiteral("b"), folder, CmnTreeView::TVI_LAST, 1, 1, 0, 22);
    tv.AddItem(QStringLiteral("a"), folder, 0, 1, 1, 0, 33);
    EXPECT_EQ(tv.GetItemCount(), 3);
    EXPECT_EQ(tv.GetItemData(second), 22);
    EXPECT_EQ(tv.GetItemType(folder), 1);
    tv.ExpandItem(folder, 2);
    EXPECT_TRUE(reinterpret_cast<QTreeWidgetItem*>(folder)->isExpanded());
}

TEST(CmnCtrlFactory, ClassIdsMakeTheirControls)
{
    struct Case {
        const char* clsid;
        const char* className;
    } cases[] = {{CmnClsid::Toolbar, "CmnToolbar"},   {CmnClsid::Rebar, "CmnRebar"},
                 {CmnClsid::StatusBar, "CmnStatusBar"}, {CmnClsid::TreeView, "CmnTreeView"},
                 {CmnClsid::ListView, "CmnListView"}, {CmnClsid::TabCtrl, "CmnTabCtrl"}};
    for (const Case& c : cases) {
        std::unique_ptr<QObject> obj(CmnCtrlCreateObject(QString::fromLatin1(c.clsid).toLower()));
        ASSERT_TRUE(obj) << c.clsid;
        EXPECT_STREQ(obj->metaObject()->className(), c.className);
    }
    EXPECT_EQ(CmnCtrlCreateObject(QStringLiteral("{00000000-0000-0000-0000-000000000000}")), nullptr);
}

TEST(CrCom, BuiltinLibrariesByFileNameAndMissingLibraries)
{
    CrComRegisterBuiltin(QStringLiteral("Test32.dll"), [](const QString& id) -> QObject* {
        return id == QLatin1String("{1}") ? new QObject : nullptr;
    });
    std::unique_ptr<QObject> made(CrComObj2(QStringLiteral("/opt/x/TEST32.DLL"), QStringLiteral("{1}"), 0));
    EXPECT_TRUE(made);
    EXPECT_EQ(CrComObj2(QStringLiteral("/opt/x/test32.dll"), QStringLiteral("{2}"), 0), nullptr);
    EXPECT_EQ(CrComObj2(QStringLiteral("/nonexistent/lib.so"), QStringLiteral("{1}"), 0), nullptr);
}
