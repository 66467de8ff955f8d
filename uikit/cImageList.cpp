/*
 * Wraps one image-list handle that is filled from a picture strip or icon by icon, then read,
 * drawn and dragged from. Each way of making a list first lets go of the held one, and a file is
 * decoded before it goes to the in-memory loader. Moving and ending a drag take no handle, so they
 * act on the drag that Drag_Begin started.
 */
#include "uikit/cImageList.h"
#include "platform/AppError.h"
#include "platform/plainfile.h"

cImageList::~cImageList() { release(); }

void cImageList::release()
{
    if (m_h && !Share)
        ImageList_Destroy(m_h);
    m_h = 0;
}

void cImageList::LoadImageList_Object(const QImage& vBmpHandel, int cX, int cY, QRgb vMskClr)
{
    release();
    m_h = ImageList_Create(cX, cY, ILC_COLORDDB | ILC_MASK, 0, 1);
    ImageList_AddMasked(m_h, vBmpHandel, vMskClr);
}

void cImageList::LoadImageList_File(const QString& nfile, int cX, int cY, QRgb vMskClr)
{
    const QImage img = plainfile::ReadImage(nfile);
    if (img.isNull())
        throw AppError(481, QStringLiteral("无效的图片: %1").arg(nfile));
    LoadImageList_Object(img, cX, cY, vMskClr);
}

void cImageList::Create(int cX, int cY)
{
    release();
    m_h = ImageList_Create(cX, cY, ILC_COLORDDB | ILC_MASK, 0, 1);
}

int cImageList::AddIcon(const QIcon& vHicon, bool)
{
    // Icons are values here: the caller's icon is never changed, so there
    // is nothing to destroy afterwards.
    if (vHicon.isNull())
        return -1;
    // Index -1 appends the icon instead of replacing an existing image.
    return ImageList_ReplaceIcon(m_h, -1, vHicon);
}

QIcon cImageList::GetIcon(int iIcon) const
{
    if (!m_h)
        return QIcon();
    return ImageList_GetIcon(m_h, iIcon, ILD_TRANSPARENT);
}

void cImageList::Draw(QPainter* hdcDst, int i, int x, int y) const
{
    ImageList_Draw(m_h, i, hdcDst, x, y, ILD_TRANSPARENT);
}

void cImageList::Drag_Begin(int iTrack, int dx, int dy, QWidget* hwndLock)
{
    // The hot spot 0, 0 puts the image's top left corner at the given point; the image is shown
    // only when the drag could begin.
    if (ImageList_BeginDrag(m_h, iTrack, 0, 0))
        ImageList_DragEnter(hwndLock, dx, dy);
}

void cImageList::Drag_Move(int x, int y) { ImageList_DragMove(x, y); }

void cImageList::Drag_End() { ImageList_EndDrag(); }
