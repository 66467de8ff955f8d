// New windows of the page: refused, blocked as pop-ups (recorded, announced
// with a sound and the notice bar), handed to an outside program, or opened
// as a page right after this one.
#include "pagehost/frmBrowser.h"

#include "platform/hook.h"
#include "platform/plainfile.h"

#include "app/AppGlobals.h"
#include "app/mStringUtil.h"
#include "pagehost/cFiltratePages.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/ShellSettings.h"
#include "uikit/cPopMenu.h"

#include <QCursor>
#include <QFileInfo>
#include <QPushButton>
#include <QSoundEffect>
#include <QUrl>

using namespace webctl;

void frmBrowser::webme_NewWindow2(WebBrowserControl*& ppDisp, bool& Cancel, bool userInitiated,
                                  const QString& requestedUrl)
{
    MainGlobals& g = mainGlobals();
    QString address = m_translatedAddress.isEmpty() ? requestedUrl : m_translatedAddress;
    m_translatedAddress.clear();

    pagehost::NewWindowInput in;
    in.pageCount = g.gPageCount;
    in.closing = mClosing;
    in.tagIndex = tagIndex;
    in.userInitiated = userInitiated;
    in.popupLevel = mPvnPop;
    in.newInSelfScript = newInSelfScript;
    in.now = pagehost::SecondsSinceMidnight();
    in.lastInput = nTimer;
    in.enterHeld = hook::IsKeyDown(hook::VK_RETURN);
    in.ctrlHeld = hook::IsKeyDown(hook::VK_CONTROL);
    in.buttonHeld = false; // the button key is 0 unless the mouse buttons are swapped
    const pagehost::NewWindowVerdict verdict = pagehost::DecideNewWindow(in);
    switch (verdict) {
    case pagehost::NewWindowVerdict::Refuse:
        Cancel = true;
        return;
    case pagehost::NewWindowVerdict::LeaveToControl:
        return;
    case pagehost::NewWindowVerdict::Block:
        BlockNewWindow(address, Cancel);
        return;
    case pagehost::NewWindowVerdict::Open:
        break;
    }

    const AppGlobals& s = appGlobals();
    if (s.gEnableUrlFilter == 1) {
        const int last = std::min<int>(appGlobals().gUrlFilterCount, int(appGlobals().gUrlFilters.size()) - 1);
        const QStringList forms = AddressMatchForms(address);
        for (int i = 1; i <= last; ++i) {
            if (MatchAddressPattern(appGlobals().gUrlFilters[i], forms)) {
                BlockNewWindow(address, Cancel);
                return;
            }
            if (ApplyPageRule(address, false, 1) == 1) {
                Cancel = true;
                return;
            }
        }
    }

    auto* page = new frmBrowser;
    page->Load();
    // The size the script asked for its window reaches the new page before
    // the main window places it.
    if (m_webMe && page->webMe())
        page->webMe()->ReportWindowSize(m_webMe->NewWindowSize());
    OpenerSettings record{m_downloadWord, mPvnPop, tagIndex};
    int opener = tagIndex;
    ppDisp = page->IniNewWeb(pagehost::NewWindowAllowed(in), opener, record);
    if (page->tagIndex <= 0) {
        // The main window did not take the page (60 pages): nothing opens.
        ppDisp = nullptr;
        Cancel = true;
        page->close();
        page->deleteLater();
    }
}

void frmBrowser::BlockNewWindow(const QString& address, bool& Cancel)
{
    gFiltratePages().Add(m_currentAddress, address, 0, true);
    RememberBlockedUrl(address);
    ShowBlockedNotice();
    Cancel = true;
    // Every window a script asks for costs the engine a page of its own
    // before it can be refused; a document that keeps asking gets no more
    // of them until the page shows another document.
    if (++m_blockedInDocument >= kMaxBlockedPerDocument && m_webMe)
        m_webMe->SetScriptWindows(false);
}

void frmBrowser::RememberBlockedUrl(const QString& address)
{
    m_blockedUrls.removeOne(address);
    m_blockedUrls.append(address);
}

void frmBrowser::ShowBlockedNotice()
{
    m_cmdInfo->setText(QStringLiteral("拦截了弹出页面") + QStringLiteral(" (左击关闭,右击显示列表)"));
    PlaySound(appGlobals().gAppPath + QStringLiteral("Plugin/StopPopWindow.wav"));
    m_cmdInfo->setGeometry(0, 0, width(), m_cmdInfo->height());
    m_cmdInfo->show();
    m_cmdInfo->raise();
    LayoutPage();
}

void frmBrowser::PlaySound(const QString& strSound)
{
    // The player opens the file itself: only a plain file is handed to it.
    if (!QFileInfo::exists(strSound) || plainfile::Refused(strSound))
        return;
    auto* effect = new QSoundEffect(this);
    effect->setSource(QUrl::fromLocalFile(strSound));
    connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });
    connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
        else if (effect->status() == QSoundEffect::Ready)
            effect->play();
    });
}

void frmBrowser::cmdInfo_Click()
{
    m_cmdInfo->hide();
    LayoutPage();
}

void frmBrowser::cmdInfo_MouseDown(int Button, int Shift, int X, int Y)
{
    if (Button != 2 || m_blockedUrls.isEmpty())
        return;
    cPopMenu menu;
    menu.Create(0);
    for (int i = 0; i < m_blockedUrls.size(); ++i)
        menu.Add(m_blockedUrls[i], 0, quintptr(i + 1));
    const QPoint at = QCursor::pos();
    const int id = menu.Popup2(this, false, at.x(), at.y(), 256);
    if (id > 0 && id <= m_blockedUrls.size())
        if (IMainForm* main = mainGlobals().gMainForm) {
            frmBrowser* none = nullptr;
            bool back = false;
            main->NewWebbrowser(m_blockedUrls[id - 1], &none, back, false, -1, false);
        }
}
