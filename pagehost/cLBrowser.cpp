/*
 * Links a page window with its tab button and takes both out of view or back together, remembering
 * the button's index and tag in between.
 */
#include "pagehost/cLBrowser.h"

#include "pagehost/frmBrowser.h"
#include "uikit/cButtonBar.h"

cLBrowser::~cLBrowser() = default;

void cLBrowser::IniMe(cButtonBar* BtnBar, frmBrowser*& vNewForm)
{
    if (!vNewForm)
        vNewForm = new frmBrowser;
    webForm = vNewForm;
    m_bar = BtnBar;
    m_hided = false;
}

void cLBrowser::setHided(bool v)
{
    // A repeated hide would overwrite the saved index and tag and call RemoveByIndex again.
    if (v == m_hided)
        return;
    m_hided = v;
    if (!m_bar)
        return;
    if (v) {
        m_savedIndex = TabBtn ? TabBtn->index : 0;
        m_savedTag = TabBtn ? TabBtn->TagL : 0;
        m_bar->RemoveByIndex(m_savedIndex);
        if (webForm)
            webForm->FrameWindow()->hide();
    } else {
        long position = m_savedIndex;
        // Showing adds a new button, titled from the page's present title.
        TabBtn = m_bar->Add(webForm ? webForm->GetWebTitle() : QString(), 0, m_savedTag, QString(), position);
        if (webForm)
            webForm->FrameWindow()->show();
        m_savedIndex = 0;
        m_savedTag = 0;
    }
}
