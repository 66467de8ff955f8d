// Page 4: tab 0 "鼠标设置" (middle-button scrolling and the two rocker
// gestures) and tab 1 "鼠标手势" (the gesture editor). Every change is in
// force at once in the program-wide settings, rockers and gesture table;
// the next settings save stores it. The page has no buttons of its own.
#pragma once
#include "input/cMouseEvent.h"
#include "options/OptionPage.h"
#include "uikit/cUpDown.h"

#include <array>

class CmnListView;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmOption_Mouse : public OptionPage {
    Q_OBJECT
public:
    frmOption_Mouse();
    ~frmOption_Mouse() override;

    void ShowWindow(bool bShow, int iTab) override;
    void Form_Load();

    void cmdMouseHandDir_Click(int index);
    void cmdMouseHandDirBlank_Click();
    void cmdMouseHandAdd_Click();
    void cmdMouseHandDel_Click();
    void cmdMouseHandUpdateHand_Click();
    void cmbMouseHandEventType_Click();
    void cmbMouseHandEventList_Click();
    void m_cLvwMouseHand_ItemChange(int row, int newState, int oldState);

    CmnListView* GestureList() const { return m_cLvwMouseHand; }
    const GestureDirections& EditedHand() const { return m_editedHand; }

private:
    void buildSettingsPanel(QWidget* panel);
    void buildGesturePanel(QWidget* panel);
    void CreateGestureListView();
    void FillBuiltinCommandList();
    void FillPluginCommandList();
    void ShowEntryCommand(cCallByName& command);
    void ShowEditedHand();
    // The first selected row, -1 when none.
    int SelectedRow() const;

    std::array<QWidget*, 2> pctMouse{};
    bool m_loading = false;
    bool m_filling = false;
    GestureDirections m_editedHand{};

    QRadioButton* optRollmodeDown = nullptr;
    QRadioButton* optRollmodeClick = nullptr;
    QLineEdit* txtScrollRate1 = nullptr;
    QLineEdit* txtScrollRate2 = nullptr;
    QCheckBox* chkInvertDir = nullptr;
    QComboBox* cmbMouseEventLeftRight = nullptr;
    QComboBox* cmbMouseEventRightLeft = nullptr;
    QWidget* fraScrollSpeed = nullptr;
    QGridLayout* m_rateGrid = nullptr;
    cUpDown m_upDown1;
    cUpDown m_upDown2;

    std::array<QPushButton*, 4> cmdMouseHandDir{};
    QPushButton* cmdMouseHandDirBlank = nullptr;
    QLabel* labMouseHandShow = nullptr;
    QWidget* pctMouseHand_HoldLvw = nullptr;
    CmnListView* m_cLvwMouseHand = nullptr;
    QComboBox* cmbMouseHandEventType = nullptr;
    QComboBox* cmbMouseHandEventList = nullptr;
    QPushButton* cmdMouseHandAdd = nullptr;
    QPushButton* cmdMouseHandDel = nullptr;
    QPushButton* cmdMouseHandUpdateHand = nullptr;
};
