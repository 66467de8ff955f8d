// One entry of the main window's page table: the page window, its tab button
// on the tab strip, and the status text the page last showed while it was the
// active page. A slot can take its page off the tab strip and bring it back.
#pragma once
#include "uikit/cButton.h"

#include <QPointer>
#include <QString>

class cButtonBar;
class frmBrowser;

class cLBrowser {
public:
    cLBrowser() = default;
    ~cLBrowser();
    cLBrowser(const cLBrowser&) = delete;
    cLBrowser& operator=(const cLBrowser&) = delete;

    QString StatusText;
    QPointer<frmBrowser> webForm;
    cButtonRef TabBtn;
    // "ul" while the main window closes the page.
    QString Tag;

    // Adopts vNewForm, or makes a new page window and hands it back through
    // it when it is null.
    void IniMe(cButtonBar* BtnBar, frmBrowser*& vNewForm);

    bool Hided() const { return m_hided; }
    void setHided(bool v);

private:
    bool m_hided = false;
    long m_savedIndex = 0;
    long m_savedTag = 0;
    QPointer<cButtonBar> m_bar;
};
