#include "uikit/mDrawFrame.h"

#include "platform/gdi.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <cmath>

int CaptionFrameTop(int captionHeight) { return int(std::nearbyint(captionHeight / 2.0)); }

void DrawCaptionFrame(QPainter& painter, const QWidget& box, const QString& caption)
{
    const int width = box.width();
    const int height = box.height();
    if (width < 1 || height < 1)
        return;
    // The caption's size as a calculate-only text drawing gives it.
    const QFontMetrics fm(box.font());
    const int w = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
    const int h = caption.isEmpty() ? 0 : fm.height();

    // Drawn on the box's own surface: what lies outside the frame and the
    // caption keeps the box's background.
    // At the device pixel ratio of what it is painted on, so that it is as
    // sharp as the screen shows it.
    auto dc = gdi::CreateCompatibleDC(nullptr);
    dc->scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    gdi::HBITMAP surface = gdi::CreateColorBitmap(width, height, dc->scale);
    gdi::SelectObject(dc.get(), surface);
    {
        QPainter copy(&surface->image);
        copy.fillRect(QRect(0, 0, width, height), box.palette().color(box.backgroundRole()));
    }
    const gdi::Rect frame{0, CaptionFrameTop(h), width, height};
    gdi::DrawEdge(dc.get(), frame, gdi::EDGE_ETCHED, gdi::BF_RECT);
    gdi::Rect text{10, 0, 10 + w, h};
    if (!caption.isEmpty()) {
        gdi::FillRect(dc.get(), gdi::Rect{text.left - 3, text.top, text.right + 3, text.bottom},
                      gdi::CreateSolidBrush(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
        gdi::SelectObject(dc.get(), std::make_shared<gdi::Font>(gdi::Font{box.font()}));
        gdi::SetTextColor(dc.get(), box.palette().color(box.foregroundRole()));
        gdi::SetBkMode(dc.get(), gdi::TRANSPARENT);
        text.right += 1; // room for the last pixel column of the caption
        gdi::DrawText(dc.get(), caption, text, gdi::DT_LEFT);
    }
    painter.drawImage(0, 0, surface->image);
}
