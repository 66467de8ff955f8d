/*
 * Edits the pop-up and URL filter settings straight in the program-wide AppGlobals object. The
 * constructor builds the widgets, connects them and calls Form_Load() last, so filling the page
 * already runs the change handlers. The two check boxes and the level box write their setting on
 * each change, whereas the pattern rows live in lstFliterList until cmdFilterOK_Click() copies
 * them over. Both Form_Load() and cmdFilterOK_Click() keep to the same list layout, in which entry
 * 0 is a blank and the patterns start at 1. When gUrlFilterUnread is set, neither the editing
 * controls nor the confirm button can change that list.
 */
#include "options/frmOption_BlockPop.h"

#include "app/AppGlobals.h"
#include "app/mSettingIO.h"
#include "options/mOptionDecisions.h"
#include "uikit/mListScroll.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace options;

namespace {
// Handed to both the tooltip in Form_Load() and the message in cmdFilterOK_Click(), so the two
// name the list alike.
const QString kFilterList = QStringLiteral("网址过滤列表");
} // namespace


frmOption_BlockPop::frmOption_BlockPop()
{
    setObjectName(QStringLiteral("frmOption_BlockPop"));
    cobPvnPop = new QComboBox;
    cobPvnPop->setObjectName(QStringLiteral("cobPvnPop"));
    chkBlockWebDialog = new QCheckBox(QStringLiteral("屏蔽网页对话框(仅winxp sp2以上)"));
    chkBlockWebDialog->setObjectName(QStringLiteral("chkBlockWebDialog"));
    chkFliterEnable = new QCheckBox(QStringLiteral("不弹出下列URL的窗口(可用*)"));
    chkFliterEnable->setObjectName(QStringLiteral("chkFliterEnable"));
    txtAddFliter = new QLineEdit;
    txtAddFliter->setObjectName(QStringLiteral("txtAddFliter"));
    lstFliterList = new QListWidget;
    lstFliterList->setObjectName(QStringLiteral("lstFliterList"));
    cmdAddFliter = Button("cmdAddFliter", QStringLiteral("添加(&A)"));
    cmdEditFilter = Button("cmdEditFilter", QStringLiteral("修改(&E)"));
    cmdDelFliter = Button("cmdDelFliter", QStringLiteral("删除(&D)"));
    cmdFilterOK = Button("cmdFilterOK", QStringLiteral("确认修改"));
    cmdSave = Button("cmdSave", QStringLiteral("保  存"));
    Command1 = Button("Command1", QStringLiteral("取  消"));

    auto* layout = new QVBoxLayout(this);
    SetPageMargins(layout);
    auto* levelRow = new QHBoxLayout;
    levelRow->addWidget(new QLabel(QStringLiteral("自动过滤")));
    levelRow->addWidget(cobPvnPop);
    levelRow->addStretch(1);
    layout->addLayout(levelRow);
    auto* Label18 = new QLabel(QStringLiteral(
        "当新开页面在鼠标左键单击或按下Enter后的一定时间内发生时,那么判断这个不是自动弹出的页面"));
    Label18->setWordWrap(true);
    layout->addWidget(Label18);
    layout->addWidget(chkBlockWebDialog);

    QWidget* pctUrlf = CaptionBox(QStringLiteral("URL过滤"), QStringLiteral("pctUrlf"));
    auto* grid = new QGridLayout(pctUrlf);
    grid->setContentsMargins(8, fontMetrics().height() + 2, 8, 8);
    grid->addWidget(chkFliterEnable, 0, 0, 1, 2);
    grid->addWidget(txtAddFliter, 1, 0);
    grid->addWidget(cmdAddFliter, 1, 1);
    // The list spans rows 2 to 5 while the three buttons sit in rows 2 to 4; the stretch on row 5
    // takes the spare height and keeps the buttons together at the top.
    grid->addWidget(lstFliterList, 2, 0, 4, 1);
    grid->addWidget(cmdEditFilter, 2, 1);
    grid->addWidget(cmdDelFliter, 3, 1);
    grid->addWidget(cmdFilterOK, 4, 1);
    grid->setRowStretch(5, 1);
    layout->addWidget(pctUrlf, 1);
    layout->addLayout(ButtonRow(cmdSave, Command1));

    // Index -1 means that no item is shown. It must not reach the setting, or a level outside the
    // list would be lost.
    connect(cobPvnPop, &QComboBox::currentIndexChanged, this, [](int index) {
        if (index >= 0)
            appGlobals().gPreventPopWindow = index;
    });
    connect(chkBlockWebDialog, &QCheckBox::toggled, this,
            [this] { appGlobals().gBlockWebDialog = chkBlockWebDialog->isChecked() ? 1 : 0; });
    connect(chkFliterEnable, &QCheckBox::toggled, this,
            [this] { appGlobals().gEnableUrlFilter = chkFliterEnable->isChecked() ? 1 : 0; });
    // Row -1 is reported when nothing is current; skipping it leaves the typed text alone and
    // avoids asking for an item that does not exist.
    connect(lstFliterList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            txtAddFliter->setText(lstFliterList->item(row)->text());
    });
    txtAddFliter->installEventFilter(this);
    connect(cmdAddFliter, &QPushButton::clicked, this, &frmOption_BlockPop::cmdAddFliter_Click);
    connect(cmdEditFilter, &QPushButton::clicked, this, &frmOption_BlockPop::cmdEditFilter_Click);
    connect(cmdDelFliter, &QPushButton::clicked, this, &frmOption_BlockPop::cmdDelFliter_Click);
    connect(cmdFilterOK, &QPushButton::clicked, this, &frmOption_BlockPop::cmdFilterOK_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmOption_BlockPop::cmdSave_Click);
    connect(Command1, &QPushButton::clicked, this, &frmOption_BlockPop::UnloadDialog);

    Form_Load();
}

// Copies the settings into the widgets. addItems() appends to the level box, so this relies on
// running once per page.
void frmOption_BlockPop::Form_Load()
{
    AppGlobals& g = appGlobals();
    {
        // Filling the list selects nothing by itself.
        const QSignalBlocker quiet(cobPvnPop);
        // Qt makes item 0 current when the first items enter an empty combo box. Unblocked, that
        // signal would write level 0 over a stored level 2 before the code below reads it; the -1
        // then undoes the selection.
        cobPvnPop->addItems({QStringLiteral("不过滤"), QStringLiteral("宽松"), QStringLiteral("一般"), QStringLiteral("严格")});
        cobPvnPop->setCurrentIndex(-1);
    }
    // A level outside the list shows no item and stays as it is.
    if (g.gPreventPopWindow >= 0 && g.gPreventPopWindow <= 3)
        cobPvnPop->setCurrentIndex(g.gPreventPopWindow);
    else
        cobPvnPop->setCurrentIndex(-1);
    // Only 1 counts as on. A stored 2 leaves the new box unchecked, which emits no toggled signal,
    // so the setting keeps its 2 until the user clicks.
    chkBlockWebDialog->setChecked(g.gBlockWebDialog == 1);
    lstFliterList->clear();
    // Patterns run from index 1, so the last usable index is the size less one, even if the count
    // claims more. With a count of 3 and 3 entries, last is 2 and rows 1 and 2 are shown; an empty
    // list gives -1 and the loop does not run.
    const int last = std::min<int>(g.gUrlFilterCount, int(g.gUrlFilters.size()) - 1);
    for (int i = 1; i <= last; ++i)
        lstFliterList->addItem(g.gUrlFilters.at(i));
    UpdateListHScroll(lstFliterList);
    chkFliterEnable->setChecked(g.gEnableUrlFilter == 1);
    // A filter list that could not be read in this run is neither shown
    // nor edited here: it is kept as it is stored. "确认修改" stays to say why.
    if (g.gUrlFilterUnread) {
        for (QWidget* w : std::initializer_list<QWidget*>{txtAddFliter, lstFliterList, cmdAddFliter, cmdEditFilter,
                                                          cmdDelFliter})
            w->setEnabled(false);
        lstFliterList->setToolTip(ListNotReadText(kFilterList, ConfigDatPath()));
    }
}

bool frmOption_BlockPop::eventFilter(QObject* watched, QEvent* event)
{
    // Return is the main key and Enter the one on the keypad. Answering true ends the key press
    // here, so it adds a pattern and does nothing else in the window.
    if (watched == txtAddFliter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmdAddFliter_Click();
            return true;
        }
    }
    return OptionPage::eventFilter(watched, event);
}

// Hands AddFilterPattern() a copy of the rows together with the typed text. When it answers true,
// the last entry of that copy becomes the new row; otherwise the list box stays as it was.
void frmOption_BlockPop::cmdAddFliter_Click()
{
    QStringList items;
    for (int i = 0; i < lstFliterList->count(); ++i)
        items << lstFliterList->item(i)->text();
    if (AddFilterPattern(items, txtAddFliter->text()))
        lstFliterList->addItem(items.last());
    UpdateListHScroll(lstFliterList);
}

// Replaces the text of the current row in place. Without a current row, or when the typed text
// yields an empty pattern, nothing changes.
void frmOption_BlockPop::cmdEditFilter_Click()
{
    QListWidgetItem* item = lstFliterList->currentItem();
    const QString s = FilterPatternFromText(txtAddFliter->text());
    if (item && !s.isEmpty())
        item->setText(s);
}

void frmOption_BlockPop::cmdDelFliter_Click()
{
    const int row = lstFliterList->currentRow();
    if (row >= 0) {
        const QString typed = txtAddFliter->text();
        // takeItem() hands ownership to the caller, so the item has to be deleted here.
        delete lstFliterList->takeItem(row);
        if (lstFliterList->count() > 0) {
            // After the removal row 0 may already be current, and selecting it again would emit
            // nothing. Passing through -1 forces the row change that puts the first pattern into
            // the text box.
            lstFliterList->setCurrentRow(-1);
            lstFliterList->setCurrentRow(0);
        } else {
            // With no rows left there is no pattern to show, so the box gets back the text it held
            // before the removal.
            txtAddFliter->setText(typed);
        }
    }
    UpdateListHScroll(lstFliterList);
}

void frmOption_BlockPop::cmdFilterOK_Click()
{
    AppGlobals& g = appGlobals();
    if (g.gUrlFilterUnread) {
        TellListNotRead(QStringLiteral("frmOption_BlockPop FilterOK"), kFilterList, ConfigDatPath());
        return;
    }
    // Starts with the blank entry 0 that Form_Load() skips. Two rows give a size of 3 and a count
    // of 2; an empty list box gives a size of 1 and a count of 0.
    QStringList filters{QString()};
    for (int i = 0; i < lstFliterList->count(); ++i)
        filters << lstFliterList->item(i)->text();
    g.gUrlFilters = filters;
    g.gUrlFilterCount = int(filters.size()) - 1;
}

// A failed save leaves the page open. Rows not yet confirmed are still in the list box alone and
// have not reached the settings by this point.
void frmOption_BlockPop::cmdSave_Click()
{
    if (!RunSettingsSave(QStringLiteral("frmOption_BlockPop Save")))
        return;
    ShowSaved();
    UnloadDialog();
}
