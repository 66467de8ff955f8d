// The view commands of the main window: the text size of the current page,
// the page zoom in fixed steps (stored for later pages), zooming a step in or
// out, full-screen mode, saving a picture of the whole current page, and the
// content filters of the Page menu run on the current page.
#include "mainwindow/MDIFrmMain.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mFileUtil.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mPageCommands.h"
#include "pagehost/frmBrowser.h"
#include "platform/AppError.h"
#include "platform/menu.h"
#include "uikit/UikitGlobals.h"
#include "uikit/mWindowShow.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>

namespace {

cINIFile settingsFile()
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    return ini;
}

// The zoom pop-up "页面缩放": position 5 of the Page pop-up (position 4 of
// the main menu).
HMENU zoomPopup() { return GetSubMenu(GetSubMenu(uikitGlobals().gMainMenu, 4), 5); }

// The picture types the save dialog offers, as description and pattern
// pairs separated by NUL characters.
QString pictureFilter()
{
    const QChar nul(0);
    QString filter;
    for (const char* part : {"Jpg文件(*.Jpg)", "*.Jpg", "位图文件(*.Bmp)", "*.Bmp", "Gif(*.Gif)", "*.Gif",
                             "Png(*.Png)", "*.Png", "Tiff(*.Tiff)", "*.Tiff"})
        filter += QString::fromUtf8(part) + nul;
    return filter + nul;
}

} // namespace

void MDIFrmMain::DoTextSizeCommand(int id)
{
    if (id >= 22 && id <= 26)
        SetPageTextSize(id - 22);
}

void MDIFrmMain::SetPageTextSize(int i)
{
    const int size = pagecmds::TextSizeOfMenuIndex(i);
    if (size < 0)
        return;
    // Without a page there is nothing to size.
    if (frmBrowser* page = pageForm(mainGlobals().gActivePage))
        page->setWebFontSize(size);
}

void MDIFrmMain::SetPageZoomItem(int i)
{
    if (mainGlobals().gPageCount < 1 || i < 0 || i >= pagecmds::kZoomStepCount)
        return;
    frmBrowser* page = pageForm(mainGlobals().gActivePage);
    if (!page)
        return;
    // A page without its control: nothing is stored either.
    if (!SkipOnFailure(QStringLiteral("SetPageZoomItem"),
                       [&] { page->SetPageZoom(pagecmds::kZoomSteps[size_t(i)].factor); }))
        return;
    cINIFile ini = settingsFile();
    ini.WriteKey(QStringLiteral("General"), QStringLiteral("PageZoom"), pagecmds::StoredZoomText(i));
    MarkPageZoomItem(i);
}

void MDIFrmMain::MarkPageZoomItem(int i) { CheckRadioItem(zoomPopup(), i, false); }

void MDIFrmMain::CheckRadioItem(HMENU menu, int i, bool byCommand)
{
    if (!menu)
        return;
    const int count = GetMenuItemCount(menu);
    if (count <= 0)
        return;
    CheckMenuRadioItem(menu, 0, UINT(count - 1), UINT(i), byCommand ? MF_BYCOMMAND : MF_BYPOSITION);
}

void MDIFrmMain::ZoomPage(const QString& direction)
{
    cINIFile ini = settingsFile();
    const int stored = ini.ReadInt(QStringLiteral("General"), QStringLiteral("PageZoom"), 0);
    const pagecmds::ZoomMove move = pagecmds::NextZoomStep(stored, direction == QLatin1String("Enlarge"));
    if (move.step < 0) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("澜钧浏览器"), move.limitMessage, QMessageBox::Ok, this);
        box.exec();
        return;
    }
    SetPageZoomItem(move.step);
}

void MDIFrmMain::ToggleFullScreen()
{
    MainGlobals& g = mainGlobals();
    g.gFullScreen = !g.gFullScreen;
    FullScreen(g.gFullScreen);
}

int MDIFrmMain::ReadIsHideVi()
{
    cINIFile ini = settingsFile();
    return ini.ReadInt(QStringLiteral("Visual"), QStringLiteral("IsHideVi"), 1);
}

void MDIFrmMain::ApplyTitleButtonVisibility()
{
    const pagecmds::FullScreenHolders shown =
        pagecmds::FullScreenVisibility(mainGlobals().gFullScreen, ReadIsHideVi(), appGlobals().gShowStatusbar != 0);
    ShowTitleButton(shown.titleButton);
}

void MDIFrmMain::ShowTitleButton(bool wanted)
{
    if (!m_fraTitleButton)
        return;
    // Shown only once it stands on the title bar (a desktop without window
    // frames has no place for it), and only while the window is on the
    // screen: it goes with the window and comes back after it (see
    // frameClient), so that the window manager takes it anew as the
    // window's own and keeps it above the window's frame.
    const bool onScreen = isVisible() && !isMinimized() && !mainGlobals().gIsExiting;
    const bool show = wanted && m_titleButtonPlaced && onScreen;
    if (!show || m_fraTitleButton->isVisible()) {
        m_fraTitleButton->setVisible(show);
        return;
    }
    // The window manager may have made the button an icon with its window
    // before the button went (a minimise reaches it before the hide), and
    // the toolkit may still hold it minimised. Shown so, the window manager
    // took the window, its owner, back into an icon with the button a moment
    // after it came back: it comes in the normal state, beside the window
    // that keeps the keyboard.
    BringWindowForward(*m_fraTitleButton, Qt::WindowNoState, false);
}

void MDIFrmMain::FullScreen(bool on)
{
    const pagecmds::FullScreenHolders shown =
        pagecmds::FullScreenVisibility(on, ReadIsHideVi(), appGlobals().gShowStatusbar != 0);
    ShowTitleButton(shown.titleButton);
    // Hiding the bars must not hand the keyboard, and with it the page
    // activation, to another page: the current page takes the focus first
    // and stays the current one.
    frmBrowser* current = pageForm(mainGlobals().gActivePage);
    if (current) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || (m_pctReBar && m_pctReBar->isAncestorOf(focus))
            || (m_pctHoldStatus && m_pctHoldStatus->isAncestorOf(focus)))
            current->setFocus();
    }
    if (on) {
        // The whole screen without a caption; the caption text is kept for
        // the way back, and page titles arriving meanwhile replace it.
        if (!m_fullScreenOn)
            m_fullScreenCaption = windowTitle();
        m_fullScreenOn = true;
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized | Qt::WindowFullScreen);
    } else {
        setWindowState((windowState() & ~(Qt::WindowFullScreen | Qt::WindowMinimized)) | Qt::WindowMaximized);
    }
    if (m_pctReBar)
        m_pctReBar->setVisible(shown.rebar);
    if (m_pctHoldStatus)
        m_pctHoldStatus->setVisible(shown.statusBar);
    if (current) {
        auto* frame = qobject_cast<QMdiSubWindow*>(current->FrameWindow());
        if (frame && m_mdi->activeSubWindow() != frame)
            m_mdi->setActiveSubWindow(frame);
    }
    if (!on && m_fullScreenOn) {
        m_fullScreenOn = false;
        setWindowTitle(m_fullScreenCaption);
        m_fullScreenCaption.clear();
    }
}

void MDIFrmMain::SavePageAsPicture(bool view)
{
    // Nothing to picture without a page: no dialog that could save nothing.
    frmBrowser* page = pageForm(mainGlobals().gActivePage);
    if (!page)
        return;
    const QString path = ShowFileDialog(this, QStringLiteral("保存网页截图"), pictureFilter(), QStringLiteral("jpg"), false);
    if (path.isEmpty())
        return;
    // The page may have closed while the dialog was open.
    if (frmBrowser* still = pageForm(mainGlobals().gActivePage))
        still->SaveWebAsPic(path, view);
}

// The Page menu's filters: the page does the work in all its frames.
void MDIFrmMain::NoShowObject(frmBrowser* page) { page->NoShowObject(); }
void MDIFrmMain::NoShowFloat(frmBrowser* page) { page->NoShowFloat(); }
void MDIFrmMain::ClearMouseLimit(frmBrowser* page)
{
    // Its failures are passed over.
    SkipOnFailure(QStringLiteral("ClearMouseLimit"), [&] {
        page->ClearMouseLimit();
    });
}
