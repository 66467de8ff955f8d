// Page rules, the URL filter entry and the page's download control.
#include "pagehost/frmBrowser.h"

#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "app/AppGlobals.h"
#include "pagehost/ShellSettings.h"
#include "pagehost/cLBrowser.h"

#include <QProcess>

using namespace webctl;

// Applies page rules to an address and keeps the page's download switches in step with the
// control. The switches live in m_dl, UpdateDownloadFlags packs them into m_downloadWord, and
// setDownloadCtrl hands that word on, so a change to m_dl has no effect until the later two steps
// follow. A page starts from the program's settings, and a rule, a setter or the page that opened
// it can replace them. ApplyPageRule answers -1 for no action, 0 for settings applied and 1 for an
// address sent to an outside program.
int frmBrowser::ApplyPageRule(const QString& address, bool apply, int kind)
{
    if (appGlobals().gEnablePageRule != 1)
        return -1;
    AppGlobals& g = appGlobals();
    // The lookup works on its own copy, so the program started below still gets the address with
    // its original spelling.
    QString lower = address;
    const int index = pagehost::FindPageRule(lower, m_firstNavigation, g.gPageRules, g.gPageRuleCount);
    const pagehost::PageRuleAction action = pagehost::DecidePageRule(g.gPageRules, index, kind, apply, m_userOpened, true);
    if (action == pagehost::PageRuleAction::None)
        return -1;
    const PageRuleEntry rule = g.gPageRules[index];
    if (action == pagehost::PageRuleAction::StartProgram) {
        // An argument list, never a shell; the address goes as it was given.
        const QStringList args = pagehost::OutsideProgramArguments(rule.Params, address);
        if (!QProcess::startDetached(rule.ExePath, args))
            g.gErrorLog.AddLog(QStringLiteral("ApplyPageRule\t") + rule.ExePath, true);
        // Also returned after a failed start, which is only logged: the caller treats the address
        // as dealt with either way.
        return 1;
    }
    // A rule covers six switches; m_dl.DlActiveX keeps the value it had. No refresh follows,
    // unlike in applyDownloadSwitch, and Navigate loads the address right afterwards.
    m_dl.Image = rule.DlImage;
    m_dl.BgSound = rule.DlBgSound;
    m_dl.Video = rule.DlVideo;
    m_dl.Script = rule.DlScript;
    m_dl.ActiveX = rule.DlActiveX;
    m_dl.JavaApplet = rule.DlJavaApplet;
    mPvnPop = rule.PopupLevel;
    IsAllOpenNew = rule.OpenNew ? 1 : 0;
    UpdateDownloadFlags();
    if (m_vCWebMe)
        m_vCWebMe->setDownloadCtrl(m_downloadWord);
    // The toolbar reflects the active page, so a rule applied to a background page must leave its
    // buttons alone.
    if (isActivePage()) {
        if (IMainForm* main = mainGlobals().gMainForm) {
            main->SetTbrBtnState_AutoPvntPop(mPvnPop >= 1 ? 1 : 0);
            if (IToolbarButtons* small = main->m_cTbrSmall())
                small->SetButtonChecked(108, IsAllOpenNew == 1);
        }
    }
    return 0;
}

void frmBrowser::AddToUrlFilter()
{
    AppGlobals& g = appGlobals();
    const QString address = m_webMe ? m_webMe->LocationURL().toLower() : QString();
    g.gUrlFilterCount += 1;
    // Entries count from 1 and the count is itself the last index, so the list needs count + 1
    // elements. With a count of 2 and three elements, the count becomes 3, one element is appended
    // and slot 3 is filled.
    while (g.gUrlFilters.size() <= g.gUrlFilterCount)
        g.gUrlFilters.append(QString());
    g.gUrlFilters[g.gUrlFilterCount] = address;
}

// ---- Download control ------------------------------------------------------

void frmBrowser::InitPageSettings()
{
    const AppGlobals& s = appGlobals();
    m_dl.Image = s.gDlctlImage;
    m_dl.BgSound = s.gDlctlBgSound;
    m_dl.Video = s.gDlctlVideo;
    m_dl.Script = s.gDlctlScript;
    m_dl.ActiveX = s.gDlctlActiveX;
    m_dl.JavaApplet = s.gDlctlJavaApplet;
    m_dl.DlActiveX = s.gDlctlDlActiveX;
    BlockWebDialog = s.gBlockWebDialog;
    NoActive = false;
    IsAllOpenNew = 0;
    newInSelfScript = false;
    m_imagePage = false;
    mSetWidth = -1;
    mSetHeight = -1;
    m_floaterTags = {QStringLiteral("div"), QStringLiteral("span"), QStringLiteral("img")};
    UpdateDownloadFlags();
}

void frmBrowser::UpdateDownloadFlags() { m_downloadWord = pagehost::DownloadFlags(m_dl); }

void frmBrowser::applyDownloadSwitch()
{
    UpdateDownloadFlags();
    // The control gets the new word before the refresh, so that the reload already runs under it.
    if (m_vCWebMe)
        m_vCWebMe->setDownloadCtrl(m_downloadWord);
    if (m_webMe)
        m_webMe->Refresh2(REFRESH_IFEXPIRED);
}

void frmBrowser::setDL_Image(bool v) { m_dl.Image = v; applyDownloadSwitch(); }
void frmBrowser::setDL_BgSound(bool v) { m_dl.BgSound = v; applyDownloadSwitch(); }
void frmBrowser::setDL_Video(bool v) { m_dl.Video = v; applyDownloadSwitch(); }
void frmBrowser::setDL_Script(bool v) { m_dl.Script = v; applyDownloadSwitch(); }
void frmBrowser::setDL_ActiveX(bool v) { m_dl.ActiveX = v; applyDownloadSwitch(); }
void frmBrowser::setDL_JavaApplet(bool v) { m_dl.JavaApplet = v; applyDownloadSwitch(); }
void frmBrowser::setDl_DlActiveX(bool v) { m_dl.DlActiveX = v; applyDownloadSwitch(); }

void frmBrowser::Dl_EnableAll(bool nAll)
{
    // The page's switches and the program's, which new pages start from.
    m_dl = {nAll, nAll, nAll, nAll, nAll, nAll, nAll};
    AppGlobals& g = appGlobals();
    const int16_t value = nAll ? -1 : 0;
    for (int16_t* programWide : {&g.gDlctlImage, &g.gDlctlBgSound, &g.gDlctlVideo, &g.gDlctlScript, &g.gDlctlActiveX,
                                 &g.gDlctlJavaApplet, &g.gDlctlDlActiveX})
        *programWide = value;
    applyDownloadSwitch();
}

void frmBrowser::InheritOpenerSettings(const OpenerSettings& record)
{
    mPvnPop = record.PopupLevel;
    m_downloadWord = record.DownloadWord;
    // The switches are unpacked from the inherited word as well. Otherwise the next setter would
    // rebuild the word from this page's old switches and lose what the opener passed on.
    m_dl = pagehost::SwitchesFromFlags(record.DownloadWord);
    if (m_vCWebMe)
        m_vCWebMe->setDownloadCtrl(m_downloadWord);
    m_openerSlot = record.TagIndex;
}

WebBrowserControl* frmBrowser::IniNewWeb(bool nAutoCanNew, int& nPreIndex, const OpenerSettings& lptPage)
{
    // Cleared before the main window is asked to place the page: webme_NewWindow2 reads a tagIndex
    // still at 0 or below as a page that was not taken, and discards it.
    tagIndex = -1;
    m_openerSlot = nPreIndex;
    WebBrowserControl* result = m_webMe;
    InheritOpenerSettings(lptPage);
    m_userOpened = false;
    MainGlobals& g = mainGlobals();
    // The opener may have no slot or tab button, and then -1 is passed on. Otherwise the new tab
    // goes right after it: index 2 gives 3.
    int openerTab = -1;
    if (nPreIndex >= 1 && nPreIndex <= kMaxPages && g.gPages[size_t(nPreIndex)] && g.gPages[size_t(nPreIndex)]->TabBtn)
        openerTab = int(g.gPages[size_t(nPreIndex)]->TabBtn->index);
    if (g.gMainForm) {
        frmBrowser* self = this;
        bool back = false;
        g.gMainForm->NewWebbrowser(QString(), &self, back, false, openerTab >= 0 ? openerTab + 1 : -1, false);
    }
    if (m_webMe)
        m_webMe->setRegisterAsBrowser(true);
    return result;
}
