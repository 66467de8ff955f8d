/*
 * Shows links as rows of a floating tree list and finds the link behind a row again by number.
 * AddButton appends the link to mLinks and stores its 1-based position as the row's item data,
 * which the click and tooltip handlers read back. Links are only ever appended, so a stored number
 * keeps pointing at the same entry. Resize counts the links present at that moment, so it belongs
 * after the last AddButton.
 */
#include "favorites/frmFloatSubFav.h"


#include "favorites/mFavorites.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "platform/cmnctrl.h"
#include "platform/cmnctrl_views.h"
#include "platform/gdi.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cImageList.h"
#include "uikit/cODMenus.h"
#include "uikit/mControlLib.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>

namespace {
QSize screenSize()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize(1024, 768);
}
} // namespace

frmFloatSubFav::frmFloatSubFav(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmFloatSubFav"));
    // The sizes are twips at 15 to the pixel, which gives 160 by 285 pixels.
    resize(2400 / 15, 4275 / 15);
    // Form_Load: the list over the whole window, with the link icon.
    m_cTvw = CreateControlLibObjectAs<CmnTreeView>(QString::fromLatin1(CmnClsid::TreeView));
    if (!m_cTvw)
        return;
    m_cTvw->Create(this, 0x9A00, 0, 0, width(), height());
    m_cTvw->setRootIsDecorated(false);
    if (cODMenus* od = uikitGlobals().gODMenus.get())
        if (const auto list = od->GetImgLstObj(QStringLiteral("def")))
            m_cTvw->SetImageList(list->GetIcon(kFavIconLink).pixmap(16, 16).toImage(), 16, 16);
    m_cTvw->SetBackColor(QApplication::palette("QMenu").color(QPalette::Window));
    connect(m_cTvw, &CmnTreeView::Click, this, &frmFloatSubFav::m_cTvw_Click);
    connect(m_cTvw, &CmnTreeView::SetTip, this, &frmFloatSubFav::m_cTvw_SetTip);
}

frmFloatSubFav::~frmFloatSubFav() = default;

void frmFloatSubFav::AddButton(const QString& nTitle, const QString& nUrl, const QString& nFilePath)
{
    mLinks.append(SubFavLink{nTitle, nUrl, nFilePath});
    // The size is taken after the append, so the first link gets 1, the second 2; the handlers
    // treat a number below 1 as no link.
    if (m_cTvw)
        m_cTvw->AddItem(nTitle, 0, CmnTreeView::TVI_LAST, 0, 0, 0, mLinks.size());
}

int frmFloatSubFav::ListHeight(int items, int itemHeight, int screenHeight)
{
    const int h = items * itemHeight;
    // The 1500 twips are the 100 pixels left free. On a screen 768 high the limit is (11520 -
    // 1500) / 15 = 668, so 50 rows of 18 pixels (900) are cut to 668. A screen lower than 100
    // pixels gives a negative limit, which the qMax turns into 0.
    const int limit = (screenHeight * 15 - 1500) / 15;
    return qMax(0, qMin(h, limit));
}

void frmFloatSubFav::Resize()
{
    if (!m_cTvw)
        return;
    const int h = ListHeight(int(mLinks.size()), m_cTvw->GetItemHeight(), screenSize().height());
    resize(width(), h);
}

QPoint frmFloatSubFav::KeepOnScreen(QPoint at, QSize window, QSize screen)
{
    return gdi::PlaceWithin(QRect(at, window), QRect(QPoint(0, 0), screen));
}

void frmFloatSubFav::SetPos(QPoint at)
{
    // The frame's size counts here, title bar and borders included, since move() also places the
    // frame.
    move(KeepOnScreen(at, frameGeometry().size(), screenSize()));
}

void frmFloatSubFav::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_cTvw)
        m_cTvw->Move(0, 0, width(), height());
}

void frmFloatSubFav::m_cTvw_Click(qintptr item, int x, int y)
{
    if (!m_cTvw)
        return;
    // The row is looked up from the click's coordinates, not from the item passed in; a click
    // beside the rows gives 0 and ends here.
    const qintptr hit = m_cTvw->HitTest(x, y);
    if (hit == 0)
        return;
    const int n = int(m_cTvw->GetItemData(hit));
    if (n < 1 || n > mLinks.size())
        return;
    const SubFavLink link = mLinks.at(n - 1);
    FavLinkEntry entry;
    entry.Title = link.Title;
    entry.Url = link.Url;
    entry.FilePath = link.FilePath;
    // An empty address ends the click before the visit is counted, so a link without a usable
    // address leaves no trace in the main window.
    const QString url = FavoriteAddressOrTell(entry, this);
    if (url.isEmpty())
        return;
    if (IMainForm* main = mainGlobals().gMainForm)
        main->ClickFavorite(link.Title, url);
    OpenFavorite(url, FavOpenWay::NewAtEnd);
}

void frmFloatSubFav::m_cTvw_SetTip(qintptr item, QString& vTip)
{
    if (!m_cTvw)
        return;
    const int n = int(m_cTvw->GetItemData(item));
    if (n >= 1 && n <= mLinks.size())
        vTip = mLinks.at(n - 1).Title + QStringLiteral("\r\n") + mLinks.at(n - 1).Url;
}
