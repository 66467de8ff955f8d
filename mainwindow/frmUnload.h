// The close confirmation: asked when the user closes the main window with
// more than one page open. Its check boxes write [Unload] at once; Yes closes
// the main window without asking again, No only this window.
#pragma once
#include <QDialog>

class QCheckBox;
class QPushButton;

class frmUnload : public QDialog {
    Q_OBJECT
public:
    explicit frmUnload(QWidget* owner = nullptr);

    QCheckBox* Chk_LastPage() const { return m_Chk_LastPage; }
    QCheckBox* Chk_unload() const { return m_Chk_unload; }
    QPushButton* Command1() const { return m_Command1; }
    QPushButton* Command2() const { return m_Command2; }

    void Chk_LastPage_Click();
    void Chk_unload_Click();
    void Command1_Click();
    void Command2_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* m_Chk_LastPage = nullptr;
    QCheckBox* m_Chk_unload = nullptr;
    QPushButton* m_Command1 = nullptr;
    QPushButton* m_Command2 = nullptr;
};
