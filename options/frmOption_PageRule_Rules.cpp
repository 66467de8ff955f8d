// Tab 1 of page 3: the page-rule editor over the working copy.
#include "options/frmOption_PageRule.h"
#include "app/OpenSaveDlg.h"

#include "app/AppGlobals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace options;

namespace {
// True is -1 here, the form the switches of a rule take. Enabled is kept apart: its handler writes
// 1 or 0, and the code here compares it with 1.
int16_t vbBool(bool on) { return on ? int16_t(-1) : int16_t(0); }
} // namespace

void frmOption_PageRule::buildRulesTab(QWidget* tab)
{
    lstPageRule = new QListWidget;
    lstPageRule->setObjectName(QStringLiteral("lstPageRule"));
    cmdPageRuleAdd = Button("cmdPageRuleAdd", QStringLiteral("添加"));
    cmdPageRuleDel = Button("cmdPageRuleDel", QStringLiteral("删除"));
    cmdPageRuleMoveUp = Button("cmdPageRuleMoveUp", QStringLiteral("上移"));
    cmdPageRuleMoveDown = Button("cmdPageRuleMoveDown", QStringLiteral("下移"));
    chkPageRuleEnable = CheckBox(QStringLiteral("chkPageRuleEnable"), QStringLiteral("开启页面规则"));
    txtPageRuleTitle = LineEdit("txtPageRuleTitle");
    txtPageRuleUrls = new QPlainTextEdit;
    txtPageRuleUrls->setObjectName(QStringLiteral("txtPageRuleUrls"));
    txtPageRuleUrls->setTabChangesFocus(true);
    for (int i = 0; i < 2; ++i) {
        optPageRuleType[size_t(i)] = new QRadioButton(i == 0 ? QStringLiteral("方式1") : QStringLiteral("方式2"));
        optPageRuleType[size_t(i)]->setObjectName(QStringLiteral("optPageRuleType%1").arg(i));
    }
    pctPageRuleType[0] = CaptionBox(QStringLiteral("方式1:  页面属性"), QStringLiteral("pctPageRuleType0"));
    pctPageRuleType[1] = CaptionBox(QStringLiteral("方式2:  调用外部程序"), QStringLiteral("pctPageRuleType1"));
    // The order is shared with the member list in connectRuleEditor and the value list in
    // ShowRule. All three must change together, or a box would show one switch and store another.
    const std::array<const char16_t*, 6> captions{u"下载图片", u"下载音乐",     u"下载视频",
                                                  u"允许脚本", u"允许ActiveX", u"允许JavaApplet"};
    for (size_t i = 0; i < chkPageRuleDlctl.size(); ++i)
        chkPageRuleDlctl[i] = CheckBox(QStringLiteral("chkPageRuleDlctl%1").arg(i), QString::fromUtf16(captions[i]));
    cmbPageRuleAuitpPrv = new QComboBox;
    cmbPageRuleAuitpPrv->setObjectName(QStringLiteral("cmbPageRuleAuitpPrv"));
    chkPageRuleOpenNew = CheckBox(QStringLiteral("chkPageRuleOpenNew"), QStringLiteral("总是在新窗口打开"));
    chkPageRuleInherit = CheckBox(QStringLiteral("chkPageRuleInherit"), QStringLiteral("继承"));
    chkPageRuleForceChange = CheckBox(QStringLiteral("chkPageRuleForceChange"), QStringLiteral("强制"));
    txtPageRuleExepath = LineEdit("txtPageRuleExepath");
    cmdPageRuleBrowse = Button("cmdPageRuleBrowse", QStringLiteral("..."));
    txtPageRuleParam = LineEdit("txtPageRuleParam");
    cmdSave = Button("cmdSave", QStringLiteral("立即保存"));
    Command1 = Button("Command1", QStringLiteral("取  消"));

    // Kind 0: the download boxes in two columns, then the level and the
    // three switches.
    {
        auto* l = new QVBoxLayout(pctPageRuleType[0]);
        l->setContentsMargins(6, fontMetrics().height() + 1, 6, 4);
        l->setSpacing(2);
        auto* download = new QGroupBox(QStringLiteral("下载控制"));
        auto* g = new QGridLayout(download);
        g->setVerticalSpacing(0);
        // Fills column by column, three boxes to each: box 4 goes to row 1, column 1 (4 % 3 and 4
        // / 3).
        for (int i = 0; i < 6; ++i)
            g->addWidget(chkPageRuleDlctl[size_t(i)], i % 3, i / 3);
        l->addWidget(download);
        auto* levelRow = new QHBoxLayout;
        levelRow->addWidget(new QLabel(QStringLiteral("自动过滤")));
        levelRow->addWidget(cmbPageRuleAuitpPrv, 1);
        l->addLayout(levelRow);
        auto* switches = new QHBoxLayout;
        switches->addWidget(chkPageRuleOpenNew);
        switches->addWidget(chkPageRuleInherit);
        switches->addWidget(chkPageRuleForceChange);
        l->addLayout(switches);
    }
    // Kind 1: the program and its parameters.
    {
        auto* g = new QGridLayout(pctPageRuleType[1]);
        g->setContentsMargins(6, fontMetrics().height() + 4, 6, 4);
        g->addWidget(new QLabel(QStringLiteral("路径:")), 0, 0);
        g->addWidget(txtPageRuleExepath, 0, 1);
        g->addWidget(cmdPageRuleBrowse, 0, 2);
        g->addWidget(new QLabel(QStringLiteral("参数:  (%url% = 页面url)")), 1, 0, 1, 3);
        g->addWidget(txtPageRuleParam, 2, 0, 1, 3);
        g->setRowStretch(3, 1);
    }

    auto* layout = new QVBoxLayout(tab);
    SetPageMargins(layout);
    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(lstPageRule, 1);
    auto* listButtons = new QGridLayout;
    listButtons->addWidget(cmdPageRuleAdd, 0, 0);
    listButtons->addWidget(cmdPageRuleDel, 0, 1);
    listButtons->addWidget(cmdPageRuleMoveUp, 1, 0);
    listButtons->addWidget(cmdPageRuleMoveDown, 1, 1);
    left->addLayout(listButtons);
    left->addWidget(chkPageRuleEnable);
    body->addLayout(left, 2);
    auto* right = new QVBoxLayout;
    right->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("标题")));
    titleRow->addWidget(txtPageRuleTitle, 1);
    right->addLayout(titleRow);
    auto* hint = new QLabel(QStringLiteral("不同站点用分号\";\"隔开,可以用通配符*"));
    right->addWidget(hint);
    txtPageRuleUrls->setMinimumHeight(3 * fontMetrics().height());
    right->addWidget(txtPageRuleUrls, 1);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(optPageRuleType[0]);
    kinds->addWidget(optPageRuleType[1]);
    kinds->addStretch(1);
    right->addLayout(kinds);
    right->addWidget(pctPageRuleType[0]);
    right->addWidget(pctPageRuleType[1]);
    body->addLayout(right, 3);
    layout->addLayout(body, 1);
    layout->addLayout(ButtonRow(cmdSave, Command1));

    connect(cmdSave, &QPushButton::clicked, this, &frmOption_PageRule::cmdSave_Click);
    connect(Command1, &QPushButton::clicked, this, &frmOption_PageRule::UnloadDialog);
    connectRuleEditor();
}

// Edits go straight into the working copy through current(), which is null when no row is
// selected, so typing then changes no rule. The field handlers also run when ShowRule fills the
// fields, and write to the rule being shown.
void frmOption_PageRule::connectRuleEditor()
{
    connect(lstPageRule, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_loading && row >= 0)
            ShowRule(row);
    });
    // Only the check mark is taken from the row; the text flows the other way, from the title
    // field. This runs for a text change too, so code that changes rows must set m_loading or
    // block the list's signals.
    connect(lstPageRule, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = lstPageRule->row(item);
        if (m_loading || row < 0 || row >= m_rules.size())
            return;
        m_rules[row].Enabled = item->checkState() == Qt::Checked ? 1 : 0;
    });
    connect(txtPageRuleTitle, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (PageRuleEditEntry* rule = current()) {
            rule->Title = text;
            // setText would raise itemChanged and run the handler above, so the list is silenced.
            // currentItem() exists here, since current() is non-null only for a valid row.
            const QSignalBlocker quiet(lstPageRule);
            lstPageRule->currentItem()->setText(text);
        }
    });
    txtPageRuleTitle->installEventFilter(this);
    connect(txtPageRuleUrls, &QPlainTextEdit::textChanged, this, [this] {
        if (PageRuleEditEntry* rule = current())
            rule->UrlText = txtPageRuleUrls->toPlainText();
    });
    connect(txtPageRuleExepath, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (PageRuleEditEntry* rule = current())
            rule->ExePath = text;
    });
    connect(txtPageRuleParam, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (PageRuleEditEntry* rule = current())
            rule->Params = text;
    });
    // Index -1 is the blank choice ShowRule makes for a level outside 0 to 3. It is not stored, so
    // a rule with level 7 keeps its 7 until a level is picked.
    connect(cmbPageRuleAuitpPrv, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (PageRuleEditEntry* rule = current(); rule && index >= 0)
            rule->PopupLevel = index;
    });
    const auto flag = [this](QCheckBox* b, int16_t PageRuleEditEntry::*field) {
        connect(b, &QCheckBox::toggled, this, [this, field](bool on) {
            if (PageRuleEditEntry* rule = current())
                rule->*field = vbBool(on);
        });
    };
    flag(chkPageRuleOpenNew, &PageRuleEditEntry::OpenNew);
    flag(chkPageRuleInherit, &PageRuleEditEntry::Inherit);
    flag(chkPageRuleForceChange, &PageRuleEditEntry::Force);
    const std::array<int16_t PageRuleEditEntry::*, 6> dl{&PageRuleEditEntry::Images,  &PageRuleEditEntry::BgSounds,
                                                         &PageRuleEditEntry::Videos,  &PageRuleEditEntry::Scripts,
                                                         &PageRuleEditEntry::ActiveX, &PageRuleEditEntry::JavaApplets};
    for (size_t i = 0; i < dl.size(); ++i)
        flag(chkPageRuleDlctl[i], dl[i]);
    // Unlike toggled, clicked is not raised by setChecked, so showing a rule does not rewrite its
    // Kind. After a real click ShowRule runs again, because it fills only the panel of the rule's
    // own kind: the panel that now appears may still hold the values of another rule.
    for (int kind = 0; kind < 2; ++kind)
        connect(optPageRuleType[size_t(kind)], &QRadioButton::clicked, this, [this, kind] {
            ShowKind(kind);
            if (PageRuleEditEntry* rule = current()) {
                rule->Kind = kind;
                ShowRule(CurrentRule());
            }
        });
    connect(chkPageRuleEnable, &QCheckBox::toggled, this,
            [](bool on) { appGlobals().gEnablePageRule = on ? 1 : 0; });
    connect(cmdPageRuleAdd, &QPushButton::clicked, this, &frmOption_PageRule::cmdPageRuleAdd_Click);
    connect(cmdPageRuleDel, &QPushButton::clicked, this, &frmOption_PageRule::cmdPageRuleDel_Click);
    connect(cmdPageRuleMoveUp, &QPushButton::clicked, this, &frmOption_PageRule::cmdPageRuleMoveUp_Click);
    connect(cmdPageRuleMoveDown, &QPushButton::clicked, this, &frmOption_PageRule::cmdPageRuleMoveDown_Click);
    connect(cmdPageRuleBrowse, &QPushButton::clicked, this, &frmOption_PageRule::cmdPageRuleBrowse_Click);
}

// The selection waits for the next turn of the event loop. A mouse click gives focus first and
// then places the cursor, which would clear a selection made right away.
bool frmOption_PageRule::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtPageRuleTitle && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txtPageRuleTitle, &QLineEdit::selectAll);
    return OptionPage::eventFilter(watched, event);
}

// The row is checked against m_rules because list and rules differ in length for a moment while a
// rule is added or removed. With three rules and row 2 current, removing the last rule makes this
// -1 before its row is gone.
int frmOption_PageRule::CurrentRule() const
{
    const int row = lstPageRule->currentRow();
    return row >= 0 && row < m_rules.size() ? row : -1;
}

// The pointer leads into m_rules and is good only until that list changes, so each handler takes
// it anew.
PageRuleEditEntry* frmOption_PageRule::current()
{
    const int row = CurrentRule();
    return row >= 0 ? &m_rules[row] : nullptr;
}

// Relies on m_loading being set by Form_Load. When the constructor gets here no row is current
// yet, so emptying the fields, which raises their change signals, finds no rule to write to.
void frmOption_PageRule::FillRules()
{
    const AppGlobals& g = appGlobals();
    m_rules.clear();
    // Program-wide rules start at index 1. The smaller of the count and the last index is used, so
    // a count of 5 with 4 entries reads 1 to 3, and an empty list gives no pass at all.
    const int last = std::min<int>(g.gPageRuleCount, int(g.gPageRules.size()) - 1);
    for (int i = 1; i <= last; ++i)
        m_rules.append(EditEntryFromRule(g.gPageRules.at(i)));
    cmbPageRuleAuitpPrv->clear();
    cmbPageRuleAuitpPrv->addItems({QStringLiteral("不过滤"), QStringLiteral("宽松"), QStringLiteral("一般"), QStringLiteral("严格")});
    txtPageRuleExepath->clear();
    txtPageRuleParam->clear();
    txtPageRuleTitle->clear();
    txtPageRuleUrls->clear();
    optPageRuleType[0]->setChecked(true);
    ShowKind(0);
    lstPageRule->clear();
    for (const PageRuleEditEntry& rule : m_rules) {
        auto* item = new QListWidgetItem(rule.Title, lstPageRule);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(rule.Enabled == 1 ? Qt::Checked : Qt::Unchecked);
    }
    lstPageRule->setCurrentRow(-1);
    chkPageRuleEnable->setChecked(g.gEnablePageRule == 1);
    // Rules that could not be read in this run are kept as stored: the
    // editor shows none and commits none.
    if (g.gPageRulesUnread)
        for (QWidget* w : std::initializer_list<QWidget*>{lstPageRule, cmdPageRuleAdd, cmdPageRuleDel,
                                                          cmdPageRuleMoveUp, cmdPageRuleMoveDown, txtPageRuleTitle,
                                                          txtPageRuleUrls, optPageRuleType[0], optPageRuleType[1],
                                                          pctPageRuleType[0], pctPageRuleType[1]})
            w->setEnabled(false);
}

void frmOption_PageRule::ShowKind(int kind)
{
    pctPageRuleType[0]->setVisible(kind == 0);
    pctPageRuleType[1]->setVisible(kind != 0);
}

// Loads one rule into the editor; an index outside the list does nothing. The row should already
// be current, because the handlers raised by these setters write to the current rule, not to
// index.
void frmOption_PageRule::ShowRule(int index)
{
    if (index < 0 || index >= m_rules.size())
        return;
    // A copy, because the setters below run handlers that write into m_rules while the values are
    // still being read.
    const PageRuleEditEntry rule = m_rules.at(index);
    txtPageRuleTitle->setText(rule.Title);
    txtPageRuleUrls->setPlainText(rule.UrlText);
    const int kind = rule.Kind != 0 ? 1 : 0;
    optPageRuleType[size_t(kind)]->setChecked(true);
    ShowKind(kind);
    if (rule.Kind != 0) {
        txtPageRuleExepath->setText(rule.ExePath);
        txtPageRuleParam->setText(rule.Params);
    } else {
        cmbPageRuleAuitpPrv->setCurrentIndex(rule.PopupLevel >= 0 && rule.PopupLevel <= 3 ? rule.PopupLevel : -1);
        chkPageRuleOpenNew->setChecked(rule.OpenNew != 0);
        chkPageRuleInherit->setChecked(rule.Inherit != 0);
        chkPageRuleForceChange->setChecked(rule.Force != 0);
        const std::array<int16_t, 6> dl{rule.Images, rule.BgSounds, rule.Videos,
                                        rule.Scripts, rule.ActiveX,  rule.JavaApplets};
        for (size_t i = 0; i < dl.size(); ++i)
            chkPageRuleDlctl[i]->setChecked(dl[i] != 0);
    }
}

// ShowRule is called directly as well, because currentRowChanged is not raised when the row was
// already current. Selecting comes first so that the field handlers write to the right rule.
void frmOption_PageRule::setCurrentRule(int index)
{
    lstPageRule->setCurrentRow(index);
    if (index >= 0)
        ShowRule(index);
}

// setText raises itemChanged while the old check mark is still on the row. Take A enabled above B
// disabled and move B up: row 1 gets the text A but is still unchecked, and without m_loading the
// handler would store 0 in A's Enabled. The previous flag is put back, so a call made during
// loading does not end it early.
void frmOption_PageRule::refreshListRow(int index)
{
    QListWidgetItem* item = lstPageRule->item(index);
    if (!item || index >= m_rules.size())
        return;
    const bool wasLoading = m_loading;
    m_loading = true;
    item->setText(m_rules.at(index).Title);
    item->setCheckState(m_rules.at(index).Enabled == 1 ? Qt::Checked : Qt::Unchecked);
    m_loading = wasLoading;
}

// The rule goes into m_rules before its row goes into the list, so the new row has a rule when it
// becomes current. The title ends up focused and selected, so typing replaces it.
void frmOption_PageRule::cmdPageRuleAdd_Click()
{
    if (appGlobals().gPageRulesUnread)
        return;
    m_rules.append(NewPageRule(appGlobals()));
    const int index = int(m_rules.size()) - 1;
    auto* item = new QListWidgetItem(m_rules.last().Title);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    {
        const bool wasLoading = m_loading;
        m_loading = true;
        lstPageRule->addItem(item);
        item->setCheckState(Qt::Checked);
        m_loading = wasLoading;
    }
    setCurrentRule(index);
    txtPageRuleTitle->setFocus();
    txtPageRuleTitle->selectAll();
}

void frmOption_PageRule::cmdPageRuleDel_Click()
{
    const int index = CurrentRule();
    if (index < 0)
        return;
    m_rules.removeAt(index);
    {
        // takeItem moves the current row to a neighbour before the row goes, while m_rules is
        // already shorter, so the handler would match the row number with the wrong rule. Setting
        // -1 lets setCurrentRule start from no selection.
        const QSignalBlocker quiet(lstPageRule);
        delete lstPageRule->takeItem(index);
        lstPageRule->setCurrentRow(-1);
    }
    if (m_rules.isEmpty())
        return;
    // Deleting index 2 of 3 gives min(2, 1) = 1, the new last rule; deleting index 0 gives 0, the
    // rule that moved up.
    setCurrentRule(std::min(index, int(m_rules.size()) - 1));
}

// The test covers both no current rule (-1) and the top one (0). The rows stay where they are: the
// rules are swapped, both rows are refreshed from them, and the selection then follows the moved
// rule.
void frmOption_PageRule::cmdPageRuleMoveUp_Click()
{
    const int index = CurrentRule();
    if (index <= 0)
        return;
    m_rules.swapItemsAt(index, index - 1);
    refreshListRow(index);
    refreshListRow(index - 1);
    setCurrentRule(index - 1);
}

void frmOption_PageRule::cmdPageRuleMoveDown_Click()
{
    const int index = CurrentRule();
    if (index < 0 || index >= m_rules.size() - 1)
        return;
    m_rules.swapItemsAt(index, index + 1);
    refreshListRow(index);
    refreshListRow(index + 1);
    setCurrentRule(index + 1);
}

// A chosen file reaches the rule through the text field's handler, not from here. If the dialog is
// cancelled the path stays, and focus returns to the field either way.
void frmOption_PageRule::cmdPageRuleBrowse_Click()
{
    OpenSaveDlg dlg;
    // Programs here carry no extension: every file is offered first.
    dlg.Filter = QStringLiteral("*.*|*.*|*.exe|*.exe");
    if (dlg.ShowOpen(this))
        txtPageRuleExepath->setText(dlg.FileName);
    txtPageRuleExepath->setFocus();
}

// Builds the program's form of the list, in which index 0 is a blank entry that is not counted:
// three working rules give 4 entries and a count of 3, and none give one entry and a count of 0.
// List and count must be replaced together, as FillRules reads both.
void frmOption_PageRule::CommitRules()
{
    AppGlobals& g = appGlobals();
    if (g.gPageRulesUnread)
        return;
    QList<PageRuleEntry> rules{PageRuleEntry{}};
    for (const PageRuleEditEntry& e : m_rules)
        rules.append(RuleFromEditEntry(e));
    g.gPageRules = rules;
    g.gPageRuleCount = int(rules.size()) - 1;
}
