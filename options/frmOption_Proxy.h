// Page 8 "代理设置": the list of proxy servers, edited in a working copy;
// "立即保存" makes it the program's list and has the main window apply it
// (the proxy menu, the proxy in force, the stored list). Which proxy is in
// use is chosen in the proxy menu, not here.
#pragma once
#include "options/OptionPage.h"

#include "app/AppGlobals.h"

#include <QList>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class frmOption_Proxy : public OptionPage {
    Q_OBJECT
public:
    frmOption_Proxy();

    void Form_Load();
    void cmdAdd_Click();
    void cmdDel_Click();
    void cmdSave_Click();

    const QList<ProxyEntry>& WorkingList() const { return m_list; }

private:
    void ShowEntry(int index);
    // The current entry, or null.
    ProxyEntry* current();

    QListWidget* lstProxyList;
    QPushButton* cmdAdd;
    QPushButton* cmdDel;
    QLineEdit* txtName;
    QLineEdit* txtAddress;
    QLineEdit* txtPort;
    QCheckBox* chkByPass;
    QPlainTextEdit* txtByPass;
    QPushButton* cmdSave;
    QPushButton* Command1;
    QList<ProxyEntry> m_list;
    ProxyEntry m_template;
};

// The main window's step after the proxy list changed: the proxy menu, the
// proxy in force and the stored list follow the program's list.
[[nodiscard]] SaveResult ApplyProxyListChange();
