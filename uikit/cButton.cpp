/*
 * Draws a toolbar button or tab into an off-screen face and copies the finished face to the target
 * device context. Changes of state, caption or picture set a field and then go through DrawButton
 * or Refresh, which paint the whole face anew; Refresh also brings colours and layout up to date
 * first. CreateFace has to come before any drawing, since DrawButton returns at once without a
 * face. A skin is composed from three bitmaps and cached for the last background colour and scale.
 * Hit tests work in the target's coordinates, drawing in those of the face.
 */
#include "uikit/cButton.h"
#include "uikit/cButtonBar.h"
#include "mainstate/MainGlobals.h"
#include "uikit/mIconHelpers.h"
#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "platform/AppError.h"

#include <QHash>
#include <cmath>

namespace {

constexpr int kCloseBoxSize = 16;

gdi::HFONT CreateTabFont(const QString& name, bool bold)
{
    return gdi::CreateFont(12, bold ? gdi::FW_BOLD : 0, gdi::GB2312_CHARSET, name);
}

// The close-box icons of the tabs: the program's icon resources 513
// (normal) and 512 (hot). A missing resource gives no icon.
gdi::PictureRef LoadCloseIcon(bool hot)
{
    // Only icons that were found are kept, so a missing one is looked for again at the next call.
    // The program path is part of the key, so a different path does not get the icons of the
    // earlier one.
    static QHash<QString, gdi::PictureRef> loaded;
    const int id = hot ? 512 : 513;
    const QString key = appGlobals().gAppPath + QString::number(id);
    auto it = loaded.constFind(key);
    if (it != loaded.constEnd())
        return *it;
    const QIcon icon = LoadResourceIconPicture(id, QString());
    if (icon.isNull())
        return nullptr;
    gdi::PictureRef picture = gdi::PictureFromIcon(icon.pixmap(16, 16).toImage());
    loaded.insert(key, picture);
    return picture;
}

} // namespace

// Draws a bitmap at the origin of hdcDest, leaving out the pixels of maskColour. Where a pixel has
// the key colour, the mask is white and the copy black, so AND and XOR both leave the destination
// alone. Elsewhere the mask is black: AND clears the destination to 0 and XOR then puts the
// bitmap's pixel in. Returns false, with nothing drawn, for a monochrome bitmap or one whose size
// cannot be read.
bool DrawMaskedBitmap(const gdi::HBITMAP& hBmp, gdi::HDC hdcDest, const QColor& maskColour)
{
    int w = 0, h = 0;
    if (!gdi::GetBitmapSize(hBmp, &w, &h) || hBmp->monochrome)
        return false;
    // A private copy in a colour context whose background is the key colour.
    auto colourDc = gdi::CreateCompatibleDC(hdcDest);
    // The copy is needed because the XOR below changes its pixels; the caller's bitmap must stay
    // as it is.
    gdi::HBITMAP colour = gdi::CopyBitmap(hBmp);
    gdi::SelectObject(colourDc.get(), colour);
    gdi::SetBkColor(colourDc.get(), maskColour);
    // The mask: key-colour pixels 1 (white), all others 0, with as many
    // pixels as the bitmap has.
    auto maskDc = gdi::CreateCompatibleDC(hdcDest);
    gdi::SelectObject(maskDc.get(), gdi::CreateMonoBitmap(w, h, colour->image.devicePixelRatio()));
    gdi::BitBlt(maskDc.get(), 0, 0, w, h, colourDc.get(), 0, 0, gdi::SRCCOPY);
    // Key-colour pixels of the copy turn black: going from mono to colour a 1
    // becomes the copy's background colour, the key colour itself.
    gdi::BitBlt(colourDc.get(), 0, 0, w, h, maskDc.get(), 0, 0, gdi::SRCINVERT);
    // Punch the opaque pixels out of the destination, then put them in.
    const QColor oldText = hdcDest->textColor, oldBk = hdcDest->bkColor;
    // Going from mono to colour, 0 takes the text colour and 1 the background colour, so black and
    // white are needed here to make the mask work. The caller's colours are put back at the end.
    gdi::SetTextColor(hdcDest, QColor(0, 0, 0));
    gdi::SetBkColor(hdcDest, QColor(255, 255, 255));
    gdi::BitBlt(hdcDest, 0, 0, w, h, maskDc.get(), 0, 0, gdi::SRCAND);
    gdi::BitBlt(hdcDest, 0, 0, w, h, colourDc.get(), 0, 0, gdi::SRCINVERT);
    gdi::SetTextColor(hdcDest, oldText);
    gdi::SetBkColor(hdcDest, oldBk);
    return true;
}

// Builds the skin at a fixed size: left piece, right piece, and the centre bitmap tiled between
// them. With a width of 100, lLw 8 and lRw 10, the left piece covers x 0 to 7, the centre 8 to 89
// and the right piece 90 to 99. The centre is left out when the two ends already fill the width.
cTabSkinFace::cTabSkinFace(const gdi::HBITMAP& hImgL, const gdi::HBITMAP& hImgC, const gdi::HBITMAP& hImgR,
                           long lLw, long lRw, int width, int height, gdi::HDC target)
{
    m_composed.Create(width, height, target, QColor(0, 0, 0));
    const int w = width, h = height;
    auto temp = gdi::CreateCompatibleDC(m_composed.hdc());
    gdi::HBITMAP previous = gdi::SelectObject(temp.get(), hImgL);
    gdi::BitBlt(m_composed.hdc(), 0, 0, int(lLw), h, temp.get(), 0, 0, gdi::SRCCOPY);
    gdi::SelectObject(temp.get(), hImgR);
    gdi::BitBlt(m_composed.hdc(), w - int(lRw), 0, int(lRw), h, temp.get(), 0, 0, gdi::SRCCOPY);
    gdi::SelectObject(temp.get(), previous);
    if (lLw + lRw < w)
        gdi::FillRect(m_composed.hdc(), {int(lLw), 0, w - int(lRw), h}, gdi::CreatePatternBrush(hImgC));
}

// Returns the skin with its key-colour pixels replaced by the given colour. The result is kept and
// rebuilt only when the colour or the scale of the context differs from the last call, so repeated
// draws cost one copy. The context belongs to the skin and holds just the latest colour, so use it
// at once.
gdi::HDC cTabSkinFace::MaskedOn(const QColor& colour, gdi::HDC like) const
{
    const qreal s = like ? like->scale : 1;
    if (!m_masked.hdc() || colour != m_maskedColour || s != m_maskedScale) {
        m_masked.Create(width(), height(), like, colour);
        DrawMaskedBitmap(m_composed.hBmp(), m_masked.hdc(), MaskColour());
        m_maskedColour = colour;
        m_maskedScale = s;
    }
    return m_masked.hdc();
}

cButton::cButton()
{
    ReadSystemColours();
}

cButton::~cButton()
{
    Destory();
}

void cButton::ReadSystemColours()
{
    m_faceColour = gdi::GetSysColor(gdi::COLOR_BTNFACE);
    m_highlightColour = gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT);
}

// An unchanged state is not drawn again.
void cButton::setButtonState(long state)
{
    if (state == m_ButtonState)
        return;
    m_ButtonState = state;
    DrawButton(state);
}

void cButton::setCaption(const QString& New_Caption)
{
    if (New_Caption == m_Caption)
        return;
    m_Caption = New_Caption;
    DrawButton(m_ButtonState);
}

int cButton::CurrentTabCloseSetting() const
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    return ini.ReadInt(QStringLiteral("Visual"), QStringLiteral("IsTabCloseVi"), 1);
}

bool cButton::CloseBoxShown() const
{
    // The ini setting is tested last, so it is read only for a checked, skinned button of style 1
    // while the program-wide switch is on.
    return m_faceCreated && bUseSkin && m_Checked && m_Style == 1 &&
           mainGlobals().gIsTabCloseVisible == 1 && CurrentTabCloseSetting() == 1;
}

// Paints the layers from back to front: background, skin or checked fill, picture, caption, then
// close box or edges, and the selection frame on top. The finished face is copied to the target at
// the end. The State parameter is for this one drawing and is not stored.
void cButton::DrawButton(long State)
{
    if (!m_faceCreated)
        return;
    gdi::HDC face = m_face.hdc();
    m_face.SetColor(m_faceColour);
    // StateNone leaves the bare background, even on a checked button. In the other states a
    // checked button ignores what was passed and draws as StateCurrent (style 1) or StatePressed,
    // so it shows no hot look.
    if (State != StateNone) {
        if (m_Checked)
            State = (m_Style == 1) ? StateCurrent : StatePressed;
        if (bUseSkin) {
            // Without a skin for this state the plain face colour stays visible behind picture and
            // caption.
            const cTabSkinFace* skin = (State == StateCurrent) ? m_skinActive.get() : m_skinNormal.get();
            if (skin)
                gdi::BitBlt(face, 0, 0, skin->width(), skin->height(), skin->MaskedOn(m_faceColour, face), 0,
                            0, gdi::SRCCOPY);
            DrawButtonImage(State);
            DrawCaptionText(m_Caption, State);
            if (State == StateCurrent && CloseBoxShown()) {
                const gdi::PictureRef& icon = m_bActive ? m_closeIconHot : m_closeIcon;
                const QPoint at = CloseBoxPos();
                gdi::DrawIconEx(face, at.x(), at.y(), icon, kCloseBoxSize, kCloseBoxSize);
            }
        } else {
            if (State == StateCurrent)
                FillCheckedFace();
            DrawButtonImage(State);
            if (!bOnlyImg) {
                DrawCaptionText(m_Caption, State);
                DrawStateEdge(State);
                if (m_RightBorder)
                    DrawRightSeparator();
            }
        }
        if (m_Selected && !bOnlyImg)
            DrawSelectFrame();
    }
    RePaint();
}

// Destory comes first because it sets position and size to zero; the new values must then be in
// place before the layout and the face are built from them. Nothing is drawn here: the state is
// StateNone afterwards, and a later change of state brings the button up.
void cButton::CreateFace(gdi::HDC nHdc, int x, int y, int cX, int cY, cButtonBar* nParentBar)
{
    Destory();
    m_target = nHdc;
    m_left = x;
    m_top = y;
    m_width = cX;
    m_height = cY;
    ReadSystemColours();
    ComputeLayout();
    RebuildFace();
    m_parent = nParentBar;
    m_closeIcon = LoadCloseIcon(false);
    m_closeIconHot = LoadCloseIcon(true);
    m_faceCreated = true;
}

// Both ends count as inside: a button at x 10 with width 50 and no right border takes 10 to 59.
bool cButton::InMe(int x, int y) const
{
    return x >= m_hit.left && x <= m_hit.right && y >= m_hit.top && y <= m_hit.bottom;
}

bool cButton::InMeClose(int x, int y) const
{
    // A click counts for the close box only where the close box is drawn:
    // on a button that shows it, inside the 16 x 16 square of the icon.
    if (!CloseBoxShown() || !InMe(x, y))
        return false;
    // CloseBoxPos is relative to the face, so the button's own position is added before comparing
    // with the mouse point.
    const QPoint at = CloseBoxPos();
    const int l = m_left + at.x(), t = m_top + at.y();
    return x >= l && x < l + kCloseBoxSize && y >= t && y < t + kCloseBoxSize;
}

void cButton::setImageNormal(const gdi::PictureRef& picture)
{
    // A page sets its tab's icon again at each load: drawn again, each time
    // the whole main window would be composed anew for nothing.
    if (gdi::SamePicture(picture, m_ImageNormal))
        return;
    m_ImageNormal = picture;
    // The size must be known before Refresh, which places the picture and the caption by it.
    MeasurePicture(picture);
    Refresh();
}

// This picture is not measured: it is drawn in the area of the normal picture, and not at all
// while that one has no size.
void cButton::setImageOver(const gdi::PictureRef& picture)
{
    if (gdi::SamePicture(picture, m_ImageOver))
        return;
    m_ImageOver = picture;
    Refresh();
}

void cButton::setTipTitle(const QString& text)
{
    if (text == m_TipTitle)
        return;
    m_TipTitle = text;
    UpdateOwnTip();
}

void cButton::settiptext(const QString& text)
{
    if (text == m_TipText)
        return;
    m_TipText = text;
    UpdateOwnTip();
}

// The title wins; the text is used only while the title is empty.
QString cButton::GetCombinTipText() const
{
    return m_TipTitle.isEmpty() ? m_TipText : m_TipTitle;
}

// Gives up the face, the position and the link to the bar, but keeps caption, pictures, checked
// mark, style and skins, so that CreateFace can be called again on the same object. The target
// context is only forgotten, not released.
void cButton::Destory()
{
    m_faceCreated = false;
    m_target = nullptr;
    m_left = m_top = m_width = m_height = 0;
    m_imageWidth = m_imageHeight = 0;
    m_ButtonState = StateNone;
    m_parent = nullptr;
    m_face.Destroy();
}

// Copies the face as it was last drawn, so it is enough when only the position changed or the
// target was painted over.
void cButton::RePaint()
{
    if (!m_faceCreated || !m_target)
        return;
    gdi::BitBlt(m_target, m_left, m_top, m_width, m_height, m_face.hdc(), 0, 0, gdi::SRCCOPY);
}

void cButton::setRightBorder(bool on)
{
    m_RightBorder = on;
    Refresh();
}

void cButton::Refresh()
{
    // System colours are read again here, so a changed colour scheme shows at the next Refresh;
    // DrawButton alone goes on with the colours read last.
    ReadSystemColours();
    ComputeLayout();
    DrawButton(m_ButtonState);
}

void cButton::setSelected(bool on)
{
    if (on == m_Selected)
        return;
    m_Selected = on;
    Refresh();
}

void cButton::setChecked(bool on)
{
    if (on == m_Checked)
        return;
    m_Checked = on;
    // The current skinned tab is written in bold. Without a face the font
    // follows when the face is built.
    if (bUseSkin && m_faceCreated)
        gdi::SelectObject(m_face.hdc(), CreateTabFont(QStringLiteral("宋体"), m_Checked));
    Refresh();
}

// The style only decides how a checked button looks, so an unchecked one needs no redraw.
void cButton::setStyle(long style)
{
    if (style == m_Style)
        return;
    m_Style = style;
    if (m_Checked)
        Refresh();
}

void cButton::setUseSkin(bool on)
{
    if (on == bUseSkin)
        return;
    bUseSkin = on;
    // The border must be set before Refresh, since the layout depends on it: a skinned button has
    // no separator strip at its right.
    m_RightBorder = !on;
    Refresh();
}

// Composes the skin at the button's present width and height, so CreateFace has to come first.
// Throws when one of the three bitmaps is missing; otherwise returns 0.
long cButton::SetSkinImg(const gdi::HBITMAP& hImgL, const gdi::HBITMAP& hImgC, const gdi::HBITMAP& hImgR,
                         long lLw, long lRw, long lState, long lTPad, long lBPad)
{
    if (!hImgL || !hImgC || !hImgR)
        throw AppError(AppError::ObjectVariableNotSet,
                       QStringLiteral("Object variable or With block variable not set"));
    SetSkinFace(std::make_shared<cTabSkinFace>(hImgL, hImgC, hImgR, lLw, lRw, m_width, m_height, m_target),
                lState, lTPad, lBPad);
    return 0;
}

// StateCurrent fills the active slot, any other value the normal one. The insets lTPad and lBPad
// go with the skin and keep picture and caption away from its top and bottom. Nothing is redrawn
// here.
void cButton::SetSkinFace(const cTabSkinFaceRef& skin, long lState, long lTPad, long lBPad)
{
    const bool active = (lState == StateCurrent);
    (active ? m_activeTp : m_normalTp) = lTPad;
    (active ? m_activeBp : m_normalBp) = lBPad;
    (active ? m_skinActive : m_skinNormal) = skin;
}

void cButton::setbActive(bool on)
{
    m_bActive = on;
    DrawButton(m_ButtonState);
}

void cButton::MoveTo(int& edge, int value)
{
    if (value == edge)
        return;
    edge = value;
    // The face does not depend on where the button stands: only the hit
    // rectangle moves, and the finished face is copied to its new place.
    ComputeLayout();
    RePaint();
}

// A width or height of zero or less is ignored and the old one stays. The new face starts empty,
// so Refresh has to follow RebuildFace.
void cButton::ResizeTo(int& extent, int value)
{
    if (value <= 0 || value == extent)
        return;
    extent = value;
    RebuildFace();
    Refresh();
}

void cButton::SetButtonLeft(int x) { MoveTo(m_left, x); }
void cButton::SetButtonTop(int y) { MoveTo(m_top, y); }
void cButton::SetButtonWidth(int w) { ResizeTo(m_width, w); }
void cButton::SetButtonHeight(int h) { ResizeTo(m_height, h); }

// Sets all four values with one rebuild and one redraw, where the single setters would each do
// their own. The position is taken as given; a width or height that is not positive keeps the old
// value.
void cButton::SetButtonBounds(int x, int y, int w, int h)
{
    m_left = x;
    m_top = y;
    if (w > 0)
        m_width = w;
    if (h > 0)
        m_height = h;
    RebuildFace();
    Refresh();
}

gdi::HFONT cButton::FaceFont() const
{
    return m_face.hdc() ? m_face.hdc()->font : nullptr;
}

// Derives the rectangles from size, border, paddings and picture size. With width 100 and height
// 22 the edge rectangle is 0, 0, 100, 22, and the inner one ends at 98, 20. A right border takes 6
// pixels off: the hit area then ends at offset 93 instead of 99, leaving the strip for the
// separator.
void cButton::ComputeLayout()
{
    const int w = m_width, h = m_height;
    const int faceRight = m_RightBorder ? w - 7 : w - 1;
    const int faceBottom = h - 1;
    m_hit = {m_left, m_top, m_left + w - 1 - (m_RightBorder ? 6 : 0), m_top + h - 1};
    m_rcEdge = {0, 0, faceRight + 1, faceBottom + 1};
    m_rcFrame = {1, 1, faceRight, faceBottom};
    m_rcInner = {1, 1, faceRight - 1, faceBottom - 1};
    if (m_imageWidth > 0 && m_imageHeight > 0) {
        // With m_HPading 3 the picture starts at x 6, and a 16 pixel wide one ends at 22, unless
        // the inner rectangle cuts it shorter. The caption then starts at 27.
        const int l = 1 + int(m_HPading) + 2, t = 1 + int(m_VPading) + 2;
        m_rcImage = {l, t, qMin(l + m_imageWidth, m_rcInner.right - int(m_HPading) - 2),
                     qMin(t + m_imageHeight, m_rcInner.bottom - int(m_VPading) - 2)};
    } else {
        // This dummy rectangle lets the caption start where the picture would: with m_HPading 3 at
        // x 6.
        m_rcImage = {1, 1, 1, 1};
    }
    m_rcText = {m_rcImage.right + int(m_HPading) + 2, int(m_VPading) + 3,
                m_rcInner.right - int(m_HPading) - 2, m_rcInner.bottom - int(m_VPading) - 2};
}

void cButton::RebuildFace()
{
    // Setters may run before CreateFace; with neither a face nor a target there is nothing to
    // build for.
    if (!m_face.hdc() && !m_target)
        return;
    // At least 1 x 1, so that a button without a size still gets a valid bitmap. Text mode and
    // font are chosen again after each Create, because the drawing of the caption relies on both.
    m_face.Create(qMax(1, m_width), qMax(1, m_height), m_target, m_faceColour);
    gdi::SetBkMode(m_face.hdc(), gdi::TRANSPARENT);
    gdi::SelectObject(m_face.hdc(), CreateTabFont(QStringLiteral("宋体"), bUseSkin && m_Checked));
}

void cButton::DrawButtonImage(long State)
{
    if (m_imageWidth <= 0 || m_imageHeight <= 0)
        return;
    gdi::PictureRef picture;
    // The offset moves the picture of a pressed button one pixel right and down. It is used only
    // without a skin.
    int o = 0;
    switch (State) {
    case StatePressed:
    case StateCurrent: picture = m_ImageNormal; o = 1; break;
    case StateHot: picture = m_ImageOver ? m_ImageOver : m_ImageNormal; break;
    default: picture = m_ImageNormal; break;
    }
    if (!picture || picture->type == gdi::Picture::None)
        return;
    cImgEx mem;
    // The picture is put together in a buffer that first takes over the face behind it, so
    // transparent pixels show that background. The buffer also cuts a larger hot picture to the
    // measured size.
    mem.Create(m_imageWidth, m_imageHeight, m_face.hdc(), QColor(0, 0, 0));
    QPoint at;
    if (bUseSkin) {
        // Without insets, a 16 pixel high picture stands at 2 in a height of 21 (from 2.5) and at
        // 4 in a height of 23 (from 3.5).
        const long tp = State == StateCurrent ? m_activeTp : m_normalTp;
        const long bp = State == StateCurrent ? m_activeBp : m_normalBp;
        // Centred in the band between the insets; halves go to the even number.
        at = QPoint(m_rcImage.left, int(std::lrint((tp + m_height - bp - m_imageHeight) / 2.0)));
    } else {
        at = QPoint(m_rcImage.left + o, m_rcImage.top + o);
    }
    gdi::BitBlt(mem.hdc(), 0, 0, m_imageWidth, m_imageHeight, m_face.hdc(), at.x(), at.y(), gdi::SRCCOPY);
    DrawPictureOnto(mem.hdc(), picture);
    const QPoint back = (!bUseSkin && bOnlyImg) ? QPoint(0, 0) : at;
    gdi::BitBlt(m_face.hdc(), back.x(), back.y(), m_imageWidth, m_imageHeight, mem.hdc(), 0, 0,
                gdi::SRCCOPY);
}

void cButton::DrawPictureOnto(gdi::HDC dc, const gdi::PictureRef& picture)
{
    // Icons are drawn at 16 x 16, the size MeasurePicture gives them; the two must agree.
    if (picture->type == gdi::Picture::KindIcon)
        gdi::DrawIconEx(dc, 0, 0, picture, 16, 16);
    else if (picture->type == gdi::Picture::KindBitmap)
        DrawMaskedBitmap(picture->bitmap, dc, MaskColour());
}

void cButton::MeasurePicture(const gdi::PictureRef& picture)
{
    if (!picture || picture->type == gdi::Picture::None) {
        m_imageWidth = m_imageHeight = 0;
    } else if (picture->type == gdi::Picture::KindIcon) {
        m_imageWidth = m_imageHeight = 16;
    } else if (picture->type == gdi::Picture::KindBitmap) {
        if (!gdi::GetBitmapSize(picture->bitmap, &m_imageWidth, &m_imageHeight))
            m_imageWidth = m_imageHeight = 0;
    }
}

gdi::Rect cButton::CaptionRect(long State) const
{
    if (bUseSkin) {
        // With insets 2 and 1, a text rectangle of 20, 3, 80, 18 becomes 20, 6, 77, 17.
        const long tp = State == StateCurrent ? m_activeTp : m_normalTp;
        const long bp = State == StateCurrent ? m_activeBp : m_normalBp;
        return {m_rcText.left, m_rcText.top + int(tp) + 1, m_rcText.right - 3,
                m_rcText.bottom - int(bp)};
    }
    // The caption moves by the same pixel as the picture, so both sink together when the button is
    // pressed.
    const int o = (State == StatePressed || State == StateCurrent) ? 1 : 0;
    return {m_rcText.left + o, m_rcText.top + o, m_rcText.right + o, m_rcText.bottom + o};
}

QString cButton::ShownCaption() const
{
    const gdi::HFONT font = FaceFont();
    if (!font)
        return m_Caption;
    // Picks the state by the same rule as DrawButton, so that the text is shortened to the width
    // it is drawn in. Keep the two in step.
    long state = m_ButtonState;
    if (m_Checked)
        state = m_Style == 1 ? StateCurrent : StatePressed;
    return gdi::ElidedText(font->font, m_Caption, CaptionRect(state).width());
}

void cButton::DrawCaptionText(const QString& text, long State)
{
    if (text.isEmpty())
        return;
    gdi::DrawText(m_face.hdc(), text, CaptionRect(State),
                  gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_END_ELLIPSIS | gdi::DT_LEFT);
}

void cButton::DrawStateEdge(long State)
{
    // Pressed and checked buttons look sunken, hot ones raised; in other states the face has no
    // edge.
    if (State == StatePressed || State == StateCurrent)
        gdi::DrawEdge(m_face.hdc(), m_rcEdge, gdi::BDR_SUNKENOUTER, gdi::BF_RECT);
    else if (State == StateHot)
        gdi::DrawEdge(m_face.hdc(), m_rcEdge, gdi::BDR_RAISEDINNER, gdi::BF_RECT);
}

void cButton::FillCheckedFace()
{
    const gdi::HBRUSH dither =
        gdi::CreatePatternBrush(gdi::CreateDitherBitmap(m_faceColour, m_highlightColour));
    // The inner rectangle includes its last row and column, while FillRect stops before right and
    // bottom, hence the added 1.
    gdi::FillRect(m_face.hdc(),
                  {m_rcInner.left, m_rcInner.top, m_rcInner.right + 1, m_rcInner.bottom + 1}, dither);
}

void cButton::DrawSelectFrame()
{
    gdi::FrameRect(m_face.hdc(), m_rcFrame, gdi::CreateSolidBrush(QColor(90, 117, 231)));
}

void cButton::DrawRightSeparator()
{
    // With width 100 and a right border the rectangle ends at 98, so the etched line falls in the
    // strip right of the hit area, which ends at 93.
    const int faceRight = m_RightBorder ? m_width - 7 : m_width - 1;
    gdi::DrawEdge(m_face.hdc(), {0, 0, faceRight + 5, m_height}, gdi::EDGE_ETCHED, gdi::BF_RIGHT);
}

void cButton::UpdateOwnTip()
{
    // Without a bar, before CreateFace or after Destory, the tip is only stored.
    if (m_parent)
        m_parent->UpdateButtonTip(index, GetCombinTipText());
}
