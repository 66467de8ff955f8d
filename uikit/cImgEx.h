// An off-screen drawing surface: a memory device context with a bitmap of a
// chosen size selected into it. It can be filled with a colour, loaded from
// another device context or bitmap, and hands out any rectangle of itself as a
// new picture that owns its own bitmap.
#pragma once
#include "platform/gdi.h"

class cImgEx {
public:
    cImgEx() = default;
    ~cImgEx();
    cImgEx(const cImgEx&) = delete;
    cImgEx& operator=(const cImgEx&) = delete;

    void Destroy();
    gdi::HDC hdc() const { return m_dc.get(); }
    gdi::HBITMAP hBmp() const { return m_bmp; }
    void CopyByDc(gdi::HDC srcHdc);
    void CopyByBmp(const gdi::HBITMAP& srcHbmp);
    void Create(int nWidth, int nHeight, gdi::HDC nDC, const QColor& color);
    int width() const { return m_width; }
    int height() const { return m_height; }
    void SetColor(const QColor& nColor);
    gdi::PictureRef ExtractImg(int x, int y, int nWidth, int nHeight) const;
    gdi::PictureRef ExtractImg2(int cellWidth, int cellHeight, int cellNumber) const;

private:
    static gdi::PictureRef CaptureToPicture(gdi::HDC source, int x, int y, int cx, int cy);

    bool m_created = false;
    gdi::HBITMAP m_bmp;
    std::unique_ptr<gdi::DeviceContext> m_dc;
    int m_width = 0;
    int m_height = 0;
};
