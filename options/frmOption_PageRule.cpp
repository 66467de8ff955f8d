// The window of page 3 as a whole and its tab 0.
#include "options/frmOption_PageRule.h"

#include "app/AppGlobals.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using namespace options;

namespace {
// The order here is the index of chkGDlctl and must match the captions in buildPropertiesTab. The
// pointers lead into g itself, so a write through them changes the program-wide value at once.
std::array<int16_t*, 7> downloadVariables(AppGlobals& g)
{
    return {&g.gDlctlImage,  &g.gDlctlBgSound,    &g.gDlctlVideo,    &g.gDlctlScript,
            &g.gDlctlActiveX, &g.gDlctlJavaApplet, &g.gDlctlDlActiveX};
}
} // namespace

// Form_Load has to come last, because it uses widgets of both tabs without a null check. Both
// panes stay hidden until ShowWindow picks one.
frmOption_PageRule::frmOption_PageRule()
{
    setObjectName(QStringLiteral("frmOption_PageRule"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        pctTab[size_t(i)] = new QWidget(this);
        pctTab[size_t(i)]->setObjectName(QStringLiteral("pctTab%1").arg(i));
        pctTab[size_t(i)]->setAutoFillBackground(true);
        pctTab[size_t(i)]->setBackgroundRole(QPalette::Button);
        pctTab[size_t(i)]->hide();
        layout->addWidget(pctTab[size_t(i)]);
    }
    buildPropertiesTab(pctTab[0]);
    buildRulesTab(pctTab[1]);
    Form_Load();
}

void frmOption_PageRule::buildPropertiesTab(QWidget* tab)
{
    auto* layout = new QVBoxLayout(tab);
    SetPageMargins(layout);
    auto* download = new QGroupBox(QStringLiteral("下载控制"));
    auto* d = new QVBoxLayout(download);
    d->setSpacing(1);
    const std::array<const char16_t*, 7> captions{u"下载图片",  u"下载音乐",       u"下载视频",  u"允许脚本",
                                                  u"允许ActiveX", u"允许JavaApplet", u"下载ActiveX"};
    for (size_t i = 0; i < chkGDlctl.size(); ++i) {
        chkGDlctl[i] = new QCheckBox(QString::fromUtf16(captions[i]));
        chkGDlctl[i]->setObjectName(QStringLiteral("chkGDlctl%1").arg(i));
        d->addWidget(chkGDlctl[i]);
        // Stored as -1 or 0. Form_Load checks the box for any nonzero value, and that change runs
        // this handler too, so a stored 1 becomes -1 when the page opens.
        connect(chkGDlctl[i], &QCheckBox::toggled, this, [this, i](bool on) {
            *downloadVariables(appGlobals())[i] = on ? int16_t(-1) : int16_t(0);
        });
    }
    QWidget* pctTodoAfterLoad = CaptionBox(QStringLiteral("页面加载后"), QStringLiteral("pctTodoAfterLoad"));
    auto* after = new QVBoxLayout(pctTodoAfterLoad);
    after->setContentsMargins(8, fontMetrics().height() + 2, 8, 6);
    auto* run = new QGroupBox(QStringLiteral("运行命令"));
    auto* r = new QVBoxLayout(run);
    r->setSpacing(1);
    chkRun_NoFloat = new QCheckBox(QStringLiteral("去除漂浮物"));
    chkRun_NoFloat->setObjectName(QStringLiteral("chkRun_NoFloat"));
    chkRun_NoObject = new QCheckBox(QStringLiteral("不显示Object"));
    chkRun_NoObject->setObjectName(QStringLiteral("chkRun_NoObject"));
    chkRun_NoMouseLimit = new QCheckBox(QStringLiteral("去除鼠标限制"));
    chkRun_NoMouseLimit->setObjectName(QStringLiteral("chkRun_NoMouseLimit"));
    for (QCheckBox* b : {chkRun_NoFloat, chkRun_NoObject, chkRun_NoMouseLimit})
        r->addWidget(b);
    after->addWidget(run);
    // These three flags hold 1 or 0, unlike the download switches, and Form_Load tests them with
    // == 1. A -1 written here would show as unchecked the next time.
    connect(chkRun_NoFloat, &QCheckBox::toggled, this, [](bool on) { appGlobals().gCmdNoFloat = on ? 1 : 0; });
    connect(chkRun_NoObject, &QCheckBox::toggled, this, [](bool on) { appGlobals().gCmdNoObject = on ? 1 : 0; });
    connect(chkRun_NoMouseLimit, &QCheckBox::toggled, this,
            [](bool on) { appGlobals().gCmdNoMouseLimit = on ? 1 : 0; });

    auto* row = new QHBoxLayout;
    row->addWidget(download, 1);
    row->addWidget(pctTodoAfterLoad, 1, Qt::AlignTop);
    layout->addLayout(row);
    layout->addStretch(1);
    Command2 = new QPushButton(QStringLiteral("立即保存"));
    Command2->setObjectName(QStringLiteral("Command2"));
    Command3 = new QPushButton(QStringLiteral("取  消"));
    Command3->setObjectName(QStringLiteral("Command3"));
    layout->addLayout(ButtonRow(Command2, Command3));
    connect(Command2, &QPushButton::clicked, this, &frmOption_PageRule::cmdSave_Click);
    connect(Command3, &QPushButton::clicked, this, &frmOption_PageRule::UnloadDialog);
}

// Tab 1 is the rules pane and any other iTab falls to the properties pane. Hiding leaves the
// choice of pane as it was.
void frmOption_PageRule::ShowWindow(bool bShow, int iTab)
{
    if (bShow) {
        const bool rules = iTab == 1;
        pctTab[1]->setVisible(rules);
        pctTab[0]->setVisible(!rules);
    }
    setVisible(bShow);
}

// m_loading keeps the rule list's handlers quiet while FillRules adds rows; otherwise setting a
// row's check mark would write to m_rules. The check boxes of tab 0 do not look at it, so their
// handlers do run here.
void frmOption_PageRule::Form_Load()
{
    m_loading = true;
    FillRules();
    AppGlobals& g = appGlobals();
    const std::array<int16_t*, 7> dl = downloadVariables(g);
    for (size_t i = 0; i < chkGDlctl.size(); ++i)
        chkGDlctl[i]->setChecked(*dl[i] != 0);
    chkRun_NoFloat->setChecked(g.gCmdNoFloat == 1);
    chkRun_NoObject->setChecked(g.gCmdNoObject == 1);
    chkRun_NoMouseLimit->setChecked(g.gCmdNoMouseLimit == 1);
    m_loading = false;
}

// The programs are checked before CommitRules, so that a No leaves the program-wide rules
// untouched. Once committed, the rules stay in AppGlobals even if RunSettingsSave fails; the page
// then stays open and no success is told.
void frmOption_PageRule::cmdSave_Click()
{
    const int missing = FirstRuleWithMissingProgram(m_rules);
    if (missing >= 0) {
        const PageRuleEditEntry& rule = m_rules.at(missing);
        const QString question = QStringLiteral("规则“%1”调用的外部程序不存在：\n%2\n仍然保存吗？")
                                     .arg(rule.Title, rule.ExePath);
        // Only Yes goes on, and No is the default button. Otherwise tab 1 opens on the rule in
        // question and nothing is committed.
        if (QMessageBox::question(this, Title(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
            QMessageBox::Yes) {
            ShowWindow(true, 1);
            setCurrentRule(missing);
            return;
        }
    }
    CommitRules();
    if (!RunSettingsSave(QStringLiteral("frmOption_PageRule Save")))
        return;
    ShowSaved();
    UnloadDialog();
}
