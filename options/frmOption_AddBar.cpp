/*
 * Edits two things that take effect at different moments. The search-address list is changed in
 * the copy m_list and reaches the program only through cmdSearchOk_Click, while an action picked
 * for a key combination goes straight into the program's globals. cmdSave_Click stores those
 * program-wide values, so list edits not confirmed before it are not part of the save. Entry 0 of
 * m_list is a placeholder: row r of the list box stands for entry r + 1, and action number n for
 * entry n, with 0 for no action.
 */
#include "options/frmOption_AddBar.h"

#include "app/AppGlobals.h"
#include "mainstate/IMainForm.h"
#include "uikit/cListMove.h"
#include "uikit/mListScroll.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The order must match the combination names Form_Load puts into cobAddbarShortkey, because the
// index of the chosen name picks the variable.
std::array<int32_t*, 6> frmOption_AddBar::ActionVariables(AppGlobals& g)
{
    return {&g.gAddbarKeyEnter, &g.gAddbarKeyCtrl,      &g.gAddbarKeyShift,
            &g.gAddbarKeyAlt,   &g.gAddbarKeyCtrlShift, &g.gAddbarKeyAltShift};
}

frmOption_AddBar::frmOption_AddBar()
{
    setObjectName(QStringLiteral("frmOption_AddBar"));
    lstSearchUrl = new QListWidget;
    lstSearchUrl->setObjectName(QStringLiteral("lstSearchUrl"));
    txtSearchTitle = LineEdit("txtSearchTitle");
    txtSearchUrl = LineEdit("txtSearchUrl");
    // The settings file gives back at most this much of a value.
    txtSearchTitle->setMaxLength(kLongestIniValue);
    txtSearchUrl->setMaxLength(kLongestIniValue);
    cmdSearchAdd = Button("cmdSearchAdd", QStringLiteral("添加"));
    cmdSearchRemove = Button("cmdSearchRemove", QStringLiteral("删除"));
    cmdSearchMoveUp = Button("cmdSearchMoveUp", QStringLiteral("移上"));
    cmdSearchMoveDown = Button("cmdSearchMoveDown", QStringLiteral("移下"));
    cmdSearchOk = Button("cmdSearchOk", QStringLiteral("确认修改"));
    cobAddbarShortkey = new QComboBox;
    cobAddbarShortkey->setObjectName(QStringLiteral("cobAddbarShortkey"));
    cobAddbarEvent = new QComboBox;
    cobAddbarEvent->setObjectName(QStringLiteral("cobAddbarEvent"));
    cmdSave = Button("cmdSave", QStringLiteral("立即保存"));
    Command1 = Button("Command1", QStringLiteral("取  消"));

    auto* layout = new QVBoxLayout(this);
    SetPageMargins(layout);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(lstSearchUrl, 1);
    auto* listButtons = new QVBoxLayout;
    for (QPushButton* b : {cmdSearchMoveUp, cmdSearchMoveDown, cmdSearchAdd, cmdSearchRemove})
        listButtons->addWidget(b);
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    layout->addLayout(listRow, 1);

    QWidget* pctReplace = CaptionBox(QStringLiteral("替换"), QStringLiteral("pctReplace"));
    auto* grid = new QGridLayout(pctReplace);
    // The caption is painted on the box itself, not by a child widget, so the top margin keeps one
    // line of text plus 2 pixels free for it.
    grid->setContentsMargins(8, fontMetrics().height() + 2, 8, 6);
    grid->addWidget(new QLabel(QStringLiteral("标题")), 0, 0);
    grid->addWidget(txtSearchTitle, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("地址")), 1, 0);
    grid->addWidget(txtSearchUrl, 1, 1);
    auto* Label5 = new QLabel(QStringLiteral("替换内容以\"{keyword}\"表示"));
    grid->addWidget(Label5, 2, 1);
    grid->addWidget(cmdSearchOk, 2, 2);
    layout->addWidget(pctReplace);

    auto* keys = new QGroupBox(QStringLiteral("键盘"));
    auto* keyRow = new QHBoxLayout(keys);
    keyRow->addWidget(cobAddbarShortkey, 1);
    keyRow->addWidget(new QLabel(QStringLiteral("=")));
    keyRow->addWidget(cobAddbarEvent, 1);
    layout->addWidget(keys);
    layout->addLayout(ButtonRow(cmdSave, Command1));

    // Typing goes into the working entry and its row at once: entry 3 is shown in row 2. The
    // signal also comes when the ListClick handler fills the field, and without a selected entry
    // the text is dropped.
    connect(txtSearchTitle, &QLineEdit::textChanged, this, [this](const QString& text) {
        const int n = SelectedEntry();
        if (n < 1)
            return;
        m_list[n].Title = text;
        lstSearchUrl->item(n - 1)->setText(text);
        UpdateListHScroll(lstSearchUrl);
    });
    connect(txtSearchUrl, &QLineEdit::textChanged, this, [this](const QString& text) {
        const int n = SelectedEntry();
        if (n >= 1)
            m_list[n].Url = text;
    });
    connect(cobAddbarShortkey, &QComboBox::currentIndexChanged, this, [this](int index) { ShowActionOf(index); });
    // activated comes only from a choice by the user, unlike currentIndexChanged. Refilling the
    // list or selecting an item from code therefore does not overwrite the stored action.
    connect(cobAddbarEvent, &QComboBox::activated, this, [this](int action) {
        const int combination = cobAddbarShortkey->currentIndex();
        if (combination < 0 || combination > 5 || action < 0)
            return;
        *ActionVariables(appGlobals())[size_t(combination)] = action;
    });
    connect(cmdSearchOk, &QPushButton::clicked, this, &frmOption_AddBar::cmdSearchOk_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmOption_AddBar::cmdSave_Click);
    // Unconfirmed list edits go away with the page; key actions already picked stay in force.
    connect(Command1, &QPushButton::clicked, this, &frmOption_AddBar::UnloadDialog);

    // Comes last because it fills the controls and relies on the connections made above.
    Form_Load();
}

// Turns the current row into an entry number, or 0 when no row is selected or the row has no
// entry. With 4 elements in m_list, row 2 gives entry 3, while row 3 gives 0 because 3 + 1 is not
// below 4.
int frmOption_AddBar::SelectedEntry() const
{
    const int row = lstSearchUrl->currentRow();
    return row >= 0 && row + 1 < m_list.size() ? row + 1 : 0;
}

void frmOption_AddBar::Form_Load()
{
    // The program's list must have the placeholder at entry 0 as well, since the rows are filled
    // from entry 1 on.
    m_list = mainGlobals().gSearchUrls.Entries;
    for (int n = 1; n < m_list.size(); ++n)
        lstSearchUrl->addItem(m_list.at(n).Title);

    mAddBarControls = new cListMove(this);
    mAddBarControls->IniMe(lstSearchUrl, cmdSearchMoveUp, cmdSearchMoveDown, cmdSearchAdd, cmdSearchRemove);
    connect(mAddBarControls, &cListMove::AddItem, this, [this](bool&, QString& newData) {
        // The new entry goes to the end with an empty address, and the same title is handed back
        // through newData so that row and entry agree.
        m_list.append(SearchUrlEntry{QStringLiteral("新建"), QString()});
        newData = QStringLiteral("新建");
    });
    connect(mAddBarControls, &cListMove::DelItem, this, [this](bool&, int& vIndex) {
        if (m_list.size() > 1 && vIndex + 1 < m_list.size())
            m_list.removeAt(vIndex + 1);
    });
    connect(mAddBarControls, &cListMove::ListClick, this, [this](int& p) {
        if (p < 0 || p + 1 >= m_list.size())
            return;
        // A copy, not a reference: setText raises textChanged, and the handlers above write into
        // m_list while the entry is still being read.
        const SearchUrlEntry e = m_list.at(p + 1);
        txtSearchTitle->setText(e.Title);
        txtSearchUrl->setText(e.Url);
    });
    const auto move = [this](int& iUp, int& iDown, qintptr& ptUp, qintptr& ptDown, qintptr& lenData) {
        // The placeholder is not counted: with 4 elements count is 3, so rows 0 to 2 are accepted
        // and stand for entries 1 to 3. A pair with a row outside that range is left alone.
        const int count = int(m_list.size()) - 1;
        if (iUp >= 0 && iUp < count && iDown >= 0 && iDown < count)
            cListMove::HandOver(m_list[iUp + 1], m_list[iDown + 1], ptUp, ptDown, lenData);
    };
    connect(mAddBarControls, &cListMove::MoveUp, this, move);
    connect(mAddBarControls, &cListMove::MoveDown, this, move);
    connect(mAddBarControls, &cListMove::AddItemAfter, this, [this] { UpdateListHScroll(lstSearchUrl); });
    connect(mAddBarControls, &cListMove::DelItemAfter, this, [this] { UpdateListHScroll(lstSearchUrl); });

    if (m_list.size() > 1) {
        // Selected only after the handlers are connected, so they are in place for this first
        // change.
        lstSearchUrl->setCurrentRow(0);
        UpdateListHScroll(lstSearchUrl);
    }
    {
        // The first item added to an empty combo box becomes current and would raise
        // currentIndexChanged, calling ShowActionOf before the action list is filled.
        const QSignalBlocker quiet(cobAddbarShortkey);
        cobAddbarShortkey->addItems({QStringLiteral("Enter"), QStringLiteral("Ctrl + Enter"),
                                     QStringLiteral("Shift + Enter"), QStringLiteral("Alt + Enter"),
                                     QStringLiteral("Ctrl + Shift + Enter"), QStringLiteral("Shift + Alt + Enter")});
    }
    FillActionList();
    cobAddbarShortkey->setCurrentIndex(0);
    // Called directly because index 0 is already current from the filling above, so
    // setCurrentIndex(0) raises no signal.
    ShowActionOf(0);
}

// Item n must stand for entry n, with "无操作" at 0, because the item index is stored as the action
// number. It runs only at load and after a commit, when m_list equals the program's list. Clearing
// loses the selection, so ShowActionOf has to follow.
void frmOption_AddBar::FillActionList()
{
    cobAddbarEvent->clear();
    cobAddbarEvent->addItem(QStringLiteral("无操作"));
    for (int n = 1; n < m_list.size(); ++n)
        cobAddbarEvent->addItem(m_list.at(n).Title);
}

void frmOption_AddBar::ShowActionOf(int combination)
{
    const int number =
        combination >= 0 && combination <= 5 ? *ActionVariables(appGlobals())[size_t(combination)] : 0;
    // With 4 items, number 3 selects the last one and number 4 selects nothing. The stored number
    // is not changed by this.
    cobAddbarEvent->setCurrentIndex(number >= 0 && number < cobAddbarEvent->count() ? number : -1);
}

void frmOption_AddBar::cmdSearchOk_Click()
{
    IMainForm* main = mainGlobals().gMainForm;
    if (main)
        main->RemoveSearchurlMenu();
    mainGlobals().gSearchUrls.Entries = m_list;
    // The user's list from now on, whatever the start could read.
    mainGlobals().gSearchUrlsLoaded = true;
    if (main)
        main->LoadSearchurlMenu();
    FillActionList();
    // The titles may have changed and the refill dropped the selection, so the action of the
    // current combination is selected again.
    ShowActionOf(cobAddbarShortkey->currentIndex());
}

void frmOption_AddBar::cmdSave_Click()
{
    // "立即保存" stores what is in force: the committed list and the keys.
    if (!RunSettingsSave(QStringLiteral("frmOption_AddBar Save")))
        return;
    ShowSaved();
    // Last step, since it closes this page and then the frame.
    UnloadDialog();
}
