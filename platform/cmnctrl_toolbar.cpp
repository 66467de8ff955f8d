/*
 * Keeps a row of buttons in m_buttons, lays them out from left to right, paints them and turns
 * mouse events into signals. Changes that can alter a width, such as a new caption, image set or
 * hidden bit, go through relayout(), which stores a rectangle in each button; painting, hit
 * testing and GetIdealSize() then read those rectangles instead of measuring again. Outside
 * callers mostly name buttons by command id, which indexOf() turns into an index, while m_hot and
 * m_pressed hold indices. The ButtonClick and DropDown signals carry the id.
 */
#include "platform/cmnctrl_toolbar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace {
// Measuring and painting share these: padding at the left and right, padding above and below, the
// space between image and caption, and the room kept for the drop-down arrow. A change here moves
// both together.
constexpr int kPadX = 4;
constexpr int kPadY = 3;
constexpr int kGap = 3;
constexpr int kArrow = 12;

// Cuts whole cells from left to right and drops a remainder narrower than a cell: at ratio 1, a
// strip 50 wide with cx 16 gives three cells and leaves 2 pixels unused.
QVector<QPixmap> cutStrip(const QImage& strip, int cx, int cy)
{
    QVector<QPixmap> cells;
    if (strip.isNull() || cx <= 0 || cy <= 0) return cells;
    // cx and cy are logical pixels; a strip with more device pixels (its
    // device pixel ratio) gives cells that are as sharp.
    const qreal ratio = strip.devicePixelRatio();
    // At ratio 2 a 16 x 16 cell is cut as 32 x 32 device pixels, and still covers 16 x 16 when
    // drawn because the cell carries the ratio.
    const int dcx = qRound(cx * ratio), dcy = qRound(cy * ratio);
    const QImage src = strip.convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x + dcx <= src.width(); x += dcx) {
        // A strip lower than cy gives lower cells; copying past its bottom would pad them with
        // transparent rows.
        QPixmap cell = QPixmap::fromImage(src.copy(x, 0, dcx, qMin(dcy, src.height())));
        cell.setDevicePixelRatio(ratio);
        cells.append(cell);
    }
    return cells;
}

// The caption as shown: accelerator marks removed, "&&" kept as one "&".
QString plainCaption(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // Steps over the mark and copies what follows, so "&File" gives "File" and "A && B" gives
        // "A & B". A "&" at the very end has nothing to mark and stays.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The accelerator letter of a caption ("&X"), or a null character.
QChar accelerator(const QString& text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            // Skips both characters of "&&", or the second one would be taken for a mark: "A&&B&C"
            // gives C, not B.
            ++i;
            continue;
        }
        return text[i + 1];
    }
    return QChar();
}
}  // namespace

CmnToolbar::CmnToolbar(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events come only while a button is held, and mouseMoveEvent() could
    // not follow the hot button.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

bool CmnToolbar::Create(QWidget* parent, bool, bool, int imageCx, int imageCy, int style,
                        int exStyle)
{
    setParent(parent);
    // The image size and styles must be set before relayout(), since measure() depends on them.
    m_imageSize = QSize(qMax(0, imageCx), qMax(0, imageCy));
    m_style = style;
    m_exStyle = exStyle;
    relayout();
    const QSize ideal = GetIdealSize();
    resize(qMax(ideal.width(), 1), ideal.height());
    // setParent() hides a widget, so it has to be shown again.
    show();
    return true;
}

// Ids are not checked for duplicates. indexOf() stops at the first match, so a later button with
// the same id can be clicked but not reached by id.
bool CmnToolbar::AddButton(int id, const QString& text, int image, int style)
{
    Button b;
    b.id = id;
    b.text = text;
    b.image = image;
    b.style = style;
    m_buttons.append(b);
    relayout();
    return true;
}

int CmnToolbar::FindButton(int value, bool byId) const
{
    if (byId) return indexOf(value);
    if (value < 0 || value >= m_buttons.size()) return -1;
    return m_buttons[value].id;
}

bool CmnToolbar::MoveButton(int from, int to)
{
    if (from < 0 || from >= m_buttons.size() || to < 0 || to >= m_buttons.size()) return false;
    m_buttons.move(from, to);
    relayout();
    return true;
}

// Like EnableButton() and CheckButton(), reads the state, changes one bit and writes it back, so
// that the other bits survive. A negative state means an unknown id and must not be used as bits.
void CmnToolbar::ShowButton(int id, bool visible)
{
    const int st = GetButtonState(id);
    if (st >= 0) SetButtonState(id, visible ? (st & ~Tb::TBSTATE_HIDDEN) : (st | Tb::TBSTATE_HIDDEN));
}

void CmnToolbar::EnableButton(int id, bool enable)
{
    const int st = GetButtonState(id);
    if (st >= 0) SetButtonState(id, enable ? (st | Tb::TBSTATE_ENABLED) : (st & ~Tb::TBSTATE_ENABLED));
}

void CmnToolbar::CheckButton(int id, bool checked)
{
    const int st = GetButtonState(id);
    if (st >= 0) SetButtonState(id, checked ? (st | Tb::TBSTATE_CHECKED) : (st & ~Tb::TBSTATE_CHECKED));
}

bool CmnToolbar::IsButtonChecked(int id) const
{
    const int i = indexOf(id);
    return i >= 0 && (m_buttons[i].state & Tb::TBSTATE_CHECKED);
}

int CmnToolbar::GetButtonState(int id) const
{
    const int i = indexOf(id);
    return i < 0 ? -1 : m_buttons[i].state;
}

void CmnToolbar::SetButtonState(int id, int state)
{
    const int i = indexOf(id);
    if (i < 0) return;
    // The exclusive or leaves the hidden bit set only if it differs between old and new state. No
    // other state bit affects a width, so the rest need just a repaint.
    const bool hiddenChanged = (m_buttons[i].state ^ state) & Tb::TBSTATE_HIDDEN;
    m_buttons[i].state = state;
    if (hiddenChanged) relayout();
    update();
}

void CmnToolbar::SetButtonWidth(int id, int width)
{
    const int i = indexOf(id);
    if (i < 0) return;
    // A negative width becomes 0, which measure() takes as no fixed width.
    m_buttons[i].fixedWidth = qMax(0, width);
    relayout();
}

void CmnToolbar::SetButtonText(int id, const QString& text)
{
    const int i = indexOf(id);
    if (i < 0) return;
    // The cached width needs no reset here: measure() compares the caption with the one it
    // measured.
    m_buttons[i].text = text;
    relayout();
}

QString CmnToolbar::GetButtonText(int id) const
{
    const int i = indexOf(id);
    return i < 0 ? QString() : m_buttons[i].text;
}

CmnRect CmnToolbar::GetButtonRect(int id) const
{
    const int i = indexOf(id);
    if (i < 0 || (m_buttons[i].state & Tb::TBSTATE_HIDDEN)) return {};
    const QRect r = m_buttons[i].rect;
    // Right and bottom lie one past the last pixel, unlike QRect::right(): a button at x 10 with
    // width 20 gives 30, not 29.
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

int CmnToolbar::HitTest(int screenX, int screenY) const
{
    return indexAt(mapFromGlobal(QPoint(screenX, screenY)));
}

// Compares without regard to case. Disabled buttons match too, so a caller that must not act on
// them has to check the state.
int CmnToolbar::MapAccelerator(int key) const
{
    const QChar wanted = QChar(key).toUpper();
    for (const Button& b : m_buttons) {
        if (b.state & Tb::TBSTATE_HIDDEN) continue;
        const QChar a = accelerator(b.text);
        if (!a.isNull() && a.toUpper() == wanted) return b.id;
    }
    return 0;
}

// The width comes from the rectangles of the last relayout(), so it is only as current as that
// call.
QSize CmnToolbar::GetIdealSize() const
{
    int right = 0;
    for (const Button& b : m_buttons)
        if (!(b.state & Tb::TBSTATE_HIDDEN)) right = qMax(right, b.rect.x() + b.rect.width());
    return QSize(right, buttonHeight());
}

void CmnToolbar::SetHotItem(int index)
{
    m_hot = (index >= 0 && index < m_buttons.size()) ? index : -1;
    update();
}

void CmnToolbar::SetBitmap(const QImage& bitmap, QRgb maskColor)
{
    QImage img = bitmap.convertToFormat(QImage::Format_ARGB32);
    // Forces the alpha to opaque so that a mask given without alpha still matches: 0x00FF00FF is
    // compared as 0xFFFF00FF. Pixels that are already partly transparent are left as they are.
    const QRgb key = maskColor | 0xFF000000u;
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] | 0xFF000000u) == key && qAlpha(line[x]) == 255) line[x] = 0;
    }
    m_images[Tb::ImgNormal] = cutStrip(img, m_imageSize.width(), m_imageSize.height());
    // A new set of normal images can change which buttons have an image, and with it their widths
    // and whether the caption stands in.
    relayout();
}

void CmnToolbar::SetImageList(int kind, const QImage& strip, int cx, int cy)
{
    if (kind < 0 || kind > 2) return;
    m_images[kind] = cutStrip(strip, cx > 0 ? cx : m_imageSize.width(),
                              cy > 0 ? cy : m_imageSize.height());
    relayout();
}

void CmnToolbar::SetImageList(int kind, HIMAGELIST list)
{
    if (kind < 0 || kind > 2) return;
    m_images[kind].clear();
    const int n = ImageList_GetImageCount(list);
    for (int i = 0; i < n; ++i) m_images[kind].append(QPixmap::fromImage(ImageList_GetImage(list, i)));
    relayout();
}

QImage CmnToolbar::GetImage(int kind, int index) const
{
    if (kind < 0 || kind > 2 || index < 0 || index >= m_images[kind].size()) return {};
    return m_images[kind][index].toImage();
}

void CmnToolbar::AutoSize()
{
    const QSize ideal = GetIdealSize();
    // Without a parent the toolbar takes the width of its buttons.
    const int w = parentWidget() ? parentWidget()->width() : ideal.width();
    resize(qMax(w, 1), ideal.height());
}

// Only the normal images count, so hot or disabled images alone reserve no room and are not
// painted.
bool CmnToolbar::hasImage(const Button& b) const
{
    return b.image >= 0 && b.image < m_images[Tb::ImgNormal].size() && m_imageSize.width() > 0;
}

bool CmnToolbar::textShown(const Button& b) const
{
    if (b.text.isEmpty() || (b.style & Tb::BTNS_SEP)) return false;
    // A button whose image is missing shows its caption rather than nothing.
    if (b.image >= 0 && !hasImage(b)) return true;
    // With mixed buttons, a caption is drawn only for buttons that ask for it; for the others
    // event() offers it as a tooltip.
    if (m_exStyle & Tb::TBSTYLE_EX_MIXEDBUTTONS) return b.style & Tb::BTNS_SHOWTEXT;
    return true;
}

// A whole drop-down button has its arrow in any case, a plain drop-down button only if the
// toolbar's extended style draws arrows.
bool CmnToolbar::hasArrow(const Button& b) const
{
    if (b.style & Tb::BTNS_WHOLEDROPDOWN) return true;
    return (b.style & Tb::BTNS_DROPDOWN) && (m_exStyle & Tb::TBSTYLE_EX_DRAWDDARROWS);
}

// One height for all buttons: a 16 pixel image and a 15 pixel font give 16 + 2 * 3 = 22.
int CmnToolbar::buttonHeight() const
{
    return qMax(m_imageSize.height(), fontMetrics().height()) + 2 * kPadY;
}

// A fixed width wins over everything, even a separator's own. Otherwise the parts are added up: a
// 16 pixel image and a 30 pixel caption give 8 + 16 + 30 + 3 = 57, and 69 with an arrow.
int CmnToolbar::measure(const Button& b) const
{
    if (b.fixedWidth > 0) return b.fixedWidth;
    if (b.style & Tb::BTNS_SEP) return qMax(0, b.image);
    int w = 2 * kPadX;
    const bool image = hasImage(b);
    if (image) w += m_imageSize.width();
    if (textShown(b)) {
        // The cache is stale when relayout() has set it to -1 after a font change, or when the
        // caption is no longer the one measured.
        if (b.advance < 0 || b.advanceOf != b.text) {
            b.advance = fontMetrics().horizontalAdvance(plainCaption(b.text));
            b.advanceOf = b.text;
        }
        w += b.advance + (image ? kGap : 0);
    }
    if (hasArrow(b)) w += kArrow;
    return w;
}

void CmnToolbar::relayout()
{
    if (font() != m_measuredFont) {
        m_measuredFont = font();
        for (Button& b : m_buttons)
            b.advance = -1;
    }
    const int h = buttonHeight();
    int x = 0;
    for (Button& b : m_buttons) {
        if (b.state & Tb::TBSTATE_HIDDEN) {
            // A hidden button gets an empty rectangle and does not advance x: widths 57, hidden
            // and 24 start at 0, 57 and 57.
            b.rect = QRect(x, 0, 0, h);
            continue;
        }
        const int w = measure(b);
        b.rect = QRect(x, 0, w, h);
        x += w;
    }
    // sizeHint() follows the layout, so a surrounding layout has to be told to ask again.
    updateGeometry();
    update();
}

int CmnToolbar::indexOf(int id) const
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].id == id) return i;
    return -1;
}

// Separators are found too; the mouse handlers filter them out themselves.
int CmnToolbar::indexAt(const QPoint& p) const
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        const Button& b = m_buttons[i];
        if (!(b.state & Tb::TBSTATE_HIDDEN) && b.rect.width() > 0 && b.rect.contains(p)) return i;
    }
    return -1;
}

// A disabled button uses its own disabled image, or else a greyed version that the style makes
// from the normal one. An enabled button uses the hot image only while it is hot and such an image
// exists.
QPixmap CmnToolbar::imageFor(const Button& b) const
{
    if (b.image < 0) return {};
    const bool enabled = b.state & Tb::TBSTATE_ENABLED;
    if (!enabled && b.image < m_images[Tb::ImgDisabled].size())
        return m_images[Tb::ImgDisabled][b.image];
    if (b.image >= m_images[Tb::ImgNormal].size()) return {};
    const QPixmap normal = m_images[Tb::ImgNormal][b.image];
    if (enabled) {
        // The index comes from the address, so b must be a reference into m_buttons; a copy would
        // give a meaningless number.
        const int hotIndex = int(&b - m_buttons.constData());
        if (hotIndex == m_hot && b.image < m_images[Tb::ImgHot].size())
            return m_images[Tb::ImgHot][b.image];
        return normal;
    }
    QStyleOption opt;
    opt.initFrom(this);
    return style()->generatedIconPixmap(QIcon::Disabled, normal, &opt);
}

void CmnToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int i = 0; i < m_buttons.size(); ++i) {
        const Button& b = m_buttons[i];
        if ((b.state & Tb::TBSTATE_HIDDEN) || b.rect.width() <= 0) continue;
        const QRect r = b.rect;
        if (b.style & Tb::BTNS_SEP) {
            // A separator wider than 10 pixels is left blank, as plain space.
            if (r.width() <= 10) {
                const int x = r.center().x();
                p.setPen(palette().color(QPalette::Mid));
                p.drawLine(x, r.top() + 3, x, r.bottom() - 3);
                p.setPen(palette().color(QPalette::Light));
                p.drawLine(x + 1, r.top() + 3, x + 1, r.bottom() - 3);
            }
            continue;
        }
        const bool enabled = b.state & Tb::TBSTATE_ENABLED;
        // A button looks down while its drop-down handler runs, while it is checked, or while the
        // mouse holds it.
        const bool down = (b.state & (Tb::TBSTATE_PRESSED | Tb::TBSTATE_CHECKED)) || i == m_pressed;
        if (enabled && (down || i == m_hot)) {
            QColor fill = palette().color(QPalette::Highlight);
            fill.setAlpha(down ? 90 : 45);
            p.fillRect(r.adjusted(1, 1, -1, -1), fill);
            p.setPen(palette().color(QPalette::Highlight));
            // drawRect() covers one pixel more than the given width and height, hence -2 where the
            // fill has -1; both end on the same pixel.
            p.drawRect(r.adjusted(1, 1, -2, -2));
        }
        int x = r.x() + kPadX + (down ? 1 : 0);
        const int yShift = down ? 1 : 0;
        if (hasImage(b)) {
            const QPixmap img = imageFor(b);
            p.drawPixmap(x, r.y() + (r.height() - m_imageSize.height()) / 2 + yShift, img);
            x += m_imageSize.width() + kGap;
        }
        if (textShown(b)) {
            // The + 1 makes up for QRect::right() being the last pixel. For the 57 wide button
            // from measure(), right is 56 - 4 + 1 = 53 and x is 23, which leaves exactly the 30
            // pixels of the caption.
            const int right = r.right() - (hasArrow(b) ? kArrow : kPadX) + 1;
            p.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled,
                                     QPalette::ButtonText));
            p.drawText(QRect(x, r.y() + yShift, right - x, r.height()),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, b.text);
        }
        if (hasArrow(b)) {
            const int ax = r.right() - kArrow + 3, ay = r.center().y() + yShift;
            if (!(b.style & Tb::BTNS_WHOLEDROPDOWN) && enabled && i == m_hot) {
                p.setPen(palette().color(QPalette::Highlight));
                p.drawLine(ax - 2, r.top() + 2, ax - 2, r.bottom() - 2);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(palette().color(enabled ? QPalette::Active : QPalette::Disabled,
                                       QPalette::ButtonText));
            const QPoint tri[3] = {{ax, ay - 1}, {ax + 6, ay - 1}, {ax + 3, ay + 2}};
            p.drawPolygon(tri, 3);
            p.setBrush(Qt::NoBrush);
        }
    }
}

void CmnToolbar::mousePressEvent(QMouseEvent* e)
{
    const int i = indexAt(e->position().toPoint());
    if (e->button() == Qt::RightButton) {
        emit RClick();
        return;
    }
    if (e->button() != Qt::LeftButton || i < 0) return;
    Button& b = m_buttons[i];
    if ((b.style & Tb::BTNS_SEP) || !(b.state & Tb::TBSTATE_ENABLED)) return;
    // Without drawn arrows a drop-down button opens wherever it is pressed. With them only the
    // last 12 pixels count: on a button 69 wide at x 0, from 57 on.
    const bool arrowHit = (b.style & Tb::BTNS_WHOLEDROPDOWN) ||
                          ((b.style & Tb::BTNS_DROPDOWN) &&
                           (!(m_exStyle & Tb::TBSTYLE_EX_DRAWDDARROWS) ||
                            e->position().x() >= b.rect.right() - kArrow + 1));
    if (arrowHit) {
        const int id = b.id;
        const QPoint tl = mapToGlobal(b.rect.topLeft());
        b.state |= Tb::TBSTATE_PRESSED;
        // Paints at once, because a handler that opens a menu may not return for a while and
        // update() would only queue the painting.
        repaint();
        emit DropDown(id, tl.x(), tl.y(), tl.x() + b.rect.width(), tl.y() + b.rect.height());
        // The handler may have rearranged the buttons; find the button again.
        const int again = indexOf(id);
        if (again >= 0) m_buttons[again].state &= ~Tb::TBSTATE_PRESSED;
        update();
        return;
    }
    // The click itself is sent on release, and only over the same button.
    m_pressed = i;
    update();
}

void CmnToolbar::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || m_pressed < 0) return;
    const int pressed = m_pressed;
    m_pressed = -1;
    update();
    if (indexAt(e->position().toPoint()) != pressed) return;
    Button& b = m_buttons[pressed];
    // Toggled before the signal, so that a handler asking IsButtonChecked() gets the new state.
    if (b.style & Tb::BTNS_CHECK) b.state ^= Tb::TBSTATE_CHECKED;
    emit ButtonClick(b.id);
}

void CmnToolbar::mouseMoveEvent(QMouseEvent* e)
{
    const int i = indexAt(e->position().toPoint());
    // A separator never becomes hot; moving onto one clears the hot button.
    const int hot = (i >= 0 && !(m_buttons[i].style & Tb::BTNS_SEP)) ? i : -1;
    if (hot != m_hot) {
        m_hot = hot;
        update();
    }
}

void CmnToolbar::leaveEvent(QEvent*)
{
    m_hot = -1;
    update();
}

void CmnToolbar::resizeEvent(QResizeEvent*)
{
    emit OnSize(width(), height());
}

bool CmnToolbar::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip && (m_style & Tb::TBSTYLE_TOOLTIPS)) {
        auto* he = static_cast<QHelpEvent*>(e);
        const int i = indexAt(he->pos());
        // Only a caption that is not already visible on the button is worth a tooltip.
        if (i >= 0 && !m_buttons[i].text.isEmpty() && !textShown(m_buttons[i])) {
            QToolTip::showText(he->globalPos(), plainCaption(m_buttons[i].text), this,
                               m_buttons[i].rect);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(e);
}
