// The dialog in which the user chooses which buttons the main toolbar and
// the small toolbar show, and in which order. The toolbars change only on
// OK; the lists share the toolbars' own position records ("desarr").
#pragma once
#include "uikit/cButtonPosInfo.h"
#include <QDialog>
#include <functional>

class CmnToolbar;
class QListWidget;
class QPushButton;

class frmCmsToolbar : public QDialog {
    Q_OBJECT
public:
    explicit frmCmsToolbar(QWidget* owner = nullptr);

    // Keeps both toolbars, copies their "desarr" lists and fills the lists.
    void IniMe(CmnToolbar* nTbrMain, CmnToolbar* nTbrSmall);
    // Run after OK has rearranged the toolbars: fits the small toolbar's
    // band (the main window's ResizeTbr).
    std::function<void()> ResizeTbr;

    // Controls; index 0 serves the main toolbar, 1 the small toolbar.
    // The two groups: boxes on which the group frame and its caption are
    // painted (DrawCaptionFrame).
    QWidget* pctStdTbr = nullptr;
    QWidget* pctSmlTbr = nullptr;
    QListWidget* lstMainTbr = nullptr;
    QListWidget* lstSmallTbr = nullptr;
    QPushButton* cmdMoveUp[2] = {};
    QPushButton* cmdMoveDown[2] = {};
    QPushButton* cmdSep[2] = {};
    QPushButton* cmdSetToDefault = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdMoveUp_Click(int Index);
    void cmdMoveDown_Click(int Index);
    void cmdSetToDefault_Click();
    void cmdOk_Click();
    void cmdCancel_Click();

private:
    void Form_Load();
    void FillButtonList(CmnToolbar* tbr, QListWidget* list, const cButtonPosList& arr);
    void ApplyButtonList(CmnToolbar* tbr, QListWidget* list, cButtonPosList& arr);
    void MoveItemDown(QListWidget* list, cButtonPosList& arr);
    void MoveItemUp(QListWidget* list, cButtonPosList& arr);
    static void SwapObjects(std::shared_ptr<cButtonPosInfo>& a, std::shared_ptr<cButtonPosInfo>& b);
    static void SwapListItems(QListWidget* list, int i, int j);

    CmnToolbar* mTbrMain = nullptr;
    cButtonPosList mMainButtons;
    CmnToolbar* mTbrSmall = nullptr;
    cButtonPosList mSmallButtons;
};
