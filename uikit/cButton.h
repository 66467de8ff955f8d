// One owner-drawn button of a button strip (cButtonBar). The button draws
// itself completely into a face of its own (a memory bitmap) and copies that
// face onto the strip's surface, so that repainting the strip is a plain copy.
// As a page tab it shows the page's icon and title, the current-page look and
// a close box; as a command button it shows a picture with hot and pressed
// looks.
#pragma once
#include "platform/gdi.h"
#include "uikit/cImgEx.h"

#include <QString>
#include <memory>

class cButtonBar;

// Draws the whole bitmap at (0, 0) of the destination with every pixel of the
// key colour left transparent. The caller's bitmap is not changed. False (and
// nothing drawn) when the handle is not a bitmap.
bool DrawMaskedBitmap(const gdi::HBITMAP& hBmp, gdi::HDC hdcDest, const QColor& maskColour);

// The key colour of the program's bitmaps: pure magenta.
inline QColor MaskColour() { return QColor(255, 0, 255); }

// A tab skin at one button size: the left cap, the centre tile and the right
// cap put together, and that picture laid over a face colour with its key
// colour left out, which is what a draw of the button copies. The picture
// over a colour is made at the first draw that asks for that colour. The
// buttons of one strip at one size share one.
class cTabSkinFace {
public:
    cTabSkinFace(const gdi::HBITMAP& hImgL, const gdi::HBITMAP& hImgC, const gdi::HBITMAP& hImgR,
                 long lLw, long lRw, int width, int height, gdi::HDC target);
    int width() const { return m_composed.width(); }
    int height() const { return m_composed.height(); }
    qreal scale() const { return m_composed.hdc()->scale; }
    // The skin over `colour` at the ratio of `like`.
    gdi::HDC MaskedOn(const QColor& colour, gdi::HDC like) const;

private:
    cImgEx m_composed;
    mutable cImgEx m_masked;
    mutable QColor m_maskedColour;
    mutable qreal m_maskedScale = 0;
};
using cTabSkinFaceRef = std::shared_ptr<const cTabSkinFace>;

class cButton {
public:
    // Drawing states; 3 (the current tab) is a drawing state only.
    enum { StateNone = -1, StateNormal = 0, StatePressed = 1, StateHot = 2, StateCurrent = 3 };

    cButton();
    ~cButton();
    cButton(const cButton&) = delete;
    cButton& operator=(const cButton&) = delete;

    QString m_TipText;          // store behind tiptext; writing it does not update the tip
    QString TagS;
    long TagL = 0;
    long index = 0;             // position on the strip, 1-based; kept by the strip
    long SSLErrorProblem = 0;

    long ButtonState() const { return m_ButtonState; }
    void setButtonState(long state);
    QString Caption() const { return m_Caption; }
    void setCaption(const QString& New_Caption);
    void DrawButton(long State);
    void CreateFace(gdi::HDC nHdc, int x, int y, int cX, int cY, cButtonBar* nParentBar);
    bool InMe(int x, int y) const;
    bool InMeClose(int x, int y) const;
    gdi::PictureRef ImageNormal() const { return m_ImageNormal; }
    void setImageNormal(const gdi::PictureRef& picture);
    gdi::PictureRef ImageOver() const { return m_ImageOver; }
    void setImageOver(const gdi::PictureRef& picture);
    QString TipTitle() const { return m_TipTitle; }
    void setTipTitle(const QString& text);
    QString tiptext() const { return m_TipText; }
    void settiptext(const QString& text);
    QString GetCombinTipText() const;
    long HPading() const { return m_HPading; }
    void setHPading(long v) { m_HPading = v; }
    long VPading() const { return m_VPading; }
    void setVPading(long v) { m_VPading = v; }
    void Destory();
    void RePaint();
    int left() const { return m_left; }
    int tOp() const { return m_top; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    bool RightBorder() const { return m_RightBorder; }
    void setRightBorder(bool on);
    void Refresh();
    bool Selected() const { return m_Selected; }
    void setSelected(bool on);
    bool Checked() const { return m_Checked; }
    void setChecked(bool on);
    long Style() const { return m_Style; }
    void setStyle(long style);
    // The hit rectangle in strip pixels, right and bottom edges inside.
    gdi::Rect GetButtonLprect() const { return m_hit; }
    bool UseSkin() const { return bUseSkin; }
    void setUseSkin(bool on);
    long SetSkinImg(const gdi::HBITMAP& hImgL, const gdi::HBITMAP& hImgC, const gdi::HBITMAP& hImgR,
                    long lLw, long lRw, long lState, long lTPad, long lBPad);
    // Takes a skin already made for this button's size (shared with other
    // buttons) for the normal or the current state.
    void SetSkinFace(const cTabSkinFaceRef& skin, long lState, long lTPad, long lBPad);
    bool OnlyImg() const { return bOnlyImg; }
    void setOnlyImg(bool on) { bOnlyImg = on; }
    bool bActive() const { return m_bActive; }
    void setbActive(bool on);

    // For the strip only.
    void SetButtonLeft(int x);
    void SetButtonTop(int y);
    void SetButtonWidth(int w);
    void SetButtonHeight(int h);
    void SetButtonBounds(int x, int y, int w, int h);

    // Read-only views for the owner and for checks.
    bool FaceCreated() const { return m_faceCreated; }
    gdi::HDC FaceDC() const { return m_face.hdc(); }
    // Layout rectangles in face pixels (right and bottom as GDI keeps them).
    gdi::Rect ImageRect() const { return m_rcImage; }
    gdi::Rect TextRect() const { return m_rcText; }
    gdi::Rect InnerRect() const { return m_rcInner; }
    // Where the close box is drawn on the face, 16 x 16.
    QPoint CloseBoxPos() const { return QPoint(m_width - 21, 5); }
    // True when a draw of the button now shows its close box.
    bool CloseBoxShown() const;
    // The face font (null without a face).
    gdi::HFONT FaceFont() const;
    // The caption as it fits the current text rectangle.
    QString ShownCaption() const;

private:
    void MoveTo(int& edge, int value);
    void ResizeTo(int& extent, int value);
    void ComputeLayout();
    void RebuildFace();
    void DrawButtonImage(long State);
    void DrawPictureOnto(gdi::HDC dc, const gdi::PictureRef& picture);
    void MeasurePicture(const gdi::PictureRef& picture);
    void DrawCaptionText(const QString& text, long State);
    void DrawStateEdge(long State);
    void FillCheckedFace();
    void DrawSelectFrame();
    void DrawRightSeparator();
    void UpdateOwnTip();
    void ReadSystemColours();
    gdi::Rect CaptionRect(long State) const;
    int CurrentTabCloseSetting() const;

    gdi::HDC m_target = nullptr;
    cImgEx m_face;
    bool m_faceCreated = false;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    cButtonBar* m_parent = nullptr;
    QString m_Caption, m_TipTitle;
    gdi::PictureRef m_ImageNormal, m_ImageOver;
    int m_imageWidth = 0, m_imageHeight = 0;
    long m_HPading = 0, m_VPading = 0;
    long m_ButtonState = StateNone;
    bool m_Checked = false, m_Selected = false, m_RightBorder = false;
    bool bUseSkin = false, bOnlyImg = false, m_bActive = false;
    long m_Style = 0;
    QColor m_faceColour, m_highlightColour;
    cTabSkinFaceRef m_skinNormal, m_skinActive;
    long m_normalTp = 0, m_normalBp = 0, m_activeTp = 0, m_activeBp = 0;
    gdi::PictureRef m_closeIcon, m_closeIconHot;

    gdi::Rect m_hit, m_rcEdge, m_rcFrame, m_rcInner, m_rcImage, m_rcText;
};

using cButtonRef = std::shared_ptr<cButton>;
