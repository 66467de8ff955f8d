// A main window that does nothing, for tests of windows that only need one
// to exist: derive and override what the test watches.
#pragma once
#include "mainstate/IMainForm.h"

class MainFormStub : public IMainForm {
public:
    int NewWebbrowser(const QString&, frmBrowser**, bool&, bool, int, bool) override { return 0; }
    void UnloadBrowser(int) override {}
    void CheckTab(int) override {}
    void ActiveMe() override {}
    QWidget* hMDIClient() override { return nullptr; }
    QComboBox* cmbAdd() override { return nullptr; }
    QComboBox* cmbSearch() override { return nullptr; }
    void LocationURLText(const QString&) override {}
    void ChangeCaption(QString&) override {}
    void ChangeStatusText(const QString&, int) override {}
    void DrawURLIco() override {}
    QWidget* Pct_progress() override { return nullptr; }
    QPixmap GetTrueIco(const QString&) override { return {}; }
    IToolbarButtons* m_cTbrMain() override { return nullptr; }
    IToolbarButtons* m_cTbrSmall() override { return nullptr; }
    void SetTbrBtnState_AutoPvntPop(int) override {}
    void UpdateButtonColor() override {}
    void PopPageRuleMenu(int, int) override {}
    SaveResult ApplyProxyChange() override { return SaveResult::Ok(); }
};
