// Page 6 "拖拽": the action of each of the twelve drag-action slots, the
// folders that automatic saving of dragged text and pictures writes into,
// and whether new pages take drag actions. Every edit takes effect at once
// in the program-wide slots and settings; the save button stores them all.
#pragma once
#include "options/OptionPage.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

class frmOption_DragDrop : public OptionPage {
    Q_OBJECT
public:
    frmOption_DragDrop();

    void Form_Load();
    // The drop-down button of a kind's box (0 link, 1 picture, 2 text) and
    // direction: the slot's menu, then the box shows the slot's action.
    void cmdDragDrop_Click(int dragType, int direction);
    void cmdDragDropImageBrowse_Click();
    void cmdDragDropTextBrowse_Click();
    void cmdSave_Click();

    QLineEdit* ActionBox(int dragType, int direction) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Boxes and buttons by kind (0 link, 1 picture, 2 text) and direction.
    std::array<std::array<QLineEdit*, 4>, 3> m_boxes{};
    std::array<std::array<QPushButton*, 4>, 3> m_buttons{};
    QLineEdit* txtDragDropImageSavePath;
    QLineEdit* txtDragDropTextSavePath;
    QPushButton* cmdDragDropImageBrowse;
    QPushButton* cmdDragDropTextBrowse;
    QCheckBox* chkDragLink;
    QPushButton* cmdSave;
    QPushButton* Command1;
};
