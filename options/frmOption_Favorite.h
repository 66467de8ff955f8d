// Page 7 "收藏夹": where the favourites come from (the system folder or one
// of the user's choice) and how they show (single-column menus, hidden
// files). The edits stay in the page until its save, which checks the
// folder, sets the program-wide settings and rebuilds the favourites menus
// and tree at once; the settings save stores them.
#pragma once
#include "options/OptionPage.h"

#include <cstdint>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class clsTooptip;

class frmOption_Favorite : public OptionPage {
    Q_OBJECT
public:
    frmOption_Favorite();
    ~frmOption_Favorite() override;

    // The folder a custom path stands for: a path that begins with "." is
    // taken below the program folder, any other as typed.
    static QString CustomFolder(const QString& typed);

    void Form_Load();
    void cmdFavorite_Browse_Click();
    void cmdSave_Click();

private:
    void SetPathEnabled(bool on);

    QRadioButton* optFavorite_Path_Default;
    QRadioButton* optFavorite_Path_Cus;
    QLineEdit* txtFavorite_Path;
    QPushButton* cmdFavorite_Browse;
    QCheckBox* chkFavorite_SinglLine;
    QCheckBox* chkFavorite_Showhidden;
    QPushButton* cmdSave;
    QPushButton* Command1;
    std::unique_ptr<clsTooptip> m_pathTip;

    int32_t m_useDefault = 1;
    QString m_path;
    int32_t m_singleLine = 1;
    int32_t m_showHidden = 0;
};
