// Page 0 "通用设置": start-up and exit switches and the home page. Six
// switches are held by the page until its save or apply writes them; two
// switch program-wide settings at once; the home page is worked out from the
// combo box at save or apply.
#pragma once
#include "options/OptionPage.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QPushButton;

class frmOption_General : public OptionPage {
    Q_OBJECT
public:
    frmOption_General();

    void Form_Load();
    void cmdSave_Click();
    void Command1_Click();

private:
    // Writes the six members, the home page and the settings; false when a
    // write failed (the user was told).
    bool WriteSettings();

    QCheckBox* Chk_Shortcut;
    QCheckBox* chkSaveWhenExit;
    QCheckBox* Chk_tip;
    QCheckBox* Chk_up;
    QCheckBox* Chk_Abnormal;
    QCheckBox* Chk_LastPage;
    QCheckBox* Chk_unload;
    QCheckBox* Chk_IsClearMemory;
    QComboBox* Combo_Url;
    QPushButton* cmdSave;
    QPushButton* Command1;

    // Check-box values (0 or 1) until save or apply writes them.
    int32_t m_gUpdate = 1;
    int32_t m_gIsLoadAbnormal = 1;
    int32_t m_IsUnload = 1;
    int32_t m_IsLoadLastPage = 1;
    int32_t m_IsClearMemory = 1;
    int32_t m_IsShortcut = 1;
};
