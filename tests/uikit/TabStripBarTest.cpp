// The strip: insertion, removal, moves and swaps keep positions 1..count and
// left edges in step; selection; width changes; the mouse rules of pressed
// and hot buttons; events name the button under the pointer.
#include "TabStripFixture.h"
#include "platform/AppError.h"
#include "uikit/cButtonBar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <random>

namespace {

// Gives each test an initialised strip without buttons. The window is the strip's parent and
// deletes it, so the raw pointer needs no cleanup.
class StripTest : public TabStripEnv {
protected:
    void SetUp() override
    {
        TabStripEnv::SetUp();
        window.resize(900, 60);
        strip = new cButtonBar(&window);
        // Add returns null until IniMe has run, so this has to come before the first button.
        strip->IniMe();
    }

    // Adds n buttons "t1".."tn" at the end; TagL is the number.
    void addButtons(int n)
    {
        for (int i = 1; i <= n; ++i) {
            // A fresh 0 for every button means "append". Add writes the position it used back into
            // pos, so a variable kept across the loop would hold 1 after "t1" and put "t2" in
            // front of it.
            long pos = 0;
            strip->Add(QStringLiteral("t%1").arg(i), 1, i, QString(), pos);
        }
    }

    // The TagL of the buttons in screen order.
    std::vector<long> order() const
    {
        std::vector<long> tags;
        for (long i = 1; i <= strip->count(); ++i) {
            const cButtonRef b = strip->GetButtonByIndex(i);
            // A position without a button shows as -1 in the compared list, where following the
            // null reference would crash the test.
            tags.push_back(b ? b->TagL : -1);
        }
        return tags;
    }

    // Positions are exactly 1..count, each button sits at its position, the
    // strip is as wide as its buttons and every tip slot follows its button.
    void expectConsistent() const
    {
        // Holds for any strip, so tests call it after each kind of edit. Its ASSERT lines leave
        // just this helper and not the calling test, which runs on with the failure recorded.
        const long n = strip->count();
        std::vector<int> seen(size_t(n) + 1, 0);
        for (const cButtonRef& b : strip->Buttons()) {
            // The range is checked first because the index is the subscript into seen two lines
            // further down. That vector has n + 1 places so that positions can count from 1.
            ASSERT_GE(b->index, 1);
            ASSERT_LE(b->index, n);
            ++seen[size_t(b->index)];
            // Edges follow from the position alone: at 80 pixels a button, position 3 starts at
            // 160, whatever its place in the collection.
            EXPECT_EQ(b->left(), (b->index - 1) * strip->ButtonWidth());
            EXPECT_EQ(b->width(), strip->ButtonWidth());
            EXPECT_EQ(strip->TipToolRect(b->index), b->GetButtonLprect());
            // The strip stores tip texts after passing them through splitb, so the button's text
            // takes the same way before the comparison.
            EXPECT_EQ(strip->TipToolText(b->index), cButtonBar::splitb(b->GetCombinTipText()));
        }
        // A count of one at each position rules out both holes and two buttons sharing a place.
        for (long i = 1; i <= n; ++i)
            EXPECT_EQ(seen[size_t(i)], 1) << "position " << i;
        EXPECT_EQ(strip->TipToolIds().size(), n);
        // An empty strip is left out because it keeps the width of one button, as
        // RemovingTheOnlyButtonHidesTheStrip shows.
        if (n > 0)
            EXPECT_EQ(strip->width(), n * strip->ButtonWidth());
    }

    QWidget window;
    cButtonBar* strip = nullptr;
};

} // namespace

TEST_F(StripTest, AddBeforeIniMeDoesNothing)
{
    cButtonBar fresh(&window);
    long pos = 1;
    EXPECT_EQ(fresh.Add(QStringLiteral("a"), 1, 1, QString(), pos), nullptr);
    EXPECT_EQ(fresh.count(), 0);
}

TEST_F(StripTest, AddAtTheFrontShiftsTheOthers)
{
    addButtons(3);
    // Position 1 exists already, so Add uses it as given, leaves pos unchanged and moves tags 1, 2
    // and 3 to positions 2, 3 and 4.
    long pos = 1;
    const cButtonRef first = strip->Add(QStringLiteral("new"), 1, 9, QString(), pos);
    ASSERT_TRUE(first);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(first->index, 1);
    EXPECT_EQ(first->left(), 0);
    EXPECT_EQ(order(), (std::vector<long>{9, 1, 2, 3}));
    expectConsistent();
}

struct AppendCase {
    long requested;
};

class StripAppend : public StripTest, public ::testing::WithParamInterface<AppendCase> {};

// Two buttons stand, so the new one gets position 3 whether 0, -5, 4 or 100 was asked for. The
// caller learns the real place from pos.
TEST_P(StripAppend, OutOfRangePositionAppendsAndIsWrittenBack)
{
    addButtons(2);
    long pos = GetParam().requested;
    const cButtonRef b = strip->Add(QStringLiteral("x"), 1, 7, QString(), pos);
    ASSERT_TRUE(b);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(b->index, 3);
    EXPECT_EQ(order(), (std::vector<long>{1, 2, 7}));
    expectConsistent();
}

INSTANTIATE_TEST_SUITE_P(Cases, StripAppend,
                         ::testing::Values(AppendCase{0}, AppendCase{-5}, AppendCase{4}, AppendCase{100}));

TEST_F(StripTest, DuplicateKeyIsRefusedAndChangesNothing)
{
    long pos = 0;
    strip->Add(QStringLiteral("a"), 1, 1, QStringLiteral("page1"), pos);
    pos = 0;
    strip->Add(QStringLiteral("b"), 1, 2, QStringLiteral("page2"), pos);
    // Position 1 is a valid place in front. Had the refused Add begun to shift buttons before it
    // looked at the key, the order {1, 2} or the edges checked below would show it.
    pos = 1;
    try {
        // Keys are compared without regard to case, so "PAGE1" collides with "page1". Remove by
        // key follows the same rule with "Page1" below.
        strip->Add(QStringLiteral("c"), 1, 3, QStringLiteral("PAGE1"), pos);
        ADD_FAILURE() << "duplicate key accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, 457);
    }
    EXPECT_EQ(order(), (std::vector<long>{1, 2}));
    expectConsistent();
    strip->Remove(QStringLiteral("Page1"));
    EXPECT_EQ(order(), (std::vector<long>{2}));
}

TEST_F(StripTest, RemovingTheMiddleButton)
{
    addButtons(3);
    // Both references are taken before the removal. The held one keeps the removed button alive,
    // so its state can still be read after the strip has dropped it.
    const cButtonRef third = strip->GetButtonByIndex(3);
    const cButtonRef second = strip->GetButtonByIndex(2);
    strip->RemoveByIndex(2);
    EXPECT_EQ(order(), (std::vector<long>{1, 3}));
    // The third button closes the gap, from 160 to 80, and the strip shrinks from 240 to 160.
    EXPECT_EQ(third->left(), 80);
    EXPECT_EQ(strip->width(), 160);
    EXPECT_FALSE(strip->TipToolIds().contains(3));
    EXPECT_FALSE(second->FaceCreated());  // the removed button lets go of the strip
    expectConsistent();
}

TEST_F(StripTest, RemovingTheOnlyButtonHidesTheStrip)
{
    // isVisible() is true just when the parents are shown as well, so the strip could not report
    // itself visible in a hidden window.
    window.show();
    addButtons(1);
    EXPECT_TRUE(strip->isVisible());
    strip->RemoveByIndex(1);
    EXPECT_FALSE(strip->isVisible());
    // The hidden strip keeps the size of one button and does not shrink to nothing.
    EXPECT_EQ(strip->size(), QSize(80, 22));
    EXPECT_TRUE(strip->TipToolIds().isEmpty());
}

TEST_F(StripTest, RemoveByPositionOrKeyAndUnknownOnesDoNothing)
{
    addButtons(3);
    // The screen now shows 3, 1, 2 while the collection still holds t1, t2, t3. Remove(3)
    // therefore takes t3, where RemoveByIndex(3) would have taken t2.
    strip->MoveButton(3, 1);  // collection order now differs from screen order
    strip->Remove(long(3));   // collection position 3: the button "t3"
    EXPECT_EQ(order(), (std::vector<long>{1, 2}));
    strip->Remove(long(0));
    strip->Remove(long(9));
    strip->Remove(QStringLiteral("nokey"));
    // RemoveByIndex counts screen positions. Two buttons are left, so 0 and 3 are the nearest
    // positions outside on either side.
    strip->RemoveByIndex(0);
    strip->RemoveByIndex(3);
    EXPECT_EQ(order(), (std::vector<long>{1, 2}));
    expectConsistent();
}

// One row of the reorder table: swap chooses SwitchButton over MoveButton, and expected lists the
// TagL values from left to right.
struct MoveCase {
    const char* name;
    bool swap;
    long a, b;
    std::vector<long> expected;
};

class StripMoves : public StripTest, public ::testing::WithParamInterface<MoveCase> {};

// The target of a move is the position the button has afterwards. Moving 4 to 2 takes tag 4 out of
// 1 2 3 4 5 and gives 1 4 2 3 5; moving 2 to 5 gives 1 3 4 5 2. A position outside 1..5 leaves
// everything as it was.
TEST_P(StripMoves, ReorderKeepsPositionsAndEdges)
{
    const MoveCase& c = GetParam();
    addButtons(5);
    if (c.swap)
        strip->SwitchButton(c.a, c.b);
    else
        strip->MoveButton(c.a, c.b);
    EXPECT_EQ(order(), c.expected) << c.name;
    expectConsistent();
}

INSTANTIATE_TEST_SUITE_P(Cases, StripMoves, ::testing::Values(
    MoveCase{"move left", false, 4, 2, {1, 4, 2, 3, 5}},
    MoveCase{"move right", false, 2, 5, {1, 3, 4, 5, 2}},
    MoveCase{"move to front", false, 5, 1, {5, 1, 2, 3, 4}},
    MoveCase{"move in place", false, 3, 3, {1, 2, 3, 4, 5}},
    MoveCase{"move from outside", false, 0, 2, {1, 2, 3, 4, 5}},
    MoveCase{"move to outside", false, 2, 6, {1, 2, 3, 4, 5}},
    MoveCase{"swap", true, 1, 4, {4, 2, 3, 1, 5}},
    MoveCase{"swap reversed", true, 5, 2, {1, 5, 3, 4, 2}},
    MoveCase{"swap with itself", true, 3, 3, {1, 2, 3, 4, 5}},
    MoveCase{"swap outside", true, 1, 6, {1, 2, 3, 4, 5}}));

TEST_F(StripTest, RandomEditsKeepTheStripConsistent)
{
    // The fixed seed makes a failing step come back at the same number in each run with the same
    // standard library.
    std::mt19937 rng(20261212);
    long nextTag = 1;
    for (int step = 0; step < 300; ++step) {
        const long n = strip->count();
        auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng); };
        // Two of the five outcomes add a button and one removes, so the strip tends to grow and
        // later steps work on longer strips. The ranges below reach past both ends, which puts
        // refused positions into the mix too.
        switch (pick(0, 4)) {
        case 0:
        case 1: {
            long pos = pick(-1, n + 2);
            const cButtonRef b = strip->Add(QStringLiteral("p"), 1, nextTag++, QString(), pos);
            ASSERT_TRUE(b);
            // Each button gets a tip of its own, so the consistency check notices a tip slot that
            // stays behind when its button moves.
            b->settiptext(QStringLiteral("tip %1").arg(b->TagL));
            break;
        }
        case 2: strip->RemoveByIndex(pick(0, n + 1)); break;
        case 3: strip->MoveButton(pick(0, n + 1), pick(0, n + 1)); break;
        case 4: strip->SwitchButton(pick(0, n + 1), pick(0, n + 1)); break;
        }
        expectConsistent();
        // Stops at the first broken step, since every later one would only report the same damage
        // again.
        if (HasFailure())
            FAIL() << "after step " << step;
    }
}

struct SelectCase {
    long from, to, result;
    std::vector<bool> selected;
};

class StripSelect : public StripTest, public ::testing::WithParamInterface<SelectCase> {};

// All five are selected first, so a correct result also needs the old selection cleared. From 5 to
// 2 covers 5 - 2 + 1 = 4 buttons and button 1 loses its mark. A bound outside 1..5 returns 0 and
// still clears the rest.
TEST_P(StripSelect, SelectsARangeInEitherOrder)
{
    const SelectCase& c = GetParam();
    addButtons(5);
    strip->SelectButton(1, 5);
    EXPECT_EQ(strip->SelectButton(c.from, c.to), c.result);
    for (long i = 1; i <= 5; ++i)
        EXPECT_EQ(strip->GetButtonByIndex(i)->Selected(), c.selected[size_t(i - 1)]) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, StripSelect, ::testing::Values(
    SelectCase{5, 2, 4, {false, true, true, true, true}},
    SelectCase{2, 2, 1, {false, true, false, false, false}},
    SelectCase{1, 3, 3, {true, true, true, false, false}},
    SelectCase{0, 2, 0, {false, false, false, false, false}},
    SelectCase{2, 6, 0, {false, false, false, false, false}}));

TEST_F(StripTest, CheckRadioButtonChecksOnePosition)
{
    addButtons(3);
    // The screen order becomes 2, 3, 1, so position 2 is the button "t3". Counting by collection
    // order would check "t2" instead.
    strip->MoveButton(1, 3);
    strip->CheckRadioButton(2);
    for (long i = 1; i <= 3; ++i)
        EXPECT_EQ(strip->GetButtonByIndex(i)->Checked(), i == 2);
}

TEST_F(StripTest, ButtonWidthChangeLaysOutAgain)
{
    addButtons(3);
    // With the collection out of step with the screen, the new layout comes out right just when it
    // goes by each button's position. Three buttons of 120 then make 360.
    strip->MoveButton(3, 1);
    strip->setButtonWidth(120);
    EXPECT_EQ(strip->ButtonWidth(), 120);
    EXPECT_EQ(strip->size(), QSize(360, 22));
    expectConsistent();
    strip->setButtonWidth(0);  // ignored
    EXPECT_EQ(strip->ButtonWidth(), 120);
    strip->setButtonHeight(30);
    for (const cButtonRef& b : strip->Buttons())
        EXPECT_EQ(b->height(), 30);
    EXPECT_EQ(strip->height(), 30);
}

TEST_F(StripTest, StripSurfaceShowsEveryFaceAtItsPlace)
{
    addButtons(3);
    // One checked button makes the faces differ in more than their captions, so a face copied to
    // the wrong place does not go unnoticed.
    strip->CheckRadioButton(2);
    const QImage surface = strip->StripImage();
    ASSERT_EQ(surface.size(), QSize(240, 22));
    for (const cButtonRef& b : strip->Buttons()) {
        const QImage face = b->FaceDC()->bitmap->image;
        EXPECT_EQ(surface.copy(b->left(), 0, 80, 22), face) << b->TagL;
    }
}

// The delay is what is left of the interval since the last paint and does not fall below 0. After
// 10 ms the rest is the interval less 10; at the full interval or later the paint is due at once.
TEST(StripPaint, DrawingsCloseTogetherWaitForOnePaint)
{
    struct Case {
        qint64 sinceLastPaint;
        int delay;
    } const cases[] = {
        {-1, 0}, // never painted: at once
        {0, kStripPaintIntervalMs},
        {10, kStripPaintIntervalMs - 10},
        {kStripPaintIntervalMs - 1, 1},
        {kStripPaintIntervalMs, 0},
        {10000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripPaintDelay(c.sinceLastPaint), c.delay) << c.sinceLastPaint;
}

// --- mouse ---------------------------------------------------------------------

namespace {

// Mouse events need a window on screen, so this fixture shows it and waits until it is exposed.
// Placing the strip at (0, 0) makes strip and window coordinates the same.
class StripMouseTest : public StripTest {
protected:
    void SetUp() override
    {
        StripTest::SetUp();
        strip->move(0, 0);
        addButtons(3);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QPoint centreOf(long position) const
    {
        // Gives x = 30, 110 and 190 for the three buttons. This is left of the true middle and
        // well clear of the separator gap and the close box at the right end.
        return QPoint(int((position - 1) * 80 + 30), 10);
    }
    long state(long position) const { return strip->GetButtonByIndex(position)->ButtonState(); }
};

} // namespace

TEST_F(StripMouseTest, PressMoveOffAndBackThenRelease)
{
    QSignalSpy down(strip, &cButtonBar::MouseDown);
    QSignalSpy up(strip, &cButtonBar::MouseUp);
    QTest::mousePress(strip, Qt::LeftButton, Qt::ControlModifier, centreOf(2));
    EXPECT_EQ(state(2), cButton::StatePressed);
    ASSERT_EQ(down.count(), 1);
    // The first argument is the mouse button, 1 for left and 4 for middle, the second the modifier
    // keys with 2 for Ctrl. The last one is the button that was hit.
    EXPECT_EQ(down[0][0].toInt(), 1);
    EXPECT_EQ(down[0][1].toInt(), 2);
    EXPECT_EQ(down[0][4].value<cButton*>(), strip->GetButtonByIndex(2).get());

    // The event is built by hand so that it carries the left button as still held, which sets a
    // drag apart from plain hovering.
    QMouseEvent off(QEvent::MouseMove, centreOf(3), strip->mapToGlobal(centreOf(3)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &off);
    EXPECT_EQ(state(2), cButton::StateHot);
    EXPECT_EQ(state(3), cButton::StateNormal);  // nothing else changes while pressed
    QMouseEvent back(QEvent::MouseMove, centreOf(2), strip->mapToGlobal(centreOf(2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &back);
    EXPECT_EQ(state(2), cButton::StatePressed);

    // Released over button 3, the press on button 2 ends without leaving it hot, because the
    // pointer is no longer over it.
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, centreOf(3));
    EXPECT_EQ(state(2), cButton::StateNormal);
    ASSERT_EQ(up.count(), 1);
    // The release names the button under the pointer.
    EXPECT_EQ(up[0][4].value<cButton*>(), strip->GetButtonByIndex(3).get());
}

TEST_F(StripMouseTest, HoverMovesTheHotButtonAndLeavingEndsIt)
{
    QSignalSpy moves(strip, &cButtonBar::MouseMove);
    QTest::mouseMove(strip, centreOf(1) + QPoint(1, 2));
    // Pointer moves reach the strip through the event loop, so the state is waited for and not
    // read at once.
    TAB_WAIT_FOR(state(1) == long(cButton::StateHot));
    QTest::mouseMove(strip, centreOf(2) + QPoint(1, 2));
    TAB_WAIT_FOR(state(2) == long(cButton::StateHot));
    EXPECT_EQ(state(1), cButton::StateNormal);
    ASSERT_GE(moves.count(), 2);
    EXPECT_EQ(moves.last()[4].value<cButton*>(), strip->GetButtonByIndex(2).get());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip, &leave);
    EXPECT_EQ(state(2), cButton::StateNormal);
}

TEST_F(StripMouseTest, PartOfTheStripUnderAnotherWindowShowsNoHotButton)
{
    QLabel cover(&window);
    // The label covers x 170 to 209 of button 3, which spans 160 to 239. At 230 the strip itself
    // is on top, at 180 the label is.
    cover.setGeometry(170, 0, 40, 22);
    cover.show();
    cover.raise();
    auto moveTo = [&](QPoint p) {
        QMouseEvent move(QEvent::MouseMove, p, strip->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // Sent straight to the strip, because normal delivery would hand the point at 180 to the
        // label. The strip has to find out by itself that something lies over it.
        QApplication::sendEvent(strip, &move);
    };
    moveTo(QPoint(230, 10));
    EXPECT_EQ(state(3), cButton::StateHot);
    moveTo(QPoint(180, 10));  // still button 3, but covered
    EXPECT_EQ(state(3), cButton::StateNormal);
}

TEST_F(StripMouseTest, MiddleAndDoubleClicksNameTheClickedTab)
{
    QSignalSpy down(strip, &cButtonBar::MouseDown);
    QSignalSpy dbl(strip, &cButtonBar::DblClick);
    // The checked tab differs from both clicked ones, so naming the current page in place of the
    // clicked tab would fail the checks.
    strip->CheckRadioButton(1);  // the current page is elsewhere
    QTest::mousePress(strip, Qt::MiddleButton, Qt::NoModifier, centreOf(3));
    QTest::mouseRelease(strip, Qt::MiddleButton, Qt::NoModifier, centreOf(3));
    ASSERT_EQ(down.count(), 1);
    EXPECT_EQ(down[0][0].toInt(), 4);
    EXPECT_EQ(down[0][4].value<cButton*>()->TagL, 3);
    EXPECT_EQ(state(3), cButton::StateNormal);  // only a left press shows pressed

    QTest::mouseDClick(strip, Qt::LeftButton, Qt::NoModifier, centreOf(2));
    ASSERT_EQ(dbl.count(), 1);
    // DblClick passes the point and the owner asks Hittest which tab lies there, so both have to
    // use strip coordinates.
    const QPoint at(dbl[0][0].toInt(), dbl[0][1].toInt());
    EXPECT_EQ(at, centreOf(2));
    EXPECT_EQ(strip->Hittest(at.x(), at.y())->TagL, 2);
}

// The clicked button may be gone when MouseDown returns, so the strip must not go on using it for
// the press or the release. The middle press removes tag 3, the left press removes tag 1, and tag
// 2 moves to position 1 under the pointer without taking over the pressed state.
TEST_F(StripMouseTest, OwnerMayRemoveTheClickedTabFromItsHandler)
{
    // As the owner does for a middle click, or a left click on a close box.
    QObject::connect(strip, &cButtonBar::MouseDown, [&](int, int, int, int, cButton* hit) {
        if (hit)
            strip->RemoveByIndex(hit->index);
    });
    QSignalSpy up(strip, &cButtonBar::MouseUp);
    QTest::mousePress(strip, Qt::MiddleButton, Qt::NoModifier, centreOf(3));
    QTest::mouseRelease(strip, Qt::MiddleButton, Qt::NoModifier, centreOf(3));
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, centreOf(1));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, centreOf(1));
    ASSERT_EQ(strip->count(), 1);
    EXPECT_EQ(strip->GetButtonByIndex(1)->TagL, 2);
    EXPECT_EQ(strip->GetButtonByIndex(1)->ButtonState(), cButton::StateNormal);
    ASSERT_EQ(up.count(), 2);
    // The release over the place the removed tab left names what is there now.
    EXPECT_EQ(up[1][4].value<cButton*>(), strip->GetButtonByIndex(1).get());
}

TEST_F(StripMouseTest, AutoRadioCheckChecksInsteadOfPressing)
{
    // In this mode a left press checks the button under the pointer, as CheckRadioButton does, and
    // so takes the check from the others.
    strip->setAutoRaidoCheck(true);
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, centreOf(3));
    EXPECT_TRUE(strip->GetButtonByIndex(3)->Checked());
    EXPECT_FALSE(strip->GetButtonByIndex(1)->Checked());
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, centreOf(3));
}

TEST_F(StripMouseTest, HotCurrentTabLightsItsCloseBox)
{
    // The close box shows on the current tab when it wears a skin, the setting is on and the
    // visible flag is 1. The skin flag is set on the strip and on each existing button.
    strip->LoadSkin(programFolder() + "tabs/");
    setTabCloseVi(1);
    mainGlobals().gIsTabCloseVisible = 1;
    strip->setUseSkin(true);
    strip->RefreshSkin();
    for (const cButtonRef& b : strip->Buttons())
        b->setUseSkin(true);
    strip->CheckRadioButton(2);
    // Tab 2 starts at 80 and is 80 wide. Its close box begins 21 pixels before the right end, at
    // 139, and 8 more lead to its middle at 147.
    const QPoint close(80 + 80 - 21 + 8, 12);
    QTest::mouseMove(strip, centreOf(2) + QPoint(3, 1));
    TAB_WAIT_FOR(state(2) == long(cButton::StateHot));
    QTest::mouseMove(strip, close);
    TAB_WAIT_FOR(strip->GetButtonByIndex(2)->bActive());
    QTest::mouseMove(strip, centreOf(2) + QPoint(2, 1));
    TAB_WAIT_FOR(!strip->GetButtonByIndex(2)->bActive());
    // Leaving the strip from the close box puts the close box out too.
    QTest::mouseMove(strip, close + QPoint(1, 0));
    TAB_WAIT_FOR(strip->GetButtonByIndex(2)->bActive());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip, &leave);
    EXPECT_EQ(state(2), cButton::StateNormal);
    EXPECT_FALSE(strip->GetButtonByIndex(2)->bActive());
}
