// The address-history editor "整理": prunes the typed-address history of the
// address box. Entries are deleted or the list emptied on a copy; OK writes
// the copy back as the history and refills the box's list, Cancel (or the
// frame's close box) leaves the history as it was.
#pragma once
#include <QDialog>
#include <QList>

class QListWidget;
class QPushButton;

// What a delete does to a list of `count` items whose focused item is
// `current` (-1: none) with the rows in `selected` chosen: the rows to
// remove, highest first, and the row to focus and select afterwards (-1:
// none). Nothing happens without a focused item. One selected item: the
// focused item goes (the selected one unless the keyboard moved the focus
// away) and the focus and selection move to the next item (the new last one
// when the last went); otherwise every selected item goes.
struct ListDeletePlan {
    QList<int> remove;
    int focus = -1;
};
ListDeletePlan PlanListDelete(int count, int current, QList<int> selected);

class frmOrgUrlHisList : public QDialog {
public:
    explicit frmOrgUrlHisList(QWidget* owner = nullptr);

    QListWidget* lstMain() const { return m_lstMain; }
    QPushButton* cmdDel() const { return m_cmdDel; }
    QPushButton* cmdClear() const { return m_cmdClear; }
    QPushButton* cmdOk() const { return m_cmdOk; }
    QPushButton* cmdCancel() const { return m_cmdCancel; }

    void Form_Load();
    void cmdDel_Click();
    void cmdClear_Click();
    void cmdOk_Click();
    void cmdCancel_Click();
    void lstMain_KeyDown(int KeyCode, int Shift);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QListWidget* m_lstMain = nullptr;
    QPushButton* m_cmdDel = nullptr;
    QPushButton* m_cmdClear = nullptr;
    QPushButton* m_cmdOk = nullptr;
    QPushButton* m_cmdCancel = nullptr;
};
