/*
 * Lets the user reorder, show and hide the buttons of two toolbars while working on copies of
 * their button records. IniMe has to run first: it copies the records and fills the two lists from
 * them. The move buttons change a list and its copy in step, because OK pairs rows and records by
 * index. Check marks stay in the list rows until OK, which writes order and visibility to the
 * toolbars and stores the edited records with them.
 */
#include "uikit/frmCmsToolbar.h"

#include "app/mSettingIO.h"
#include "platform/cmnctrl_toolbar.h"
#include "uikit/mDrawFrame.h"
#include "uikit/mIconHelpers.h"

#include <QGridLayout>
#include <QPainter>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kDesArr = QStringLiteral("desarr");

// A box that paints the group frame and its caption over itself.
class CaptionFrameBox : public QWidget {
public:
    explicit CaptionFrameBox(const QString& caption) : m_caption(caption)
    {
        // The caption is only painted, so assistive software gets it from the accessible name.
        setAccessibleName(caption);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        DrawCaptionFrame(painter, *this, m_caption);
    }

private:
    QString m_caption;
};

// Hands the list and buttons back through the reference arguments. They are made without a parent;
// the layout installed on the box makes them its children, so the box deletes them.
QWidget* buildGroup(const QString& caption, QListWidget*& list, QPushButton*& up,
                    QPushButton*& down, QPushButton*& sep)
{
    auto* box = new CaptionFrameBox(caption);
    list = new QListWidget;
    up = new QPushButton(QStringLiteral("上移"));
    down = new QPushButton(QStringLiteral("下移"));
    sep = new QPushButton(QStringLiteral("分隔符"));
    sep->setEnabled(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addWidget(sep);
    buttons->addStretch();
    auto* row = new QHBoxLayout(box);
    // Inside the frame, below its caption.
    const int top = box->fontMetrics().height() + 4;
    row->setContentsMargins(8, top, 8, 8);
    row->addWidget(list, 1);
    row->addLayout(buttons);
    return box;
}
}  // namespace

frmCmsToolbar::frmCmsToolbar(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("选择工具栏按钮"));
    pctStdTbr = buildGroup(QStringLiteral("标准按钮栏"), lstMainTbr, cmdMoveUp[0], cmdMoveDown[0], cmdSep[0]);
    pctSmlTbr = buildGroup(QStringLiteral("小工具栏"), lstSmallTbr, cmdMoveUp[1], cmdMoveDown[1], cmdSep[1]);
    cmdSetToDefault = new QPushButton(QStringLiteral("默认值"));
    cmdOk = new QPushButton(QStringLiteral("确定(&O)"));
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"));
    cmdOk->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cmdSetToDefault);
    bottom->addStretch();
    bottom->addWidget(cmdOk);
    bottom->addWidget(cmdCancel);
    auto* grid = new QGridLayout(this);
    grid->addWidget(pctStdTbr, 0, 0);
    grid->addWidget(pctSmlTbr, 0, 1);
    grid->addLayout(bottom, 1, 0, 1, 2);
    // The lambdas capture i by value, since the loop variable is gone when a click arrives.
    for (int i = 0; i < 2; ++i) {
        connect(cmdMoveUp[i], &QPushButton::clicked, this, [this, i] { cmdMoveUp_Click(i); });
        connect(cmdMoveDown[i], &QPushButton::clicked, this, [this, i] { cmdMoveDown_Click(i); });
    }
    connect(cmdSetToDefault, &QPushButton::clicked, this, &frmCmsToolbar::cmdSetToDefault_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmCmsToolbar::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmCmsToolbar::cmdCancel_Click);
    Form_Load();
}

void frmCmsToolbar::Form_Load()
{
    SetFormIconsFromResource(this, QStringLiteral("aico"), true);
}

void frmCmsToolbar::IniMe(CmnToolbar* nTbrMain, CmnToolbar* nTbrSmall)
{
    mTbrMain = nTbrMain;
    mTbrSmall = nTbrSmall;
    // Copies of the toolbars' records: until OK nothing the dialog does
    // reaches the records the settings are saved from, so that "默认值"
    // followed by "取消(&C)" leaves the saved arrangement as it is on screen.
    const auto copyOf = [](CmnToolbar* tbr) {
        cButtonPosList out;
        if (!tbr) return out;
        // Clones the record itself, not just its shared pointer. A null record stays null so that
        // the ones after it keep their index.
        for (const auto& rec : tbr->Tags().ItemAs<cButtonPosList>(kDesArr))
            out.push_back(rec ? std::make_shared<cButtonPosInfo>(*rec) : nullptr);
        return out;
    };
    mMainButtons = copyOf(mTbrMain);
    mSmallButtons = copyOf(mTbrSmall);
    FillButtonList(mTbrMain, lstMainTbr, mMainButtons);
    FillButtonList(mTbrSmall, lstSmallTbr, mSmallButtons);
}

// Rebuilds the rows from the records. The shorter of toolbar and array sets the limit: 10 buttons
// and 8 records give at most 8 rows. A null toolbar gives an empty list.
void frmCmsToolbar::FillButtonList(CmnToolbar* tbr, QListWidget* list, const cButtonPosList& arr)
{
    list->clear();
    const int count = tbr ? tbr->ButtonCount() : 0;
    // Entries the array does not have are left out.
    for (int i = 0; i < count && i < int(arr.size()); ++i) {
        if (!arr[i]) continue;
        auto* item = new QListWidgetItem(arr[i]->Description, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(arr[i]->vis ? Qt::Checked : Qt::Unchecked);
    }
    // With no current row, the move buttons do nothing until the user picks one.
    list->setCurrentRow(-1);
}

// Settles the toolbar from the first position on, so the positions before i already hold their
// final buttons. For buttons A B C and the wanted order C A B, C is found at 2 and moved to 0; A
// and B are then already at 1 and 2.
void frmCmsToolbar::ApplyButtonList(CmnToolbar* tbr, QListWidget* list, cButtonPosList& arr)
{
    if (!tbr) return;
    for (int i = 0; i < int(arr.size()); ++i) {
        if (!arr[i]) continue;
        arr[i]->Pos = i;
        const int index = tbr->FindButton(arr[i]->id, true);
        if (index >= 0) tbr->MoveButton(index, i);
        // The user's check mark enters the record only here; without a row the record keeps its
        // visibility.
        if (QListWidgetItem* item = list->item(i)) arr[i]->vis = item->checkState() == Qt::Checked;
        tbr->ShowButton(arr[i]->id, arr[i]->vis);
    }
    // The edited list takes the place of the stored one, so the next IniMe starts from this
    // arrangement.
    tbr->Tags().Remove(kDesArr);
    tbr->Tags().Add(kDesArr, arr);
}

void frmCmsToolbar::MoveItemDown(QListWidget* list, cButtonPosList& arr)
{
    const int i = list->currentRow();
    // Covers no selection (-1) and the last row: of 5 rows, row 3 can still trade with row 4, but
    // row 4 stays.
    if (i < 0 || i >= list->count() - 1) return;
    if (i + 1 < int(arr.size())) SwapObjects(arr[i], arr[i + 1]);
    SwapListItems(list, i, i + 1);
}

void frmCmsToolbar::MoveItemUp(QListWidget* list, cButtonPosList& arr)
{
    const int i = list->currentRow();
    // Row 0 has nothing above it, so the first row that can move is 1.
    if (i < 1 || i >= list->count()) return;
    if (i < int(arr.size())) SwapObjects(arr[i], arr[i - 1]);
    SwapListItems(list, i, i - 1);
}

void frmCmsToolbar::SwapObjects(std::shared_ptr<cButtonPosInfo>& a, std::shared_ptr<cButtonPosInfo>& b)
{
    std::swap(a, b);
}

// Exchanges what the rows show and leaves the item objects in place. The check state has to travel
// with the text, because a mark changed by hand is not yet in the record.
void frmCmsToolbar::SwapListItems(QListWidget* list, int i, int j)
{
    QListWidgetItem* a = list->item(i);
    QListWidgetItem* b = list->item(j);
    if (!a || !b) return;
    const QString text = a->text();
    const Qt::CheckState check = a->checkState();
    a->setText(b->text());
    a->setCheckState(b->checkState());
    b->setText(text);
    b->setCheckState(check);
}

void frmCmsToolbar::cmdMoveUp_Click(int Index)
{
    if (Index == 0) MoveItemUp(lstMainTbr, mMainButtons);
    else MoveItemUp(lstSmallTbr, mSmallButtons);
}

void frmCmsToolbar::cmdMoveDown_Click(int Index)
{
    if (Index == 0) MoveItemDown(lstMainTbr, mMainButtons);
    else MoveItemDown(lstSmallTbr, mSmallButtons);
}

void frmCmsToolbar::cmdSetToDefault_Click()
{
    // Resets the copies only. Refilling the lists from them discards check marks set by hand.
    cButtonPosInfo::SetToDefault(mMainButtons);
    cButtonPosInfo::SetToDefault(mSmallButtons);
    FillButtonList(mTbrMain, lstMainTbr, mMainButtons);
    FillButtonList(mTbrSmall, lstSmallTbr, mSmallButtons);
}

void frmCmsToolbar::cmdOk_Click()
{
    ApplyButtonList(mTbrMain, lstMainTbr, mMainButtons);
    ApplyButtonList(mTbrSmall, lstSmallTbr, mSmallButtons);
    // The order the user sees is the one to keep from now on.
    MarkToolbarOrderLoaded(QStringLiteral("main"));
    MarkToolbarOrderLoaded(QStringLiteral("small"));
    // Called once both toolbars have their new order and visibility; the callback may be unset.
    if (ResizeTbr) ResizeTbr();
    accept();
}

void frmCmsToolbar::cmdCancel_Click()
{
    // Nothing needs undoing, since the edits so far are only in the copies and the list rows.
    reject();
}
