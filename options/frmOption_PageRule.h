// Page 3: tab 0 "页面属性" (the download-control switches every new page
// starts with and the commands every page runs after its document loads,
// in force from the click on) and tab 1 "页面规则" (a working copy of the
// page rules, committed by either save button, and the switch that turns
// page rules on).
#pragma once
#include "options/OptionPage.h"
#include "options/mOptionDecisions.h"

#include <QList>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class frmOption_PageRule : public OptionPage {
    Q_OBJECT
public:
    frmOption_PageRule();

    void ShowWindow(bool bShow, int iTab) override;
    void Form_Load();
    // Both save buttons: commit the rule list, save, tell, close.
    void cmdSave_Click();

    // The rule editor's operations, as their buttons run them.
    void cmdPageRuleAdd_Click();
    void cmdPageRuleDel_Click();
    void cmdPageRuleMoveUp_Click();
    void cmdPageRuleMoveDown_Click();
    void cmdPageRuleBrowse_Click();
    // Replaces the program-wide rules by the working copy.
    void CommitRules();

    const QList<options::PageRuleEditEntry>& WorkingRules() const { return m_rules; }
    // The current rule (0-based), -1 when none.
    int CurrentRule() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPropertiesTab(QWidget* tab);
    void buildRulesTab(QWidget* tab);
    void connectRuleEditor();
    void FillRules();
    void ShowRule(int index);
    void ShowKind(int kind);
    void setCurrentRule(int index);
    void refreshListRow(int index);
    // The current rule, or null.
    options::PageRuleEditEntry* current();

    std::array<QWidget*, 2> pctTab{};
    bool m_loading = false;

    // Tab 0.
    std::array<QCheckBox*, 7> chkGDlctl{};
    QCheckBox* chkRun_NoFloat = nullptr;
    QCheckBox* chkRun_NoObject = nullptr;
    QCheckBox* chkRun_NoMouseLimit = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;

    // Tab 1.
    QListWidget* lstPageRule = nullptr;
    QPushButton* cmdPageRuleAdd = nullptr;
    QPushButton* cmdPageRuleDel = nullptr;
    QPushButton* cmdPageRuleMoveUp = nullptr;
    QPushButton* cmdPageRuleMoveDown = nullptr;
    QCheckBox* chkPageRuleEnable = nullptr;
    QLineEdit* txtPageRuleTitle = nullptr;
    QPlainTextEdit* txtPageRuleUrls = nullptr;
    std::array<QRadioButton*, 2> optPageRuleType{};
    std::array<QWidget*, 2> pctPageRuleType{};
    std::array<QCheckBox*, 6> chkPageRuleDlctl{};
    QComboBox* cmbPageRuleAuitpPrv = nullptr;
    QCheckBox* chkPageRuleOpenNew = nullptr;
    QCheckBox* chkPageRuleInherit = nullptr;
    QCheckBox* chkPageRuleForceChange = nullptr;
    QLineEdit* txtPageRuleExepath = nullptr;
    QPushButton* cmdPageRuleBrowse = nullptr;
    QLineEdit* txtPageRuleParam = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* Command1 = nullptr;

    QList<options::PageRuleEditEntry> m_rules;
};
