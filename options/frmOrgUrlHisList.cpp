/*
 * Lets the user prune the typed addresses in a list widget that is itself the working copy. The
 * constructor builds the controls and then loads the history; deleting and clearing touch the list
 * alone. The Delete key and the delete button end in the same handler, which turns the selection
 * into row numbers, has PlanListDelete decide, and applies the plan. Accepting reads the list back
 * into the globals and then has the main form refresh.
 */
#include "options/frmOrgUrlHisList.h"

#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "uikit/mIconHelpers.h"
#include "uikit/mListScroll.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

namespace {

// Twips to pixels (15 twips a pixel).
QRect twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

} // namespace

ListDeletePlan PlanListDelete(int count, int current, QList<int> selected)
{
    ListDeletePlan plan;
    // Covers an empty list too: with count 0 no row can pass, so the plan stays empty with focus
    // -1.
    if (current < 0 || current >= count)
        return plan;
    if (selected.size() == 1) {
        // The focused entry goes (the selected one, unless the keyboard has
        // moved the focus away from it); the next entry takes its place in
        // the selection, or the new last one when the last went.
        plan.remove = {current};
        // The focus is a row number as it stands after the removal. Of 5 rows, removing row 1
        // gives focus 1, where the next entry has moved up; removing row 4 leaves 4 rows and gives
        // focus 3.
        const int left = count - 1;
        if (left > 0)
            plan.focus = current >= left ? left - 1 : current;
        return plan;
    }
    // Highest first, so that taking one row does not shift those still to go. Sorting also brings
    // duplicates together, which std::unique needs: {1, 3, 3} becomes {3, 1}.
    std::sort(selected.begin(), selected.end(), std::greater<int>());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    for (int row : selected)
        if (row >= 0 && row < count)
            plan.remove.append(row);
    return plan;
}

frmOrgUrlHisList::frmOrgUrlHisList(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmOrgUrlHisList"));
    setWindowTitle(QStringLiteral("整理"));
    setFixedSize(5460 / 15, 2520 / 15);
    m_lstMain = new QListWidget(this);
    m_lstMain->setObjectName(QStringLiteral("lstMain"));
    m_lstMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lstMain->setGeometry(twips(0, 0, 4335, 2400));
    m_lstMain->installEventFilter(this);
    auto button = [this](const char* name, const QString& caption, QRect r) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(r);
        return b;
    };
    m_cmdDel = button("cmdDel", QStringLiteral("删除(&D)"), twips(4440, 60, 900, 330));
    m_cmdClear = button("cmdClear", QStringLiteral("清除(&L)"), twips(4440, 480, 900, 330));
    m_cmdOk = button("cmdOk", QStringLiteral("确定(&O)"), twips(4440, 1680, 900, 330));
    m_cmdCancel = button("cmdCancel", QStringLiteral("取消(&C)"), twips(4440, 2100, 900, 330));
    // Enter is OK; Escape is the dialog's reject, which is Cancel.
    m_cmdOk->setDefault(true);
    m_cmdOk->setAutoDefault(true);
    connect(m_cmdDel, &QPushButton::clicked, this, [this] { cmdDel_Click(); });
    connect(m_cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    connect(m_cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    // Must come last, as it fills the list created above.
    Form_Load();
}

void frmOrgUrlHisList::Form_Load()
{
    m_lstMain->addItems(mainGlobals().gAddressHistory);
    UpdateListHScroll(m_lstMain);
    SetFormIconsFromResource(this, QStringLiteral("aico"), true);
}

void frmOrgUrlHisList::cmdDel_Click()
{
    QList<int> selected;
    for (const QModelIndex& i : m_lstMain->selectionModel()->selectedRows())
        selected.append(i.row());
    const ListDeletePlan plan = PlanListDelete(m_lstMain->count(), m_lstMain->currentRow(), selected);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    for (int row : plan.remove)
        delete m_lstMain->takeItem(row);
    if (plan.focus >= 0) {
        m_lstMain->setCurrentRow(plan.focus, QItemSelectionModel::ClearAndSelect);
    }
    UpdateListHScroll(m_lstMain);
}

void frmOrgUrlHisList::cmdClear_Click()
{
    m_lstMain->clear();
    UpdateListHScroll(m_lstMain);
}

void frmOrgUrlHisList::cmdOk_Click()
{
    QStringList history;
    for (int i = 0; i < m_lstMain->count(); ++i)
        history.append(m_lstMain->item(i)->text());
    // The new history has to be in place before the main form is told to refresh.
    mainGlobals().gAddressHistory = history;
    mainGlobals().gAddressHistoryLoaded = true;
    if (IMainForm* main = mainGlobals().gMainForm)
        main->RefreshAddbarUrl();
    accept();
}

void frmOrgUrlHisList::cmdCancel_Click() { reject(); }

void frmOrgUrlHisList::lstMain_KeyDown(int KeyCode, int Shift)
{
    Q_UNUSED(Shift);
    if (KeyCode == Qt::Key_Delete)
        cmdDel_Click();
}

bool frmOrgUrlHisList::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_lstMain && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Delete) {
            lstMain_KeyDown(k->key(), 0);
            // Swallows the key, so the list does not handle it as well; other keys go on to the
            // base class.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}
