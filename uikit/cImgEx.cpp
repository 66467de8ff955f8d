/*
 * Keeps a memory device context and the bitmap selected into it as one drawing surface. Create has
 * to come first: without a context, filling and copying in do nothing and extraction returns null.
 * Pictures are extracted by copying pixels into a bitmap of their own, so later drawing on the
 * surface does not change them.
 */
#include "uikit/cImgEx.h"

cImgEx::~cImgEx()
{
    if (m_dc || m_bmp)
        Destroy();
}

void cImgEx::Destroy()
{
    // The bitmap is deselected before it is released, so the context never holds one that is
    // already gone.
    if (m_dc)
        gdi::SelectObject(m_dc.get(), gdi::HBITMAP());
    m_bmp.reset();
    m_dc.reset();
    m_width = 0;
    m_height = 0;
    m_created = false;
}

void cImgEx::CopyByDc(gdi::HDC srcHdc)
{
    if (!m_dc)
        return;
    gdi::BitBlt(m_dc.get(), 0, 0, m_width, m_height, srcHdc, 0, 0, gdi::SRCCOPY);
}

void cImgEx::CopyByBmp(const gdi::HBITMAP& srcHbmp)
{
    if (!m_dc || !srcHbmp)
        return;
    auto temp = gdi::CreateCompatibleDC(m_dc.get());
    // A bitmap can be a blit source only through a context, hence the temporary one.
    gdi::HBITMAP previous = gdi::SelectObject(temp.get(), srcHbmp);
    gdi::BitBlt(m_dc.get(), 0, 0, m_width, m_height, temp.get(), 0, 0, gdi::SRCCOPY);
    gdi::SelectObject(temp.get(), previous);
}

void cImgEx::Create(int nWidth, int nHeight, gdi::HDC nDC, const QColor& color)
{
    gdi::HBITMAP bmp = gdi::CreateCompatibleBitmap(nDC, nWidth, nHeight);
    // A second Create keeps the context, so a handle got from hdc() stays valid while bitmap and
    // size change.
    if (!m_dc)
        m_dc = gdi::CreateCompatibleDC(nDC);
    // Pictures made from this surface take its pixels per logical pixel.
    m_dc->scale = nDC ? nDC->scale : 1;
    // The previous bitmap is released as the new one takes its place.
    gdi::SelectObject(m_dc.get(), bmp);
    m_bmp = bmp;
    m_width = nWidth;
    m_height = nHeight;
    // SetColor fills m_width by m_height of the selected bitmap, so it must follow the selection
    // and the new size.
    SetColor(color);
    m_created = true;
}

void cImgEx::SetColor(const QColor& nColor)
{
    if (!m_dc)
        return;
    gdi::FillRect(m_dc.get(), {0, 0, m_width, m_height}, gdi::CreateSolidBrush(nColor));
}

gdi::PictureRef cImgEx::ExtractImg(int x, int y, int nWidth, int nHeight) const
{
    if (!m_dc)
        return nullptr;
    return CaptureToPicture(m_dc.get(), x, y, nWidth, nHeight);
}

gdi::PictureRef cImgEx::ExtractImg2(int cellWidth, int cellHeight, int cellNumber) const
{
    if (!m_dc)
        return nullptr;
    // Cells lie side by side in one row and count from 0: with cellWidth 16, cell 3 starts at x =
    // 48.
    return CaptureToPicture(m_dc.get(), cellWidth * cellNumber, 0, cellWidth, cellHeight);
}

gdi::PictureRef cImgEx::CaptureToPicture(gdi::HDC source, int x, int y, int cx, int cy)
{
    auto mem = gdi::CreateCompatibleDC(source);
    gdi::HBITMAP copy = gdi::CreateCompatibleBitmap(source, cx, cy);
    if (!copy)
        return nullptr;
    gdi::HBITMAP previous = gdi::SelectObject(mem.get(), copy);
    gdi::BitBlt(mem.get(), 0, 0, cx, cy, source, x, y, gdi::SRCCOPY);
    gdi::SelectObject(mem.get(), previous);
    return gdi::PictureFromBitmap(copy);
}
