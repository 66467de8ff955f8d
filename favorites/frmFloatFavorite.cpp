/*
 * Hosts the side panel's content while it floats and keeps it fitted to the window's inner area.
 * InitSize places the window once; after that, size changes come through resizeEvent, which
 * corrects the width before it refits the content. The main window is reached through owner(),
 * which turns null once that window is gone, so its users check it first.
 */
#include "favorites/frmFloatFavorite.h"

#include "favorites/mOpacityMenu.h"
#include "favorites/mSidePanel.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

frmFloatFavorite::frmFloatFavorite(IMainForm* owner)
    : QWidget(owner ? owner->hWnd() : nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_owner(owner), m_ownerWindow(parentWidget())
{
    setObjectName(QStringLiteral("frmFloatFavorite"));
    setWindowTitle(QStringLiteral("收藏夹"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new QMenuBar(this);
    m_alpha = CreateOpacityMenu(this, bar);
    bar->addMenu(m_alpha);
    v->setMenuBar(bar);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("fraClient"));
    v->addWidget(m_client, 1);
    // Starts at 176 by 313 pixels, until InitSize sets a size.
    resize(2640 / 15, 4695 / 15);
}

void frmFloatFavorite::resizeFramFravorite(IMainForm* oParent)
{
    if (!oParent)
        return;
    // The holder is moved only while it is a child of m_client, since the geometry is relative to
    // its parent.
    QWidget* holder = oParent->pctHoldFavorite();
    if (holder && holder->parentWidget() == m_client)
        holder->setGeometry(0, 0, m_client->width(), m_client->height());
    oParent->FitSidebarToolbar(m_client->width(), true);
}

void frmFloatFavorite::InitSize(int x, int y, int cx, int cy)
{
    if (mPlaced) {
        resizeFramFravorite(owner());
        return;
    }
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens.append(s->availableGeometry());
    const QRect r = PlaceOnScreen(QRect(x, y, cx, cy), screens);
    move(r.topLeft());
    resize(r.size());
    mPlaced = true;
}

void frmFloatFavorite::GetMeSize(int& left, int& top, int& w, int& h) const
{
    if (!mPlaced)
        return;
    // x() and y() include the frame while width() and height() do not, matching move() and
    // resize() in InitSize, so the values can be passed back there.
    left = x();
    top = y();
    w = width();
    h = height();
}

int frmFloatFavorite::ClampedWidth(int w) const
{
    // Half the frame's extra width is one side border: 192 outside and 176 inside give 8.
    const int border = (frameGeometry().width() - width()) / 2;
    const int toolbarPx = owner() ? owner()->gSidebarToolbarWidth / 15 : 0;
    return ClampFloatWidth(w, border, toolbarPx);
}

void frmFloatFavorite::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!owner() || owner()->gSidebarDocked == 1 || m_resizing)
        return;
    const int want = ClampedWidth(width());
    if (want != width()) {
        // On a visible window resize() re-enters this handler at once; the flag makes the inner
        // call return, so the content is fitted once, at the final width.
        m_resizing = true;
        resize(want, height());
        m_resizing = false;
    }
    resizeFramFravorite(owner());
}

void frmFloatFavorite::closeEvent(QCloseEvent* event)
{
    if (mainGlobals().gIsExiting || !owner()) {
        event->accept();
        return;
    }
    // Closing the window only hides the panel.
    event->ignore();
    owner()->setShowFavorite(0);
}
