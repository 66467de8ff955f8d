// The toolbar customising dialog over two real toolbars and their shared
// position records.
#include "uikit/frmCmsToolbar.h"

#include "platform/cmnctrl_toolbar.h"
#include "uikit/mDrawFrame.h"

#include <QPainter>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Builds a main toolbar of four buttons and a small one of two, each with its position records,
// and opens the dialog over both. The tests work the dialog's lists and buttons, then look at the
// toolbars and records, which only OK may change.
class CmsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        makeToolbar(main, {{102, "后退"}, {103, "前进"}, {104, "停止"}, {105, "刷新"}});
        makeToolbar(small, {{101, "上一窗口"}, {102, "下一窗口"}});
        form = std::make_unique<frmCmsToolbar>();
        // Counts how often the dialog asks its owner to lay the toolbars out again.
        form->ResizeTbr = [this] { ++resized; };
        form->IniMe(&main, &small);
    }
    // Gives a toolbar one record per button, in button order, and stores the list under the
    // "desarr" tag, where the dialog finds it. Button k and record k must describe the same
    // button.
    static void makeToolbar(CmnToolbar& tb, const std::vector<std::pair<int, const char*>>& buttons)
    {
        tb.Create(nullptr, false, true, 16, 16, 0x9900, 9);
        cButtonPosList list;
        for (size_t k = 0; k < buttons.size(); ++k) {
            const QString text = QString::fromUtf8(buttons[k].second);
            tb.AddButton(buttons[k].first, text, int(k), 16);
            auto r = std::make_shared<cButtonPosInfo>();
            r->o_Pos = int(k);
            r->IniMe(text, buttons[k].first, int(k));
            list.push_back(r);
        }
        tb.Tags().Add(QStringLiteral("desarr"), list);
    }
    // Walks the positions from left to right and turns each into a button id. Hidden buttons still
    // take up a position, so they have to be left out by their state.
    static std::vector<int> shownOrder(const CmnToolbar& tb)
    {
        std::vector<int> ids;
        for (int i = 0; i < tb.ButtonCount(); ++i) {
            const int id = tb.FindButton(i, false);
            if (!(tb.GetButtonState(id) & Tb::TBSTATE_HIDDEN)) ids.push_back(id);
        }
        return ids;
    }
    static QStringList texts(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    // The list is returned by value, but its entries are shared pointers, so the tests look at the
    // very records the toolbar holds.
    static cButtonPosList desarr(CmnToolbar& tb)
    {
        return tb.Tags().ItemAs<cButtonPosList>(QStringLiteral("desarr"));
    }
    // Declared before form, so the toolbars are destroyed after the dialog that was given their
    // addresses.
    CmnToolbar main, small;
    std::unique_ptr<frmCmsToolbar> form;
    int resized = 0;
};
}  // namespace

TEST_F(CmsFixture, ShowsTheFormItsListsAndButtons)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("选择工具栏按钮"));
    EXPECT_EQ(texts(form->lstMainTbr), (QStringList{"后退", "前进", "停止", "刷新"}));
    EXPECT_EQ(texts(form->lstSmallTbr), (QStringList{"上一窗口", "下一窗口"}));
    // Nothing is selected at first, so a move button pressed straight away has no entry to act on.
    EXPECT_EQ(form->lstMainTbr->currentRow(), -1);
    EXPECT_FALSE(form->cmdSep[0]->isEnabled());
    EXPECT_FALSE(form->cmdSep[1]->isEnabled());
}

TEST_F(CmsFixture, MovesStayInsideTheListAndRepeatOnTheSameRow)
{
    // No current entry, first entry up, last entry down: nothing moves.
    QTest::mouseClick(form->cmdMoveUp[0], Qt::LeftButton);
    QTest::mouseClick(form->cmdMoveDown[0], Qt::LeftButton);
    form->lstMainTbr->setCurrentRow(0);
    QTest::mouseClick(form->cmdMoveUp[0], Qt::LeftButton);
    form->lstMainTbr->setCurrentRow(3);
    QTest::mouseClick(form->cmdMoveDown[0], Qt::LeftButton);
    EXPECT_EQ(texts(form->lstMainTbr), (QStringList{"后退", "前进", "停止", "刷新"}));

    // Down twice on the same current row swaps the same pair back.
    form->lstMainTbr->setCurrentRow(1);
    // Unchecked so that the check mark can be seen to travel with its text from row 1 to row 2.
    form->lstMainTbr->item(1)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(form->cmdMoveDown[0], Qt::LeftButton);
    EXPECT_EQ(texts(form->lstMainTbr), (QStringList{"后退", "停止", "前进", "刷新"}));
    EXPECT_EQ(form->lstMainTbr->item(2)->checkState(), Qt::Unchecked);
    // The selection stays on the row and does not follow the moved entry. The next click therefore
    // moves 停止, which is now in row 1, and so undoes the first move.
    EXPECT_EQ(form->lstMainTbr->currentRow(), 1);
    QTest::mouseClick(form->cmdMoveDown[0], Qt::LeftButton);
    EXPECT_EQ(texts(form->lstMainTbr), (QStringList{"后退", "前进", "停止", "刷新"}));
    // The small toolbar's list is its own.
    form->lstSmallTbr->setCurrentRow(1);
    // Index 0 of the button arrays belongs to the main list, index 1 to the small one.
    QTest::mouseClick(form->cmdMoveUp[1], Qt::LeftButton);
    EXPECT_EQ(texts(form->lstSmallTbr), (QStringList{"下一窗口", "上一窗口"}));
    EXPECT_EQ(texts(form->lstMainTbr), (QStringList{"后退", "前进", "停止", "刷新"}));
}

TEST_F(CmsFixture, OkRearrangesHidesAndStoresThePositions)
{
    // The rows hold ids 102, 103, 104, 105. Moving row 3 up gives 102, 103, 105, 104, and hiding
    // the first leaves 103, 105, 104 in view.
    form->lstMainTbr->setCurrentRow(3);
    QTest::mouseClick(form->cmdMoveUp[0], Qt::LeftButton);   // 刷新 before 停止
    form->lstMainTbr->item(0)->setCheckState(Qt::Unchecked);  // hide 后退
    QTest::mouseClick(form->cmdOk, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // One OK asks for one new layout, although it covers two toolbars.
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(shownOrder(main), (std::vector<int>{103, 105, 104}));
    // The hidden button keeps place 0. It is not removed, only marked hidden.
    EXPECT_EQ(main.FindButton(0, false), 102);
    const cButtonPosList stored = desarr(main);
    ASSERT_EQ(stored.size(), 4u);
    QStringList saved;
    for (const auto& r : stored) saved << r->GetSavePos();
    // A visible button saves its place counted from 0, a hidden one minus the place plus one. The
    // shift is needed because place 0 has no negative: hidden there gives -1, visible gives 0.
    EXPECT_EQ(saved, (QStringList{"-1", "1", "2", "3"}));
    // The records are stored in the new order, so index 2 now holds the button that was fourth.
    EXPECT_EQ(stored[2]->id, 105);
}

TEST_F(CmsFixture, DefaultThenOkRestoresBothToolbars)
{
    // An earlier arrangement: small toolbar swapped, a main button hidden.
    form->lstSmallTbr->setCurrentRow(1);
    QTest::mouseClick(form->cmdMoveUp[1], Qt::LeftButton);
    form->lstMainTbr->item(2)->setCheckState(Qt::Unchecked);
    form->cmdOk_Click();
    // Without this arrangement in place, restoring the default would prove nothing, so the test
    // stops here if it failed.
    ASSERT_EQ(shownOrder(small), (std::vector<int>{102, 101}));

    // This second dialog has no ResizeTbr set, so its OK also has to work without that callback.
    frmCmsToolbar again;
    again.IniMe(&main, &small);
    QTest::mouseClick(again.cmdSetToDefault, Qt::LeftButton);
    for (int i = 0; i < again.lstMainTbr->count(); ++i)
        EXPECT_EQ(again.lstMainTbr->item(i)->checkState(), Qt::Checked);
    EXPECT_EQ(texts(again.lstSmallTbr), (QStringList{"上一窗口", "下一窗口"}));
    // Default changes only the lists in the dialog. The toolbars get their first order back, and
    // the hidden button reappears, when OK is pressed.
    QTest::mouseClick(again.cmdOk, Qt::LeftButton);
    EXPECT_EQ(shownOrder(main), (std::vector<int>{102, 103, 104, 105}));
    EXPECT_EQ(shownOrder(small), (std::vector<int>{101, 102}));
}

TEST_F(CmsFixture, CancelLeavesToolbarsAndStoredListsAlone)
{
    form->lstMainTbr->setCurrentRow(0);
    QTest::mouseClick(form->cmdMoveDown[0], Qt::LeftButton);
    form->lstMainTbr->item(3)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(form->cmdCancel, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(resized, 0);
    EXPECT_EQ(shownOrder(main), (std::vector<int>{102, 103, 104, 105}));
    const cButtonPosList stored = desarr(main);
    for (size_t k = 0; k < stored.size(); ++k) {
        // Both edits above must have stayed in the dialog. Each record still has its first
        // position and is visible, as makeToolbar set it up.
        EXPECT_EQ(stored[k]->o_Pos, int(k));
        EXPECT_TRUE(stored[k]->vis);
    }
}

TEST_F(CmsFixture, DefaultThenCancelKeepsWhatIsSaved)
{
    // An arrangement on screen: a main button hidden.
    form->lstMainTbr->item(2)->setCheckState(Qt::Unchecked);
    // OK writes the hidden state to both the toolbar and its record, which is the state Cancel has
    // to preserve further down.
    form->cmdOk_Click();
    frmCmsToolbar again;
    again.IniMe(&main, &small);
    // If Default wrote to the shared records at once, Cancel could not take it back, and the next
    // saved settings would show a button that is hidden on screen.
    QTest::mouseClick(again.cmdSetToDefault, Qt::LeftButton);
    QTest::mouseClick(again.cmdCancel, Qt::LeftButton);
    // The records the settings are saved from still say what the toolbar
    // shows: the button stays hidden.
    const cButtonPosList stored = desarr(main);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_FALSE(stored[2]->vis);
    // The button at place 2 is hidden, so it saves -(2 + 1) = -3.
    EXPECT_EQ(stored[2]->GetSavePos(), QStringLiteral("-3"));
}

TEST(CmsLengths, ListAndArrayOfDifferentLengthsLeaveEntriesOut)
{
    CmnToolbar tb;
    tb.Create(nullptr, false, true, 16, 16, 0x9900, 9);
    // Three buttons but only one record below, so the dialog can list just the first.
    for (int id : {1, 2, 3}) tb.AddButton(id, QStringLiteral("b%1").arg(id), 0, 16);
    auto r = std::make_shared<cButtonPosInfo>();
    r->IniMe(QStringLiteral("only"), 1, 0);
    tb.Tags().Add(QStringLiteral("desarr"), cButtonPosList{r});
    // This toolbar was not created and has no "desarr" entry, which must simply give an empty
    // list.
    CmnToolbar empty;
    frmCmsToolbar form;
    form.IniMe(&tb, &empty);
    EXPECT_EQ(form.lstMainTbr->count(), 1);
    EXPECT_EQ(form.lstSmallTbr->count(), 0);
    form.cmdOk_Click();
    // OK must leave the two buttons without a record on the toolbar.
    EXPECT_EQ(tb.ButtonCount(), 3);
}

// Both groups are boxes on which the group frame and its caption are painted
// as the options pages paint theirs: the box's top rows (the caption and the
// frame line, above the list) are the frame's own.
TEST_F(CmsFixture, GroupsArePaintedCaptionFrames)
{
    form->resize(500, 300);
    form->show();
    // The boxes get their final size when the window is laid out, so the picture is taken only
    // once it is on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const struct {
        QWidget* box;
        const char* caption;
    } groups[] = {{form->pctStdTbr, "标准按钮栏"}, {form->pctSmlTbr, "小工具栏"}};
    for (const auto& g : groups) {
        SCOPED_TRACE(g.caption);
        ASSERT_TRUE(g.box);
        // Both pictures are brought to the same format, as a comparison between different formats
        // would fail whatever the pixels.
        const QImage shown = g.box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage expected(shown.size(), QImage::Format_RGB32);
        // Has to be set before the painter starts, so that the frame is drawn in the widget's
        // logical units on a scaled screen too.
        expected.setDevicePixelRatio(shown.devicePixelRatio());
        // A new QImage starts with undefined pixels, so it is filled before anything is painted on
        // it.
        expected.fill(Qt::black);
        {
            // The inner block ends the painter before the image is copied and compared.
            QPainter p(&expected);
            DrawCaptionFrame(p, *g.box, QString::fromUtf8(g.caption));
        }
        // The caption height in device pixels: a font height of 16 at a ratio of 2 gives 32 rows.
        // Rows below that contain the list and are not compared.
        const int rows = int(g.box->fontMetrics().height() * shown.devicePixelRatio());
        ASSERT_GT(rows, 4);
        EXPECT_EQ(shown.copy(0, 0, shown.width(), rows), expected.copy(0, 0, expected.width(), rows));
    }
}
