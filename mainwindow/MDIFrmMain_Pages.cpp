// The page table: opening, switching and closing pages, the tab strip's
// size, and the saved page lists.
#include "mainwindow/MDIFrmMain.h"
#include "app/mRunState.h"
#include "app/mSettingIO.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "favorites/cClosedPages.h"
#include "favorites/mPageLists.h"
#include "input/plugin/cPlugin.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/PageSubWindow.h"
#include "mainwindow/mPagePlacement.h"
#include "mainwindow/mPageTable.h"
#include "mainwindow/mTabDecisions.h"
#include "pagehost/PagehostGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/AppError.h"
#include "platform/webctl_WebBrowserControl.h"
#include "platform/cmnctrl_toolbar.h"
#include "platform/gdi.h"
#include "uikit/cButton.h"
#include "uikit/cButtonBar.h"
#include "uikit/mIconHelpers.h"

#include <algorithm>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>

namespace {


QString errorText(const AppError& e)
{
    return e.Description + (e.Number >= 0 ? QStringLiteral(" ") : QString()) + QString::number(e.Number);
}

} // namespace

int MDIFrmMain::SlotAtPosition(int position) const
{
    const MainGlobals& g = mainGlobals();
    for (int i = 1; i <= kMaxPages; ++i)
        if (g.gPages[size_t(i)] && g.gPages[size_t(i)]->TabBtn && g.gPages[size_t(i)]->TabBtn->index == position)
            return i;
    return 0;
}

int MDIFrmMain::PositionOfSlot(int slot) const
{
    const MainGlobals& g = mainGlobals();
    if (slot < 1 || slot > kMaxPages || !g.gPages[size_t(slot)] || !g.gPages[size_t(slot)]->TabBtn)
        return 0;
    return int(g.gPages[size_t(slot)]->TabBtn->index);
}

int MDIFrmMain::NewWebbrowser(const QString& newUrl, frmBrowser** nForm, bool& nNewWinodwInBack,
                              bool nEnableNewInBack, int nTabIndex, bool noNavigate)
{
    MainGlobals& g = mainGlobals();
    if (!nEnableNewInBack)
        nNewWinodwInBack = appGlobals().gLockPresentWeb == 1;
    if (g.gPageCount >= kMaxPages) {
        QMessageBox::information(this, QStringLiteral("澜钧浏览器"),
                                 QStringLiteral("为了不影响您电脑运行，程序限制打开 ") + QString::number(kMaxPages)
                                     + QStringLiteral("\r\n 个页面，您可以关闭几个页面再浏览。"));
        return 0;
    }
    const bool given = nForm && *nForm;
    QString address = newUrl;
    frmBrowser* form = given ? *nForm : nullptr;
    if (!given) {
        address = address.trimmed();
        if (address.isEmpty())
            address = QStringLiteral("about:blank");
        try {
            form = new frmBrowser;
            form->Load();
        } catch (const AppError& e) {
            appGlobals().gErrorLog.AddLog(errorText(e) + QStringLiteral("\tNewWebbrowser"), true);
        }
    }
    int slot = 0;
    for (int i = 1; i <= kMaxPages; ++i)
        if (!g.gPages[size_t(i)]) {
            slot = i;
            break;
        }
    const QIcon pageIcon = LoadResourceIconPicture(102, QString());
    auto record = std::make_shared<cLBrowser>();
    g.gPages[size_t(slot)] = record;
    try {
        record->IniMe(m_TabBar, form);
        long position = nTabIndex;
        record->TabBtn = m_TabBar->Add(QString(), 1, slot, QString(), position);
        // The plain page icon until the page's own arrives.
        const QImage icon = pageIcon.pixmap(16, 16).toImage();
        if (record->TabBtn && !icon.isNull())
            record->TabBtn->setImageNormal(gdi::PictureFromIcon(icon));
    } catch (const AppError& e) {
        appGlobals().gErrorLog.AddLog(errorText(e) + QStringLiteral("\tNewWebbrowser"), true);
    }
    if (form)
        form->tagIndex = slot;

    // Showing the new window: the first page maximised, every other one in
    // the current page's window state or at the size its script asked for,
    // in front or behind the current page.
    frmBrowser* current = pageForm(g.gActivePage);
    QMdiSubWindow* currentFrame = current ? qobject_cast<QMdiSubWindow*>(current->FrameWindow()) : nullptr;
    if (form) {
        const bool first = g.gPageCount < 1 || !currentFrame;
        const int state = first ? 0
            : currentFrame->isMinimized() ? 1
            : currentFrame->isMaximized() ? 2
                                          : 0;
        const NewPagePlacement place = PlaceNewPage(first, state, nNewWinodwInBack, form->HaveSetRect());
        nNewWinodwInBack = place.behind;
        // Its frame is that of the state it is shown in from the start, so
        // that the size a script asked for counts the frame it will have.
        auto* sub = new PageSubWindow(place.show == PageShow::Maximized ? Qt::WindowMaximized : Qt::WindowNoState);
        sub->setWidget(form);
        m_mdi->addSubWindow(sub);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(address);
        sub->setWindowIcon(pageIcon);
        // The load starts before the window is shown: showing and
        // maximising a page window (its view's first paint, the other
        // windows' repaint) is the longest step here, and the engine can
        // fetch the page meanwhile.
        if (!given && !noNavigate) {
            try {
                form->Navigate(address, false, QString());
            } catch (const AppError& e) {
                appGlobals().gErrorLog.AddLog(errorText(e) + QStringLiteral("\tNewWebbrowser"), true);
            }
        }
        const auto showIt = [&] {
            switch (place.show) {
            case PageShow::Maximized: sub->showMaximized(); break;
            case PageShow::Normal:
                // The size of the current page, which is in the normal state too.
                sub->resize(currentFrame->size());
                sub->showNormal();
                break;
            case PageShow::OwnSize:
                sub->showNormal();
                sub->resize(ClampedPageWindowSize(QSize(form->GetSetWinWidth(), form->GetSetWinHeight()),
                                                  m_mdi->viewport()->size()));
                break;
            }
        };
        if (!place.behind) {
            showIt();
            m_mdi->setActiveSubWindow(sub);
            sub->raise();
        } else {
            // Guarded: the page behind never becomes current by being shown.
            g.gNoPageActivate = true;
            m_mdi->setUpdatesEnabled(false);
            // It is covered from the start: its view is not made ready to
            // draw (nor drawn) until the page comes forward.
            if (webctl::WebBrowserControl* control = form->webMe())
                control->SetCovered(true);
            showIt();
            m_mdi->setActiveSubWindow(currentFrame);
            currentFrame->raise();
            m_mdi->setUpdatesEnabled(true);
            g.gNoPageActivate = false;
        }
    }
    ++g.gPageCount;
    m_fraHoldOptWidth = g.gTabWidth * g.gPageCount;
    ArrangeTabStrip();
    RefreshPageButtons();
    return slot;
}

void MDIFrmMain::SwitchTabs(int index, int oldIndex)
{
    MainGlobals& g = mainGlobals();
    if (m_Pct_progress)
        m_Pct_progress->hide();
    if (oldIndex == 0)
        oldIndex = g.gActivePage;
    if (oldIndex == 0)
        return;
    try {
        frmBrowser* next = pageForm(index);
        if (!next)
            throw AppError(91, QStringLiteral("Object variable not set"));
        auto* sub = qobject_cast<QMdiSubWindow*>(next->FrameWindow());
        m_mdi->setUpdatesEnabled(false);
        if (sub) {
            m_mdi->setActiveSubWindow(sub);
            sub->raise();
        }
        m_mdi->setUpdatesEnabled(true);
        m_mdi->update();
    } catch (const AppError& e) {
        m_mdi->setUpdatesEnabled(true);
        appGlobals().gErrorLog.AddLog(QStringLiteral("switch \t") + e.Description, true);
    }
}

int MDIFrmMain::GetNextPage(int ltype)
{
    const int n = m_TabBar ? int(m_TabBar->count()) : 0;
    const int p = PositionOfSlot(mainGlobals().gActivePage);
    const int pos = NextPagePosition(ltype, n, p);
    if (pos < 1)
        return -1;
    const int slot = SlotAtPosition(pos);
    return slot > 0 ? slot : -1;
}

void MDIFrmMain::RefreshPageButtons()
{
    const bool open = mainGlobals().gPageCount > 0;
    if (m_tbrMain) {
        // Back and forward otherwise follow the current page.
        if (!open) {
            m_tbrMain->EnableButton(102, false);
            m_tbrMain->EnableButton(103, false);
        }
        m_tbrMain->EnableButton(104, open);
        m_tbrMain->EnableButton(105, open);
    }
    if (m_tbrSmall) {
        if (!open)
            m_tbrSmall->CheckButton(108, false);
        for (const int id : {108, 101, 102, 104, 103, 105})
            m_tbrSmall->EnableButton(id, open);
    }
    if (mcTbrSearch) {
        mcTbrSearch->SetButtonState(4, open ? 4 : 0);
        mcTbrSearch->SetButtonState(3, open ? 4 : 0);
    }
    if (!open) {
        QString none;
        ChangeCaption(none);
    }
}

QList<QMdiSubWindow*> MDIFrmMain::ListPageWindows() const
{
    QList<QMdiSubWindow*> out;
    frmBrowser* current = pageForm(mainGlobals().gActivePage);
    auto* top = current ? qobject_cast<QMdiSubWindow*>(current->FrameWindow()) : nullptr;
    if (!top)
        return out;
    // The stacking order runs from the bottom up.
    const QList<QMdiSubWindow*> stack = m_mdi->subWindowList(QMdiArea::StackingOrder);
    for (qsizetype i = stack.indexOf(top); i >= 0; --i)
        out.append(stack.at(i));
    return out;
}

void MDIFrmMain::CheckTab(int tabPosition)
{
    if (m_TabBar)
        m_TabBar->CheckRadioButton(tabPosition);
}

void MDIFrmMain::onSubWindowActivated(QMdiSubWindow* window)
{
    if (!window)
        return;
    m_activationHistory.removeAll(nullptr);
    // While the page window in front was maximised (a window that closed
    // counts as it was), the one that comes to the front is maximised too,
    // whatever size it had; not while the program itself arranges the
    // windows (and activation is ignored).
    QMdiSubWindow* before = m_activationHistory.isEmpty() ? nullptr : m_activationHistory.last().data();
    if (before != window && !mainGlobals().gNoPageActivate) {
        const bool wasMaximised = m_closedFrontState >= 0 ? m_closedFrontState == 1 : before && before->isMaximized();
        if (wasMaximised && !window->isMaximized())
            window->showMaximized();
        m_closedFrontState = -1;
    }
    m_activationHistory.removeAll(window);
    m_activationHistory.append(window);
}

void MDIFrmMain::activateRecentPage()
{
    // The window order brings the page active before forward.
    for (qsizetype i = m_activationHistory.size() - 1; i >= 0; --i) {
        QMdiSubWindow* w = m_activationHistory.at(i);
        if (!w || !w->widget())
            continue;
        auto* f = qobject_cast<frmBrowser*>(w->widget());
        if (!f || f->tagIndex < 1 || !mainGlobals().gPages[size_t(f->tagIndex)])
            continue;
        m_mdi->setActiveSubWindow(w);
        w->raise();
        return;
    }
}

void MDIFrmMain::UnloadBrowser(int index)
{
    MainGlobals& g = mainGlobals();
    if (index < 1 || index > kMaxPages || !g.gPages[size_t(index)])
        return;
    std::shared_ptr<cLBrowser> rec = g.gPages[size_t(index)];
    const QString step = QStringLiteral("Unload Function");
    QString url, title;
    SkipOnFailure(step, [&] {
        if (rec->webForm) {
            url = rec->webForm->GetWebUrl();
            title = rec->webForm->GetWebTitle();
        }
    });
    g.gClosingPage = true;
    const bool wasCurrent = index == g.gActivePage;
    int next = -1;
    SkipOnFailure(step, [&] {
        if (wasCurrent) {
            next = GetNextPage(g.gTabCloseIndex + 1);
            if (next > 0)
                SwitchTabs(next, 0);
        }
    });
    --g.gPageCount;
    if (index == g.gActivePage)
        g.gActivePage = 0;
    SkipOnFailure(step, [&] {
        if (rec->TabBtn && rec->TabBtn->Selected())
            --g.gSelectedTabCount;
    });
    SkipOnFailure(step, [&] {
        if (rec->TabBtn)
            m_TabBar->RemoveByIndex(rec->TabBtn->index);
        rec->TabBtn.reset();
    });
    SkipOnFailure(step, [&] {
        QPointer<frmBrowser> form = rec->webForm;
        rec->webForm = nullptr;
        g.gPages[size_t(index)].reset();
        if (form) {
            QWidget* frame = form->FrameWindow();
            auto* sub = qobject_cast<QMdiSubWindow*>(frame);
            // The window in front goes: the next one to come forward takes
            // its window state.
            if (sub && !m_activationHistory.isEmpty() && m_activationHistory.last() == sub)
                m_closedFrontState = sub->isMaximized() ? 1 : 0;
            m_activationHistory.removeAll(sub);
            frame->close();
        }
        g.gClosingPage = false;
    });
    if (g.gPageCount < 1)
        g.gActivePage = 0;
    m_fraHoldOptWidth = g.gPageCount * g.gTabWidth;
    SkipOnFailure(step, [&] { ArrangeTabStrip(); });
    SkipOnFailure(step, [&] { gClosedPages().Add(title, url, true); });
    SkipOnFailure(step, [&] { RefreshPageButtons(); });
    if (g.gPageCount > 0) {
        // The page active before comes forward when the program chose none.
        if (wasCurrent && next <= 0)
            activateRecentPage();
        return;
    }
    pagehostGlobals().gPrevActiveWeb = nullptr;
    SkipOnFailure(step, [&] { NotifyPluginsActiveWindow(nullptr); });
    bool back = false;
    NewWebbrowser(QStringLiteral("about:blank"), nullptr, back, false, -1, false);
}

void MDIFrmMain::unloadBrowsers(int a, int b)
{
    MainGlobals& g = mainGlobals();
    if (a > b)
        return;
    const QString step = QStringLiteral("unloadBrowsers");
    int closed = 0;
    for (int i = 1; i <= kMaxPages; ++i) {
        std::shared_ptr<cLBrowser> rec = g.gPages[size_t(i)];
        if (!rec || rec->Hided() || !rec->TabBtn)
            continue;
        const long pos = rec->TabBtn->index;
        if (pos < a || pos > b)
            continue;
        SkipOnFailure(step, [&] {
            if (rec->webForm)
                gClosedPages().Add(rec->webForm->GetWebTitle(), rec->webForm->GetWebUrl(), true);
        });
        SkipOnFailure(step, [&] {
            g.gClosingPage = true;
            QPointer<frmBrowser> form = rec->webForm;
            rec->webForm = nullptr;
            if (form) {
                QWidget* frame = form->FrameWindow();
                m_activationHistory.removeAll(qobject_cast<QMdiSubWindow*>(frame));
                frame->close();
            }
            g.gClosingPage = false;
        });
        rec->Tag = QStringLiteral("ul");
        ++closed;
    }
    for (int i = 1; i <= kMaxPages; ++i) {
        std::shared_ptr<cLBrowser> rec = g.gPages[size_t(i)];
        if (!rec || rec->Tag != QStringLiteral("ul"))
            continue;
        SkipOnFailure(step, [&] {
            // A marked tab that goes takes its mark out of the count, as a
            // single close does; a stale count would leave the close button
            // closing "the marked tabs" when none is left.
            if (rec->TabBtn && rec->TabBtn->Selected())
                --g.gSelectedTabCount;
            if (rec->TabBtn)
                m_TabBar->RemoveByIndex(rec->TabBtn->index);
            rec->TabBtn.reset();
        });
        if (g.gActivePage == i)
            g.gActivePage = 0;
        g.gPages[size_t(i)].reset();
    }
    // Counts the pages really closed (the range may name hidden pages).
    g.gPageCount -= closed;
    m_fraHoldOptWidth = g.gTabWidth * g.gPageCount;
    SkipOnFailure(step, [&] { ArrangeTabStrip(); });
    SkipOnFailure(step, [&] { RefreshPageButtons(); });
    if (g.gPageCount < 1)
        pagehostGlobals().gPrevActiveWeb = nullptr;
    else if (g.gActivePage == 0)
        activateRecentPage();
}

void MDIFrmMain::CloseSelectedTabs(bool p)
{
    MainGlobals& g = mainGlobals();
    for (int i = 1; i <= kMaxPages; ++i) {
        std::shared_ptr<cLBrowser> rec = g.gPages[size_t(i)];
        if (rec && rec->TabBtn && rec->TabBtn->Selected() != p)
            UnloadBrowser(i);
    }
}

void MDIFrmMain::ClosePage(int index)
{
    MainGlobals& g = mainGlobals();
    if (index == 0)
        index = g.gActivePage;
    if (g.gPageCount < 1)
        return;
    if (g.gSelectedTabCount <= 0)
        UnloadBrowser(index);
    else
        CloseSelectedTabs(false);
}

void MDIFrmMain::CloseAllTabs()
{
    MainGlobals& g = mainGlobals();
    if (g.gPageCount < 1)
        return;
    if (QMessageBox::question(this, QStringLiteral("澜钧浏览器"), QStringLiteral("关闭所有窗口?"),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    const int k = PositionOfSlot(g.gActivePage);
    const int keep = g.gActivePage;
    unloadBrowsers(1, k - 1);
    unloadBrowsers(2, g.gPageCount);
    UnloadBrowser(keep);
}

void MDIFrmMain::NextLastTab(bool movenext)
{
    MainGlobals& g = mainGlobals();
    const int p = PositionOfSlot(g.gActivePage);
    const int target = NeighbourTabPosition(movenext, p, g.gPageCount);
    for (int i = 1; i <= kMaxPages; ++i)
        if (g.gPages[size_t(i)] && PositionOfSlot(i) == target)
            SwitchTabs(i, 0);
}

void MDIFrmMain::ArrangeTabStrip()
{
    if ((windowState() & Qt::WindowMinimized) || !m_TabBar || !m_pctTabs)
        return;
    const MainGlobals& g = mainGlobals();
    const int addWidth = m_TabAddBar ? m_TabAddBar->width() : 0;
    const int closeWidth = m_TabCloseBar ? m_TabCloseBar->width() : 0;
    const int areaLeft = m_pctTabs->mapTo(this, QPoint(0, 0)).x();
    const tabs::TabStripLayout l =
        tabs::ArrangeTabs(areaLeft, m_pctTabs->width(), addWidth, closeWidth, g.gPageCount, width());
    if (!l.changed)
        return;
    m_TabButtonWidth = l.tabWidth;
    ApplyTabButtonSize();
    PlaceTabSideButtons(l.addLeft, l.closeLeft);
}

namespace {

// A page list goes to Config.dat and to this run's own copy, which stays
// this run's whatever a browser beside it saves to Config.dat. A list the
// start could not read goes to neither: a crash of this run then offers
// the list saved before, not this run's.
SaveResult WriteRunPageList(const QString& stream, const QList<SavedPage>& pages)
{
    SaveResult result = WritePageList(ConfigDatPath(), stream, pages);
    if (PageListUnread(stream))
        return result;
    const QString own = runstate::PagesFile();
    result &= own.isEmpty() ? SaveResult::Failed(QStringLiteral("no folder for this run's page lists"))
                            : WritePageList(own, stream, pages);
    return result;
}

} // namespace

SaveResult MDIFrmMain::SaveClosedPages()
{
    QList<SavedPage> pages;
    for (const ClosedPageEntry& e : gClosedPages().Entries())
        pages.append(SavedPage{e.Title, e.Url});
    return WriteRunPageList(QString::fromLatin1(kClosedPagesStream), pages);
}

SaveResult MDIFrmMain::SaveOpenedPages()
{
    // In the order of the tab strip, which the next start's restore keeps
    // (the slots are reused as pages close and open).
    QList<std::pair<int, int>> order; // position (a page without a tab last), slot
    for (int i = 1; i <= kMaxPages; ++i)
        if (pageForm(i)) {
            const int position = PositionOfSlot(i);
            order.append({position > 0 ? position : kMaxPages + i, i});
        }
    std::sort(order.begin(), order.end());
    QList<SavedPage> pages;
    for (const auto& [position, i] : order) {
        frmBrowser* f = pageForm(i);
        // A page whose first address has not arrived yet (the browser closed
        // while it loads) is saved with the address it is loading, so that
        // the next start does not lose it.
        pages.append(SavedPage{f->GetWebTitle(), f->PageAddress()});
    }
    return WriteRunPageList(QString::fromLatin1(kOpenedPagesStream), OpenPagesToSave(pages));
}

void MDIFrmMain::SavePageGroupTmp()
{
    QStringList addresses;
    for (int i = 1; i <= kMaxPages; ++i)
        if (frmBrowser* f = pageForm(i))
            addresses.append(f->GetWebUrl());
    LogSaveResult(QStringLiteral("SavePageGroupTmp"), SavePageGroup(TarnwickIniPath(), addresses));
}

void MDIFrmMain::OpenPageGroupTmp()
{
    for (const QString& a : LoadPageGroup(TarnwickIniPath())) {
        bool back = false;
        NewWebbrowser(a, nullptr, back, false, -1, false);
    }
}
