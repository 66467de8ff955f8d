// Image lists: numbered handles to lists of equally sized images with a
// transparency mask, cut from horizontal strips or added one icon at a time.
#pragma once
#include <QIcon>
#include <QImage>
#include <QPoint>

class QPainter;
class QWidget;

using HIMAGELIST = quint32;
using UINT = quint32;

inline constexpr UINT ILC_MASK = 0x1;
inline constexpr UINT ILC_COLORDDB = 0xFE;
inline constexpr UINT ILD_NORMAL = 0x0;
inline constexpr UINT ILD_TRANSPARENT = 0x1;

// A list of cx x cy images; 0 when the size is not positive.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
bool ImageList_Destroy(HIMAGELIST list);
bool ImageList_IsValid(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
bool ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Cuts the strip from the left into images of the list's width (image i at
// x = i * cx; a last partial cell is dropped) and appends them; pixels of
// the mask colour (its RGB) become transparent. Index of the first added
// image, -1 when nothing was added.
int ImageList_AddMasked(HIMAGELIST list, const QImage& strip, QRgb maskColour);
// i = -1 appends a copy of the icon at the list's size; otherwise replaces
// image i. Index of the image, -1 on failure (no icon, bad index).
int ImageList_ReplaceIcon(HIMAGELIST list, int i, const QIcon& icon);
// A new icon made from image i; a null icon when there is no such image.
QIcon ImageList_GetIcon(HIMAGELIST list, int i, UINT flags);
// Image i with its transparency; null when there is none.
QImage ImageList_GetImage(HIMAGELIST list, int i);
// Draws image i with its top-left corner at (x, y); nothing for a bad index.
bool ImageList_Draw(HIMAGELIST list, int i, QPainter* dst, int x, int y, UINT style);

// The drag image: a small window showing one image that follows the pointer
// over the locked window.
bool ImageList_BeginDrag(HIMAGELIST list, int i, int dxHotspot, int dyHotspot);
bool ImageList_DragEnter(QWidget* lock, int x, int y);
bool ImageList_DragMove(int x, int y);
void ImageList_EndDrag();
