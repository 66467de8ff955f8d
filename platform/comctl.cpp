/*
 * Keeps image lists in one process-wide table and hands out numbers in place of pointers, so a
 * stale or unknown handle is looked up and refused. Images enter a list as cells cut from a strip
 * or as painted icons, and leave it as images, icons or drawing calls. The drag functions share a
 * single drag state: ImageList_BeginDrag stores the picture, ImageList_DragEnter creates its
 * window, ImageList_DragMove places it and ImageList_EndDrag clears everything. Nothing here takes
 * a lock.
 */
#include "platform/comctl.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

struct List {
    int cx = 0;
    int cy = 0;
    std::vector<QImage> images;
};

struct Lists {
    std::unordered_map<HIMAGELIST, std::unique_ptr<List>> lists;
    // The counter only moves forward by 4 (0x20010, then 0x20014), so destroying a list does not
    // put its number straight back into use.
    HIMAGELIST next = 0x00020010;
};

Lists& lists()
{
    static Lists l;
    return l;
}

// Null for an unknown handle, which callers must check. The pointer is good until
// ImageList_Destroy erases the entry.
List* listOf(HIMAGELIST h)
{
    auto it = lists().lists.find(h);
    return it == lists().lists.end() ? nullptr : it->second.get();
}

struct Drag {
    QImage image;
    QPoint hotspot;
    // Both are QPointers because the widgets can be deleted elsewhere; they then read as null.
    QPointer<QWidget> lock;
    QPointer<QLabel> window;
};
Drag& drag()
{
    static Drag d;
    return d;
}

} // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int)
{
    if (cx <= 0 || cy <= 0)
        return 0;
    auto l = std::make_unique<List>();
    l->cx = cx;
    l->cy = cy;
    HIMAGELIST h = lists().next;
    lists().next += 4;
    lists().lists.emplace(h, std::move(l));
    return h;
}

bool ImageList_Destroy(HIMAGELIST list) { return lists().lists.erase(list) > 0; }
bool ImageList_IsValid(HIMAGELIST list) { return listOf(list) != nullptr; }

int ImageList_GetImageCount(HIMAGELIST list)
{
    List* l = listOf(list);
    return l ? int(l->images.size()) : 0;
}

bool ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy)
{
    List* l = listOf(list);
    if (!l)
        return false;
    if (cx)
        *cx = l->cx;
    if (cy)
        *cy = l->cy;
    return true;
}

int ImageList_AddMasked(HIMAGELIST list, const QImage& strip, QRgb maskColour)
{
    List* l = listOf(list);
    if (!l || strip.isNull())
        return -1;
    QImage src = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = maskColour & 0x00FFFFFF;
    // The list's sizes are logical pixels; a strip with more device pixels
    // per logical one gives images with as many.
    const qreal ratio = strip.devicePixelRatio();
    const int cx = qRound(l->cx * ratio), cy = qRound(l->cy * ratio);
    // Integer division drops a partial last cell: a 70 pixel strip at ratio 1 with 16 pixel images
    // gives 4 cells. At ratio 2 each cell is 32 pixels wide and the same strip gives 2.
    const int cells = src.width() / cx;
    if (cells == 0)
        return -1;
    const int first = int(l->images.size());
    for (int c = 0; c < cells; ++c) {
        QImage cell(cx, cy, QImage::Format_ARGB32);
        cell.setDevicePixelRatio(ratio);
        cell.fill(Qt::transparent);
        // A strip shorter than the list's height leaves the remaining rows transparent, and extra
        // rows are ignored.
        for (int y = 0; y < cy && y < src.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y)) + c * cx;
            QRgb* out = reinterpret_cast<QRgb*>(cell.scanLine(y));
            // The comparison ignores alpha; a pixel that does not match keeps its own.
            for (int x = 0; x < cx; ++x)
                out[x] = (in[x] & 0x00FFFFFF) == key ? qRgba(0, 0, 0, 0) : in[x];
        }
        l->images.push_back(cell);
    }
    return first;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int i, const QIcon& icon)
{
    List* l = listOf(list);
    if (!l || icon.isNull())
        return -1;
    QImage img(l->cx, l->cy, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        icon.paint(&p, QRect(0, 0, l->cx, l->cy));
    }
    if (i == -1) {
        l->images.push_back(img);
        return int(l->images.size()) - 1;
    }
    if (i < 0 || i >= int(l->images.size()))
        return -1;
    l->images[size_t(i)] = img;
    return i;
}

QImage ImageList_GetImage(HIMAGELIST list, int i)
{
    List* l = listOf(list);
    if (!l || i < 0 || i >= int(l->images.size()))
        return QImage();
    return l->images[size_t(i)];
}

QIcon ImageList_GetIcon(HIMAGELIST list, int i, UINT)
{
    QImage img = ImageList_GetImage(list, i);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

bool ImageList_Draw(HIMAGELIST list, int i, QPainter* dst, int x, int y, UINT)
{
    QImage img = ImageList_GetImage(list, i);
    if (img.isNull() || !dst)
        return false;
    dst->drawImage(QPoint(x, y), img);
    return true;
}

bool ImageList_BeginDrag(HIMAGELIST list, int i, int dxHotspot, int dyHotspot)
{
    QImage img = ImageList_GetImage(list, i);
    // Checked before the running drag is ended, so a bad index leaves that drag untouched.
    if (img.isNull())
        return false;
    ImageList_EndDrag();
    drag().image = img;
    drag().hotspot = QPoint(dxHotspot, dyHotspot);
    return true;
}

bool ImageList_DragEnter(QWidget* lock, int x, int y)
{
    Drag& d = drag();
    if (d.image.isNull())
        return false;
    d.lock = lock;
    if (!d.window) {
        // Transparent for input, so the picture under the pointer does not take the mouse events
        // meant for the windows below.
        d.window = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
        d.window->setAttribute(Qt::WA_TranslucentBackground);
        d.window->setAttribute(Qt::WA_DeleteOnClose);
    }
    d.window->setPixmap(QPixmap::fromImage(d.image));
    d.window->resize(d.image.size());
    ImageList_DragMove(x, y);
    d.window->show();
    return true;
}

bool ImageList_DragMove(int x, int y)
{
    Drag& d = drag();
    if (!d.window)
        return false;
    QPoint p(x, y);
    // Without a locked window the point is taken as global. With its client origin at (100, 50),
    // point (30, 20) and hotspot (8, 8) put the picture at (122, 62).
    if (d.lock)
        p = d.lock->mapToGlobal(p);
    d.window->move(p - d.hotspot);
    return true;
}

void ImageList_EndDrag()
{
    Drag& d = drag();
    if (d.window)
        d.window->close();
    // Closing deletes the label later, from the event loop. Clearing the pointer now makes the
    // next ImageList_DragEnter create a new label instead of reusing the closing one.
    d.window = nullptr;
    d.lock = nullptr;
    d.image = QImage();
}
