// Drawing surfaces in the manner of GDI, over QImage and QPainter.
//
// A device context (DC) is an object with a selected bitmap, a font, a text
// colour, a background colour and a background mode; bitmaps, brushes and
// pictures are reference-counted handles. Memory DCs draw into their selected
// bitmap. A window DC draws into a surface that its window paints from, and
// asks the window to repaint the area after every drawing call.
//
// The raster operations keep GDI's rules: a blit from a colour bitmap into a
// monochrome one turns pixels of the source's background colour white (1) and
// all others black (0); a blit from a monochrome bitmap into a colour one
// turns black into the destination's text colour and white into its
// background colour. Colour surfaces are opaque 32-bit RGB.
//
// Coordinates and sizes are logical pixels. A surface may hold more device
// pixels than that (its image's device pixel ratio): a window DC's surface
// is made at its window's device pixel ratio, and bitmaps made compatible
// with a DC take that DC's ratio, so what is drawn for a window is as sharp
// as the screen shows it. Drawing maps logical to device pixels; a blit
// between surfaces of different ratios scales what it copies.
#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace gdi {

// A rectangle as GDI keeps it: right and bottom are exclusive.
struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const Rect&) const = default;
};

struct Bitmap {
    QImage image;          // Format_RGB32
    bool monochrome = false;
};
using HBITMAP = std::shared_ptr<Bitmap>;

struct Font {
    QFont font;
};
using HFONT = std::shared_ptr<Font>;

class DeviceContext;
using HDC = DeviceContext*;

enum BkMode { TRANSPARENT = 1, OPAQUE = 2 };

class DeviceContext {
public:
    HBITMAP bitmap;                 // the selected bitmap (memory DCs)
    HFONT font;
    QColor textColor{0, 0, 0};
    QColor bkColor{255, 255, 255};
    int bkMode = OPAQUE;
    // Window DCs: the window to repaint after drawing (none for memory DCs).
    QPointer<QWidget> window;
    // While false, drawing on a window DC does not ask for a repaint (used
    // while the window is itself painting).
    bool invalidateWindow = true;
    // How a window DC asks for the repaint of an area drawn on; when empty,
    // the window's own update() of that area.
    std::function<void(const QRect&)> requestRepaint;
    // Device pixels per logical pixel of the bitmaps made compatible with
    // this DC (a window DC: its window's ratio when it was made).
    qreal scale = 1;

    void drawn(const QRect& area);
};

// --- device contexts and bitmaps -------------------------------------------

// A memory DC compatible with `dc` (which may be null). It starts with a
// 1 x 1 monochrome bitmap selected, as a new memory DC does.
std::unique_ptr<DeviceContext> CreateCompatibleDC(HDC dc);
// A window DC: it draws into its own surface (the size of the window, grown
// with it) and repaints the window where it drew.
std::unique_ptr<DeviceContext> CreateWindowDC(QWidget* window);
// Grows (never shrinks) the surface of a window DC to the given size, keeping
// what is drawn; new area is filled with `background`.
void ResizeWindowSurface(HDC dc, int width, int height, const QColor& background);
// Gives a window DC a new surface of the same logical size at `scale`
// device pixels per logical pixel (its window moved to a screen of another
// ratio), filled with `background`: what was drawn has to be drawn again.
void SetWindowSurfaceScale(HDC dc, qreal scale, const QColor& background);

// A colour bitmap of w x h (black), or a monochrome one when `dc` has a
// monochrome bitmap selected. Null for a size below 1.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A colour bitmap of w x h logical pixels at `scale` device pixels each.
HBITMAP CreateColorBitmap(int width, int height, qreal scale = 1);
HBITMAP CreateMonoBitmap(int width, int height, qreal scale = 1);
// A new bitmap with the same pixels.
HBITMAP CopyBitmap(const HBITMAP& bmp);
// Selects the bitmap; returns the one selected before.
HBITMAP SelectObject(HDC dc, HBITMAP bmp);
HFONT SelectObject(HDC dc, HFONT font);
// Size of a bitmap in logical pixels; false for a null handle.
bool GetBitmapSize(const HBITMAP& bmp, int* width, int* height);

void SetTextColor(HDC dc, const QColor& c);
void SetBkColor(HDC dc, const QColor& c);
void SetBkMode(HDC dc, int mode);

// Colour of one pixel of the DC's surface (invalid outside it).
QColor GetPixel(HDC dc, int x, int y);

// --- raster operations -----------------------------------------------------

enum RasterOp {
    SRCCOPY,    // dest = src
    SRCAND,     // dest = dest AND src
    SRCINVERT,  // dest = dest XOR src
    SRCPAINT,   // dest = dest OR src
    DSTINVERT,  // dest = NOT dest (source ignored)
};

// Copies w x h from (sx, sy) of `src` to (x, y) of `dest` with the raster
// operation. Parts outside either surface are skipped. False when a DC has no
// surface.
bool BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, RasterOp rop);

// --- brushes and filling ---------------------------------------------------

struct Brush {
    QColor color;
    QImage pattern;  // a pattern brush when not null; tiled from the DC origin
    bool monoPattern = false;
};
using HBRUSH = std::shared_ptr<Brush>;

HBRUSH CreateSolidBrush(const QColor& c);
// A brush of the bitmap's pixels (copied); a monochrome pattern takes the
// DC's text and background colours when used.
HBRUSH CreatePatternBrush(const HBITMAP& bmp);
// The 4 x 4 dither of two colours: pixels where x + y is even carry `on`,
// the others `off`.
HBITMAP CreateDitherBitmap(const QColor& off, const QColor& on);

// Fills the rectangle (right and bottom exclusive).
void FillRect(HDC dc, const Rect& r, const HBRUSH& brush);
// A one-pixel frame along the inside of the rectangle.
void FrameRect(HDC dc, const Rect& r, const HBRUSH& brush);

// --- edges -----------------------------------------------------------------

enum EdgeBits {
    BDR_RAISEDOUTER = 0x1,
    BDR_SUNKENOUTER = 0x2,
    BDR_RAISEDINNER = 0x4,
    BDR_SUNKENINNER = 0x8,
    EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
    EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
    EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
    EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
};
enum EdgeFlags {
    BF_LEFT = 0x1,
    BF_TOP = 0x2,
    BF_RIGHT = 0x4,
    BF_BOTTOM = 0x8,
    BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM,
};
// Draws the outer then the inner border of `edge` on the sides in `flags`.
// Each border draws its left and top lines in its light colour, then its
// right and bottom lines in its dark colour; the inner border lies one pixel
// inside the outer one on the sides drawn.
void DrawEdge(HDC dc, const Rect& r, int edge, int flags);

// --- system colours --------------------------------------------------------

enum SysColor {
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
};
// The colour of the current application palette that stands for the index.
QColor GetSysColor(int index);

// --- text ------------------------------------------------------------------

enum DrawTextFlags {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_SINGLELINE = 0x20,
    DT_END_ELLIPSIS = 0x8000,
};
enum { GB2312_CHARSET = 134, FW_NORMAL = 400, FW_BOLD = 700 };

// A font of the face name at `height` pixels of character cell, bold from
// weight 600 up. A face name that is not installed resolves to an installed
// face of the same kind (ResolveFaceName); bold goes to a face with a real
// bold weight (BoldFaceFamily), smoothed, or stays regular when there is none.
HFONT CreateFont(int height, int weight, int charset, const QString& faceName);
// The installed family that stands for a face name: "宋体" (and "SimSun")
// resolve to the Song-style "AR PL UMing CN" when installed, else to another
// installed CJK face; an installed family is taken as it is.
QString ResolveFaceName(const QString& faceName);
// The family bold text of `family` is drawn in: the family itself when it
// has a bold face of its own, else an installed CJK family that has one
// ("Noto Sans CJK SC", then "Noto Serif CJK SC", then any other that writes
// simplified Chinese), so that bold is never smeared from a regular face;
// empty when none is installed (the text then stays regular).
QString BoldFaceFamily(const QString& family);

// Draws the text in the DC's font and text colour, on its background colour
// unless the background mode is TRANSPARENT. With DT_SINGLELINE line breaks
// are shown as spaces; DT_END_ELLIPSIS cuts the text to fit with "...".
// Returns the height of the text drawn.
int DrawText(HDC dc, const QString& text, const Rect& r, int format);
// The text as DrawText with DT_END_ELLIPSIS shows it in `width` pixels.
QString ElidedText(const QFont& font, const QString& text, int width);

// --- pictures --------------------------------------------------------------

// A picture owns one image and knows its kind: a bitmap (drawn with a key
// colour through masking) or an icon (drawn with its own transparency).
struct Picture {
    enum Kind { None = 0, KindBitmap = 1, KindIcon = 3 };
    Kind type = None;
    HBITMAP bitmap;  // KindBitmap
    QImage icon;     // KindIcon: ARGB32 with its transparency
};
using PictureRef = std::shared_ptr<Picture>;

PictureRef PictureFromBitmap(HBITMAP bmp);
PictureRef PictureFromIcon(const QImage& icon);
// Whether two pictures show the same: both icons of equal pixels. A bitmap
// is never the same as anything, not even itself: it may have been drawn on
// since.
bool SamePicture(const PictureRef& a, const PictureRef& b);

// Loads a bitmap file (BMP, PNG ...). Throws AppError 53 (file not found)
// for a missing file and 481 (invalid picture) for one that is not a picture.
HBITMAP LoadBitmapFile(const QString& path);
// Loads a picture file as an icon whose pixels of `maskColour` are
// transparent; an icon file (.ico) keeps its own transparency. Null when the
// file is missing or not a picture.
PictureRef LoadIconWithMask(const QString& path, const QColor& maskColour);

// Draws the icon at (x, y) scaled to w x h, blending its transparency.
bool DrawIconEx(HDC dc, int x, int y, const PictureRef& icon, int w, int h);

// Where a window at `window` goes so that it lies within `area`, moved as
// little as possible; one larger than the area keeps the area's left or top
// edge.
QPoint PlaceWithin(const QRect& window, const QRect& area);

} // namespace gdi
