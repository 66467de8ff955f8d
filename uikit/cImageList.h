// One image list of masked images of one size, made from a horizontal strip
// with a transparent colour or filled with icons.
#pragma once
#include "platform/comctl.h"
#include <QIcon>
#include <QImage>
#include <QString>

class QPainter;
class QWidget;

class cImageList {
public:
    cImageList() = default;
    ~cImageList();
    cImageList(const cImageList&) = delete;
    cImageList& operator=(const cImageList&) = delete;

    // True when the list belongs to another holder (a control it was given
    // to); this object then never destroys it.
    bool Share = false;

    void LoadImageList_Object(const QImage& vBmpHandel, int cX, int cY, QRgb vMskClr);
    // Throws AppError when the picture file cannot be read; the held list
    // is then untouched.
    void LoadImageList_File(const QString& nfile, int cX, int cY, QRgb vMskClr);
    void Create(int cX, int cY);
    // Index of the added icon; -1 for no icon.
    int AddIcon(const QIcon& vHicon, bool vAutoDestroy);
    QIcon GetIcon(int iIcon) const;
    HIMAGELIST hwnd() const { return m_h; }
    void Draw(QPainter* hdcDst, int i, int x, int y) const;
    void Drag_Begin(int iTrack, int dx, int dy, QWidget* hwndLock);
    void Drag_Move(int x, int y);
    void Drag_End();

private:
    void release();
    HIMAGELIST m_h = 0;
};
