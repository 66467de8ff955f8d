// The page's state pushed to the main window, and the commands resting on it.
#include "pagehost/frmBrowser.h"
#include "app/mSkipStep.h"

#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "app/AppGlobals.h"
#include "pagehost/ShellSettings.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/mPageHooks.h"
#include "platform/AppError.h"

using namespace webctl;

QString frmBrowser::PageAddress() const
{
    const QString shown = GetWebUrl();
    if (!shown.isEmpty() || !webMe())
        return shown;
    return webMe()->RequestedURL();
}

void frmBrowser::FormActive()
{
    MainGlobals& g = mainGlobals();
    if (g.gIsExiting || g.gActivePage == tagIndex)
        return;
    IMainForm* main = g.gMainForm;
    if (!main)
        return;
    main->SetTbrBtnState_AutoPvntPop(mPvnPop >= 1 ? 1 : 0);
    if (IToolbarButtons* small = main->m_cTbrSmall())
        small->SetButtonChecked(108, IsAllOpenNew == 1);
    cLBrowser* slot = (tagIndex >= 1 && tagIndex <= kMaxPages) ? g.gPages[size_t(tagIndex)].get() : nullptr;
    if (slot && slot->TabBtn)
        main->CheckTab(int(slot->TabBtn->index));
    main->ChangeStatusText(slot ? slot->StatusText : QString(), 0);
    // Current before the address box hears of it: the box keeps what the
    // user typed only for the page that is current.
    // A maximised page fills the MDI area by itself here.
    g.gActivePage = tagIndex;
    main->LocationURLText(m_currentAddress);
    main->ChangeCaption(m_pageTitle);
    main->DrawURLIco();
    BackAndForwardState();
    // Every plug-in learns the new active page and the one before it.
    if (const auto& activated = pageHooks().pageActivated)
        activated(m_webMe.data());
    if (tagIndex > 0 && m_loadStage == 4 && slot && slot->TabBtn) {
        if (m_siteIcon)
            slot->TabBtn->setImageNormal(m_siteIcon);
        m_loadStage = -1;
    }
    ShowLastProgress();
}

void frmBrowser::BackAndForwardState()
{
    if (mainGlobals().gActivePage != tagIndex || !mainGlobals().gMainForm)
        return;
    IToolbarButtons* bar = mainGlobals().gMainForm->m_cTbrMain();
    if (!bar)
        return;
    SkipOnFailure(QStringLiteral("BackAndForwardState"), [&] {
        bar->EnableButton(102, mCanBack);
    });
    SkipOnFailure(QStringLiteral("BackAndForwardState"), [&] {
        bar->EnableButton(103, mCanForward);
    });
}

void frmBrowser::callGo(int step)
{
    if (!m_webMe)
        return;
    try {
        if (step == -1 && mCanBack)
            m_webMe->GoBack();
        else if (step == 1 && mCanForward)
            m_webMe->GoForward();
    } catch (const AppError& err) {
        appGlobals().gErrorLog.AddLog(err.Description, true);
    }
}

void frmBrowser::RefreshWeb()
{
    if (!m_webMe)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("No control"));
    m_webMe->Refresh2(REFRESH_COMPLETELY);
}
