// The address-history editor: which entries a delete removes, and that only
// OK changes the history and refills the address box.
#include "BarsFixture.h"

#include "options/frmOrgUrlHisList.h"
#include "support/QStringPrinter.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

TEST(AddressHistoryEditorPlan, DeleteRemovesTheSelectionAndMovesTheFocus)
{
    struct Case { int count, current; QList<int> selected; QList<int> remove; int focus; };
    const Case cases[] = {
        {3, -1, {}, {}, -1},           // nothing focused: nothing happens
        {3, 2, {2}, {2}, 1},           // the last one: the new last one is selected
        {3, 0, {0}, {0}, 0},           // the next one moves up into the place
        {1, 0, {0}, {0}, -1},          // the list is empty afterwards
        {5, 1, {0, 4, 2}, {4, 2, 0}, -1}, // several, whatever the focus
        {3, 1, {}, {}, -1},            // none selected
        // One selected and the focus moved elsewhere with the keyboard:
        // the focused entry goes.
        {4, 3, {1}, {3}, 2},
        {4, 0, {2}, {0}, 0},
    };
    for (const Case& c : cases) {
        const ListDeletePlan plan = PlanListDelete(c.count, c.current, c.selected);
        EXPECT_EQ(plan.remove, c.remove) << c.count << "/" << c.current;
        EXPECT_EQ(plan.focus, c.focus) << c.count << "/" << c.current;
    }
}

class AddressHistoryEditorTest : public BarsFixture {
protected:
    static QStringList items(QListWidget* l)
    {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    }
};

TEST_F(AddressHistoryEditorTest, OnlyOkReplacesTheHistoryAndRefillsTheBox)
{
    openWindow();
    const QStringList history{QStringLiteral("http://a/"), QStringLiteral("http://b/"), QStringLiteral("http://c/")};
    mainGlobals().gAddressHistory = history;
    main->RefreshAddbarUrl();
    {
        frmOrgUrlHisList dlg(main.get());
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("整理"));
        EXPECT_EQ(items(dlg.lstMain()), history);
        dlg.cmdClear_Click();
        EXPECT_EQ(dlg.lstMain()->count(), 0);
        dlg.cmdCancel()->click();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    EXPECT_EQ(mainGlobals().gAddressHistory, history);
    {
        frmOrgUrlHisList dlg(main.get());
        dlg.lstMain()->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
        dlg.show();
        QTest::keyClick(dlg.lstMain(), Qt::Key_Delete);
        EXPECT_EQ(items(dlg.lstMain()), (QStringList{QStringLiteral("http://a/"), QStringLiteral("http://c/")}));
        EXPECT_EQ(dlg.lstMain()->currentRow(), 1);
        EXPECT_EQ(mainGlobals().gAddressHistory, history); // not yet
        // The focus moved up with the keyboard, the selection left behind:
        // Delete takes the focused entry.
        QTest::keyClick(dlg.lstMain(), Qt::Key_Up, Qt::ControlModifier);
        ASSERT_EQ(dlg.lstMain()->currentRow(), 0);
        ASSERT_EQ(dlg.lstMain()->selectionModel()->selectedRows().size(), 1);
        QTest::keyClick(dlg.lstMain(), Qt::Key_Delete);
        EXPECT_EQ(items(dlg.lstMain()), QStringList{QStringLiteral("http://c/")});
        dlg.lstMain()->insertItem(0, QStringLiteral("http://a/"));
        dlg.cmdOk()->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(mainGlobals().gAddressHistory, (QStringList{QStringLiteral("http://a/"), QStringLiteral("http://c/")}));
    EXPECT_EQ(main->cmbAdd()->count(), 2);
    {
        frmOrgUrlHisList dlg(main.get());
        dlg.cmdClear_Click();
        dlg.cmdOk_Click();
    }
    EXPECT_TRUE(mainGlobals().gAddressHistory.isEmpty());
    EXPECT_EQ(main->cmbAdd()->count(), 0);
}
