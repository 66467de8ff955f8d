// Page 2 "地址栏": the address box's search-address list (a working copy
// committed with "确认修改") and the action of Enter in the address box for
// each of six key combinations (in force from the click on).
#pragma once
#include "mainstate/MainGlobals.h"
#include "options/OptionPage.h"

#include <QList>
#include <array>
#include <cstdint>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class cListMove;
struct AppGlobals;

class frmOption_AddBar : public OptionPage {
    Q_OBJECT
public:
    frmOption_AddBar();

    void Form_Load();
    void cmdSearchOk_Click();
    void cmdSave_Click();

    // The working list, entries 1..count (entry 0 holds nothing).
    const QList<SearchUrlEntry>& WorkingList() const { return m_list; }
    // The program-wide action numbers in the order of the combination list.
    static std::array<int32_t*, 6> ActionVariables(AppGlobals& g);

private:
    void FillActionList();
    // Selects the stored number of a combination in the action list; a
    // number without an item leaves the list without a selection.
    void ShowActionOf(int combination);
    int SelectedEntry() const;

    QListWidget* lstSearchUrl;
    QLineEdit* txtSearchTitle;
    QLineEdit* txtSearchUrl;
    QPushButton* cmdSearchAdd;
    QPushButton* cmdSearchRemove;
    QPushButton* cmdSearchMoveUp;
    QPushButton* cmdSearchMoveDown;
    QPushButton* cmdSearchOk;
    QComboBox* cobAddbarShortkey;
    QComboBox* cobAddbarEvent;
    QPushButton* cmdSave;
    QPushButton* Command1;
    cListMove* mAddBarControls = nullptr;
    QList<SearchUrlEntry> m_list{SearchUrlEntry{}};
};
