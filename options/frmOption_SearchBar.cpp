/*
 * Edits the program's engine list in place. gSearchEngines counts from 1 with index 0 unused,
 * while the rows of lstSearchUrl count from 0, so row r stands for engine r + 1. FillList draws
 * the rows and wires a new cListMove, whose signals carry adds, deletes and moves into the global
 * list. Command2_Click stores one new engine and cmdSave_Click the whole list, both writing the
 * file first and changing memory after. m_current, m_shownUrl and m_pendingAdd tie the text boxes
 * and an unfinished add to that list.
 */
#include "options/frmOption_SearchBar.h"
#include "platform/failurereason.h"

#include "app/AppGlobals.h"
#include "app/mSettingIO.h"
#include "options/mSearchEngineFile.h"
#include "platform/SaveResult.h"
#include "uikit/cListMove.h"
#include "uikit/clsTooptip.h"
#include "uikit/mListScroll.h"
#include "uikit/mStartupMenus.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using namespace options;

namespace {
// Row text for an engine with an empty Title; the entry itself keeps the empty string.
const QString kSeparatorRow = QStringLiteral("--------------");

// Parent, title and text are set before Create. The caller owns the result and must keep it for as
// long as the box needs its tip, as the two members do.
std::unique_ptr<clsTooptip> tipFor(QWidget* box, const QString& title, const QString& text)
{
    auto tip = std::make_unique<clsTooptip>();
    tip->setParentHwnd(box);
    tip->setToolTipTitle(title);
    tip->setToolTipText(text);
    tip->Create();
    return tip;
}
} // namespace

frmOption_SearchBar::frmOption_SearchBar()
{
    setObjectName(QStringLiteral("frmOption_SearchBar"));
    lstSearchUrl = new QListWidget;
    lstSearchUrl->setObjectName(QStringLiteral("lstSearchUrl"));
    txtSearchTitle = LineEdit("txtSearchTitle");
    txtSearchUrl = LineEdit("txtSearchUrl");
    cmdSearchMoveUp = Button("cmdSearchMoveUp", QStringLiteral("移上"));
    cmdSearchMoveDown = Button("cmdSearchMoveDown", QStringLiteral("移下"));
    cmdSearchAdd = Button("cmdSearchAdd", QStringLiteral("添加"));
    cmdSearchRemove = Button("cmdSearchRemove", QStringLiteral("删除"));
    Command2 = Button("Command2", QStringLiteral("保存添加"));
    cmdSave = Button("cmdSave", QStringLiteral("保  存"));
    Command1 = Button("Command1", QStringLiteral("关 闭"));

    auto* layout = new QVBoxLayout(this);
    SetPageMargins(layout);
    auto* group = new QGroupBox(QStringLiteral("搜索栏定制"));
    auto* g = new QGridLayout(group);
    g->addWidget(lstSearchUrl, 0, 0, 1, 3);
    auto* moves = new QVBoxLayout;
    for (QPushButton* b : {cmdSearchMoveUp, cmdSearchMoveDown, cmdSearchAdd, cmdSearchRemove})
        moves->addWidget(b);
    moves->addStretch(1);
    g->addLayout(moves, 0, 3);
    auto* Label3 = new QLabel(QStringLiteral("标题"));
    Label3->setObjectName(QStringLiteral("Label3"));
    auto* Label4 = new QLabel(QStringLiteral("地址"));
    Label4->setObjectName(QStringLiteral("Label4"));
    auto* Label5 = new QLabel(QStringLiteral("替换内容以\"{keyword}\"表示"));
    Label5->setObjectName(QStringLiteral("Label5"));
    g->addWidget(Label3, 1, 0);
    g->addWidget(txtSearchTitle, 1, 1, 1, 2);
    g->addWidget(Label4, 2, 0);
    g->addWidget(txtSearchUrl, 2, 1, 1, 2);
    g->addWidget(Label5, 3, 1);
    g->addWidget(Command2, 3, 3);
    layout->addWidget(group, 1);
    layout->addLayout(ButtonRow(cmdSave, Command1));

    connect(Command2, &QPushButton::clicked, this, &frmOption_SearchBar::Command2_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmOption_SearchBar::cmdSave_Click);
    connect(Command1, &QPushButton::clicked, this, &frmOption_SearchBar::UnloadDialog);

    Form_Load();
}

// Defined here because the header only declares clsTooptip, and destroying the unique_ptr members
// needs the full type.
frmOption_SearchBar::~frmOption_SearchBar() = default;

void frmOption_SearchBar::Form_Load()
{
    FillList();
    m_titleTip = tipFor(txtSearchTitle, QStringLiteral("标题输入框"), QStringLiteral("标题为空则添加分割线"));
    m_urlTip = tipFor(txtSearchUrl, QStringLiteral("地址输入框"), QStringLiteral("搜索地址的关键字请用{keyword}替代"));
}

void frmOption_SearchBar::FillList()
{
    AppGlobals& g = appGlobals();
    lstSearchUrl->clear();
    // Both limits count: with gSearchEngineCount 3 and four elements, engines 1 to 3 become rows 0
    // to 2, and a shorter list ends the loop before at() goes out of range.
    for (int i = 1; i <= g.gSearchEngineCount && i < g.gSearchEngines.size(); ++i) {
        const QString& title = g.gSearchEngines.at(i).Title;
        lstSearchUrl->addItem(title.isEmpty() ? kSeparatorRow : title);
    }
    // Deleting the old helper also drops its connections; otherwise old handlers would stay wired
    // after each refill. FillList must therefore not be called from one of the handlers below,
    // while the helper is still emitting.
    delete mAddBarControls;
    mAddBarControls = new cListMove(this);
    mAddBarControls->IniMe(lstSearchUrl, cmdSearchMoveUp, cmdSearchMoveDown, cmdSearchAdd, cmdSearchRemove);
    connect(mAddBarControls, &cListMove::ListClick, this, [this](int& row) { ListClick(row); });
    connect(mAddBarControls, &cListMove::AddItem, this, [this](bool&, QString& newData) {
        AppGlobals& a = appGlobals();
        m_pendingAdd = true;
        // Fits the size to the count so that append lands at the new last index: with three
        // engines the size becomes 4, the entry goes to index 4 and the count to 4. An empty list
        // gets its unused index 0 this way.
        a.gSearchEngines.resize(a.gSearchEngineCount + 1);
        a.gSearchEngines.append(SearchEngineEntry{QString(), QStringLiteral("新建"), QString(), 0, QString(), QString()});
        a.gSearchEngineCount += 1;
        newData = QStringLiteral("新建");
    });
    connect(mAddBarControls, &cListMove::AddItemAfter, this, [this] { UpdateListHScroll(lstSearchUrl); });
    // The file is changed before memory, so a declined question or a failed write sets cancel and
    // leaves the engine list and its count as they were.
    connect(mAddBarControls, &cListMove::DelItem, this, [this](bool& cancel, int& row) {
        AppGlobals& a = appGlobals();
        if (row < 0 || row >= a.gSearchEngineCount) {
            cancel = true;
            return;
        }
        const SearchEngineEntry engine = a.gSearchEngines.at(row + 1);
        const QString shown = engine.Title.isEmpty() ? QStringLiteral("分隔线") : engine.Title;
        if (QMessageBox::question(this, Title(), QStringLiteral("你确定要删除搜索菜单 ") + shown + QStringLiteral(" 吗?"),
                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            cancel = true;
            return;
        }
        bool found = false;
        const SaveResult deleted = DeleteEngineSection(SearchEngineFilePath(), engine, &found);
        if (!ReportSave(QStringLiteral("frmOption_SearchBar Delete"), deleted)) {
            cancel = true;
            return;
        }
        // An engine without a section in the file is only logged; it still leaves the list.
        if (!found)
            appGlobals().gErrorLog.AddLog(QStringLiteral("frmOption_SearchBar Delete: no section holds ") + engine.Name,
                                          true);
        // Deleting row 1 of three removes engine 2. A gSearchEngine of 3 then becomes 2 below,
        // while a deleted current engine falls back to 1, or to 0 when no engine is left.
        a.gSearchEngines.removeAt(row + 1);
        a.gSearchEngineCount -= 1;
        // The count is already lowered, so this holds only when the last engine went, the one a
        // pending add refers to.
        if (row + 1 > a.gSearchEngineCount)
            m_pendingAdd = false;
        // The current engine of the search box stays the same engine.
        if (a.gSearchEngine > row + 1)
            a.gSearchEngine -= 1;
        else if (a.gSearchEngine == row + 1 || a.gSearchEngine > a.gSearchEngineCount)
            a.gSearchEngine = a.gSearchEngineCount > 0 ? 1 : 0;
        if (a.gSearchEngineCount == 0)
            m_current = 0;
        EnginesChanged();
    });
    connect(mAddBarControls, &cListMove::DelItemAfter, this, [this] {
        UpdateListHScroll(lstSearchUrl);
        // No engine is left to load into the boxes, so they are emptied here.
        if (lstSearchUrl->count() == 0) {
            txtSearchTitle->clear();
            txtSearchUrl->clear();
        }
    });
    // A swap is the same in both directions, so MoveUp and MoveDown share it; rows outside the
    // list are ignored. Only memory changes here, and the file follows with cmdSave_Click.
    const auto move = [](int& iUp, int& iDown, qintptr&, qintptr&, qintptr&) {
        AppGlobals& a = appGlobals();
        if (iUp >= 0 && iUp < a.gSearchEngineCount && iDown >= 0 && iDown < a.gSearchEngineCount)
            a.gSearchEngines.swapItemsAt(iUp + 1, iDown + 1);
    };
    connect(mAddBarControls, &cListMove::MoveUp, this, move);
    connect(mAddBarControls, &cListMove::MoveDown, this, move);

    UpdateListHScroll(lstSearchUrl);
    // The boxes show engine 1 while the list itself has no selected row.
    if (lstSearchUrl->count() > 0) {
        int first = 0;
        ListClick(first);
    } else {
        m_current = 0;
    }
}

void frmOption_SearchBar::ListClick(int row)
{
    const AppGlobals& g = appGlobals();
    if (row < 0 || row >= g.gSearchEngineCount)
        return;
    const SearchEngineEntry& e = g.gSearchEngines.at(row + 1);
    txtSearchTitle->setText(e.Title);
    txtSearchUrl->setText(e.Url);
    m_shownUrl = e.Url;
    m_current = row + 1;
}

void frmOption_SearchBar::EnginesChanged() { FillEngineMenu(); }

bool frmOption_SearchBar::ReportSave(const QString& label, const SaveResult& result)
{
    if (result)
        return true;
    // The log gets the bare reason under the label, the user the text SaveFailureText makes of the
    // result.
    appGlobals().gErrorLog.AddLog(label + QLatin1Char(' ') + result.reason, true);
    Tell(QMessageBox::Warning, SaveFailureText(result));
    return false;
}

void frmOption_SearchBar::Command2_Click()
{
    AppGlobals& g = appGlobals();
    const QString title = txtSearchTitle->text();
    const QString url = txtSearchUrl->text();
    const EngineAddress check = CheckEngineAddress(url);
    if (check == EngineAddress::NoKeyword) {
        QMessageBox::question(this, Title(), EngineAddressMessage(check), QMessageBox::Yes | QMessageBox::No);
        return;
    }
    if (check != EngineAddress::Ok) {
        Tell(QMessageBox::Warning, EngineAddressMessage(check));
        return;
    }
    bool refused = false;
    const SaveResult added = AddEngineSection(SearchEngineFilePath(), title, url, &refused);
    // Checked before ReportSave, because a refusal is told with its own message and makes no log
    // line here.
    if (refused) {
        Tell(QMessageBox::Warning, failure::UserReason(added.reason));
        return;
    }
    if (!ReportSave(QStringLiteral("frmOption_SearchBar Add"), added))
        return;
    Tell(QMessageBox::Information, QStringLiteral("成功添加搜索菜单 ") + title + QStringLiteral("\r\n地址为") + url +
                                 QStringLiteral(" "));
    // The engine "添加" appended takes what was stored; without one the
    // stored engine is appended now, so that list and file stay in step.
    if (!m_pendingAdd || g.gSearchEngineCount < 1) {
        g.gSearchEngines.resize(g.gSearchEngineCount + 1);
        g.gSearchEngines.append(SearchEngineEntry{});
        g.gSearchEngineCount += 1;
    }
    m_pendingAdd = false;
    // Taken after the append, which may move the elements. An entry that was pending keeps its
    // other fields and gets only these three.
    SearchEngineEntry& last = g.gSearchEngines[g.gSearchEngineCount];
    last.Name = title;
    last.Title = title;
    last.Url = url;
    EnginesChanged();
    // Redraws the rows from memory, which also puts engine 1 back into the boxes.
    FillList();
}

void frmOption_SearchBar::cmdSave_Click()
{
    AppGlobals& g = appGlobals();
    // The list in memory takes the save's changes only once they are stored.
    QList<SearchEngineEntry> engines = g.gSearchEngines;
    int32_t count = g.gSearchEngineCount;
    // Only the address of the engine now in the boxes is taken over; with m_current 0 the list is
    // saved as it stands.
    if (m_current >= 1 && m_current <= count) {
        const EngineAddress check = CheckEditedEngineAddress(m_shownUrl, txtSearchUrl->text());
        if (check != EngineAddress::Ok) {
            Tell(QMessageBox::Warning, EngineAddressMessage(check));
            return;
        }
        engines[m_current].Url = txtSearchUrl->text();
    }
    if (!ReportSave(QStringLiteral("frmOption_SearchBar Save"), SaveEngineSections(SearchEngineFilePath(), engines, count)))
        return;
    g.gSearchEngines = std::move(engines);
    g.gSearchEngineCount = count;
    // A choice past the end, such as 5 with four engines, falls back to engine 1, or to 0 with
    // none.
    if (g.gSearchEngine > g.gSearchEngineCount)
        g.gSearchEngine = g.gSearchEngineCount > 0 ? 1 : 0;
    EnginesChanged();
    ShowSaved();
    UnloadDialog();
}
