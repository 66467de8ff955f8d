/*
 * Keeps a row of equal-sized buttons consistent: each has a screen index, a left edge of (index -
 * 1) times the button width, and the tooltip slot of its position. Adding, removing and moving
 * renumber and shift the buttons, then refresh the slots. Qt mouse events become button codes and
 * strip pixels, update the pressed and hot buttons, and end in a signal. Buttons draw onto the
 * surface behind m_dc; the changed areas are collected, and paintEvent copies the surface to the
 * window. IniMe must run before the first Add.
 */
#include "uikit/cButtonBar.h"
#include "platform/AppError.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace {

// Other buttons, such as the side buttons, give 0; their signals are still raised with that code.
int MouseButtonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// Held buttons add up: left and right together give 3, which OnMouseMove treats as plain movement
// because it tests for exactly 1.
int MouseButtonsMask(Qt::MouseButtons buttons)
{
    int mask = 0;
    if (buttons & Qt::LeftButton) mask |= 1;
    if (buttons & Qt::RightButton) mask |= 2;
    if (buttons & Qt::MiddleButton) mask |= 4;
    return mask;
}

int ShiftCode(Qt::KeyboardModifiers m)
{
    int shift = 0;
    if (m & Qt::ShiftModifier) shift |= 1;
    if (m & Qt::ControlModifier) shift |= 2;
    if (m & Qt::AltModifier) shift |= 4;
    return shift;
}

} // namespace

// With the 50 ms interval, 20 ms since the last paint gives a wait of 30; 50 ms or more gives 0,
// meaning paint now.
int StripPaintDelay(qint64 sinceLastPaintMs)
{
    if (sinceLastPaintMs < 0 || sinceLastPaintMs >= kStripPaintIntervalMs)
        return 0;
    return int(kStripPaintIntervalMs - sinceLastPaintMs);
}

cButtonBar::cButtonBar(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a button is held, and no tab would turn hot
    // under a free pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    m_dc = gdi::CreateWindowDC(this);
    m_paintTimer = new QTimer(this);
    m_paintTimer->setSingleShot(true);
    connect(m_paintTimer, &QTimer::timeout, this, &cButtonBar::PaintPending);
    m_dc->requestRepaint = [this](const QRect& area) { StripDrawn(area); };
}

cButtonBar::~cButtonBar()
{
    m_tipWindow = false;
    m_tips.clear();
    Clear();
}

// An empty key matches nothing, so several buttons can go without one. Case is ignored: "Main" and
// "MAIN" collide in Add. The result indexes m_buttons and m_keys alike.
qsizetype cButtonBar::FindKey(const QString& key) const
{
    if (key.isEmpty())
        return -1;
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

cButtonRef cButtonBar::Add(const QString& nCaption, long nStyle, long nTagL, const QString& sKey,
                           long& sIndex)
{
    if (!m_initialised)
        return nullptr;
    // Refuse before anything moves, so that a refused button leaves the strip
    // as it was.
    if (FindKey(sKey) >= 0)
        throw AppError(457, QStringLiteral("This key is already associated with an element of this collection"));
    if (m_UseSkin && !(m_skinNormal.complete() && m_skinActive.complete()))
        throw AppError(AppError::ObjectVariableNotSet,
                       QStringLiteral("Object variable or With block variable not set"));

    const long count = this->count();
    long p = sIndex;
    if (p < 1 || p > count + 1) {
        p = count + 1;
        sIndex = p;
    } else {
        // Opens a gap at p. With width 80 and p = 2, the button at left 80 becomes index 3 at left
        // 160, and the new one gets (2 - 1) * 80 = 80.
        for (const cButtonRef& b : m_buttons) {
            if (b->index >= p) {
                b->SetButtonLeft(b->left() + int(m_ButtonWidth));
                b->index += 1;
            }
        }
    }

    show();
    auto button = std::make_shared<cButton>();
    m_buttons.append(button);
    m_keys.append(sKey);
    FitStripToButtons();

    button->setCaption(nCaption);
    button->setStyle(nStyle);
    button->TagL = nTagL;
    button->index = p;
    button->CreateFace(m_dc.get(), int((p - 1) * m_ButtonWidth), 0, int(m_ButtonWidth),
                       int(m_ButtonHeight), this);
    button->setRightBorder(true);
    button->setButtonState(cButton::StateNormal);

    // Slots belong to positions, so the new slot goes at the end wherever the button was inserted;
    // the refreshes then bring rectangles and texts in line with the shifted buttons.
    AddTipTool(this->count(), QString(), button->GetButtonLprect());
    RefreshAllTipRects();
    RefreshAllTips();

    if (m_UseSkin) {
        HandSkinTo(*button);
        button->setUseSkin(true);
        // A skinned button has no separator gap: its tip covers its new width.
        SetTipToolRect(button->index, button->GetButtonLprect());
    }
    return button;
}

// The position counts in insertion order, which can differ from screen order, so it is translated
// to the screen index first.
void cButtonBar::Remove(long position)
{
    if (position < 1 || position > count())
        return;
    RemoveByIndex(m_buttons[position - 1]->index);
}

void cButtonBar::Remove(const QString& key)
{
    const qsizetype i = FindKey(key);
    if (i < 0)
        return;
    RemoveByIndex(m_buttons[i]->index);
}

void cButtonBar::RemoveByIndex(long i)
{
    if (i < 1 || i > count())
        return;
    ClearStrip();
    // Runs backwards so that removeAt does not shift entries still to be visited. Buttons left of
    // the gap do not move, but ClearStrip wiped them, so they are repainted.
    for (qsizetype pos = m_buttons.size() - 1; pos >= 0; --pos) {
        // A copy of the shared pointer, which keeps the button alive after removeAt until Destory
        // has run.
        const cButtonRef b = m_buttons[pos];
        if (b->index > i) {
            b->index -= 1;
            b->SetButtonLeft(b->left() - int(m_ButtonWidth));
        } else if (b->index == i) {
            m_buttons.removeAt(pos);
            m_keys.removeAt(pos);
            if (m_pressed == b)
                m_pressed.reset();
            if (m_hot == b)
                m_hot.reset();
            b->Destory();
        } else {
            b->RePaint();
        }
    }
    FitStripToButtons();
    // The count is already the smaller one, so this drops the last slot: removing any of five
    // buttons deletes slot 5.
    DeleteTipTool(count() + 1);
    RefreshAllTipRects();
    RefreshAllTips();
}

void cButtonBar::Clear()
{
    for (const cButtonRef& b : m_buttons)
        b->Destory();
    m_buttons.clear();
    m_keys.clear();
    // These two share ownership; left set, they would let later mouse events reach a destroyed
    // button.
    m_pressed.reset();
    m_hot.reset();
}

// Trades index and left edge only; collection order and keys stay. With a equal to b no second
// button is found and nothing moves.
void cButtonBar::SwitchButton(long a, long b)
{
    const long n = count();
    if (a < 1 || a > n || b < 1 || b > n)
        return;
    cButtonRef first, second;
    for (const cButtonRef& btn : m_buttons) {
        if (!first && btn->index == a)
            first = btn;
        else if (!second && btn->index == b)
            second = btn;
        if (first && second)
            break;
    }
    if (first && second) {
        const int firstLeft = first->left();
        first->index = b;
        first->SetButtonLeft(second->left());
        second->index = a;
        second->SetButtonLeft(firstLeft);
        first->RePaint();
        second->RePaint();
    }
    RefreshAllTips();
}

// Buttons between the two positions shift by one place. Moving 4 to 2 turns 2 and 3 into 3 and 4,
// and the moved button lands at (2 - 1) * width.
void cButtonBar::MoveButton(long f, long t)
{
    const long n = count();
    if (f < 1 || f > n || t < 1 || t > n)
        return;
    if (f != t) {
        // Looked up before the loop, because the shifting briefly gives a neighbour the index f as
        // well.
        cButtonRef moving = GetButtonByIndex(f);
        for (const cButtonRef& b : m_buttons) {
            if (b == moving)
                continue;
            if (f > t && b->index >= t && b->index < f) {
                b->index += 1;
                b->SetButtonLeft(b->left() + int(m_ButtonWidth));
            } else if (f < t && b->index > f && b->index <= t) {
                b->index -= 1;
                b->SetButtonLeft(b->left() - int(m_ButtonWidth));
            }
        }
        if (moving) {
            moving->index = t;
            moving->SetButtonLeft(int((t - 1) * m_ButtonWidth));
        }
    }
    RefreshAllTips();
}

long cButtonBar::SelectButton(long f, long t)
{
    const long n = count();
    if (f < 1 || f > n || t < 1 || t > n) {
        for (const cButtonRef& b : m_buttons)
            b->setSelected(false);
        return 0;
    }
    const long lo = qMin(f, t), hi = qMax(f, t);
    for (const cButtonRef& b : m_buttons)
        b->setSelected(b->index >= lo && b->index <= hi);
    return hi - lo + 1;
}

void cButtonBar::IniMe()
{
    CreateTipWindow();
    m_initialised = true;
}

// Right and bottom edges are outside here, unlike in a button's hit rectangle.
bool cButtonBar::InMe(int x, int y) const
{
    return x >= 0 && x < m_stripWidth && y >= 0 && y < m_stripHeight;
}

cButtonRef cButtonBar::Hittest(int x, int y) const
{
    for (const cButtonRef& b : m_buttons)
        if (b->InMe(x, y))
            return b;
    return nullptr;
}

void cButtonBar::Refresh()
{
    for (const cButtonRef& b : m_buttons)
        b->Refresh();
}

// An index that no button has, such as 0, unchecks them all.
void cButtonBar::CheckRadioButton(long nIndex)
{
    for (const cButtonRef& b : m_buttons)
        b->setChecked(b->index == nIndex);
}

void cButtonBar::DragBegin()
{
    if (m_dragging)
        return;
    m_dragging = true;
    // The grab brings the release to this widget even when the pointer is elsewhere, so
    // mouseReleaseEvent can end the drag.
    grabMouse(m_dragIcon);
}

void cButtonBar::EndDrag()
{
    m_dragging = false;
    releaseMouse();
    // The press that started the drag gets no release of its own.
    if (m_pressed) {
        const cButtonRef pressed = m_pressed;
        m_pressed.reset();
        pressed->setButtonState(cButton::StateNormal);
    }
}

void cButtonBar::OnDragDrop(const QPoint& globalPos)
{
    // Only a drag of this strip dropped on this strip is reported.
    QWidget* target = QApplication::widgetAt(globalPos);
    if (target != this)
        return;
    const QPoint p = mapFromGlobal(globalPos);
    emit DragDrop(p.x(), p.y());
}

void cButtonBar::setButtonWidth(long w)
{
    if (w < 1 || w == m_ButtonWidth)
        return;
    m_ButtonWidth = w;
    RelayoutButtons();
}

void cButtonBar::setButtonHeight(long h)
{
    if (h < 1 || h == m_ButtonHeight)
        return;
    m_ButtonHeight = h;
    RelayoutButtons();
}

cButtonRef cButtonBar::GetButtonByIndex(long lIndex) const
{
    for (const cButtonRef& b : m_buttons)
        if (b->index == lIndex)
            return b;
    return nullptr;
}

QImage cButtonBar::StripImage() const
{
    const QImage& surface = m_dc->bitmap->image;
    const qreal s = surface.devicePixelRatio();
    // Cut to the surface, since QImage::copy fills anything beyond it with blank pixels. At ratio
    // 1.5 a width of 161 gives 241.5, rounded up to 242.
    return surface.copy(0, 0, qMin(int(std::ceil(width() * s)), surface.width()),
                        qMin(int(std::ceil(height() * s)), surface.height()));
}

// Left edges are computed afresh from the index, so nothing of the old width remains: index 3 at
// width 100 stands at 200.
void cButtonBar::RelayoutButtons()
{
    ClearStrip();
    FitStripToButtons();
    for (const cButtonRef& b : m_buttons) {
        // The skin of the new size first, so that the new bounds draw the
        // button once and finished.
        if (m_UseSkin)
            HandSkinTo(*b);
        b->SetButtonBounds(int((b->index - 1) * m_ButtonWidth), b->tOp(), int(m_ButtonWidth),
                           int(m_ButtonHeight));
        SetTipToolRect(b->index, b->GetButtonLprect());
    }
}

void cButtonBar::StripDrawn(const QRect& area)
{
    // The area is recorded even when the timer is already running; that one timeout then paints
    // everything gathered.
    m_pendingPaint += area;
    if (m_paintTimer->isActive())
        return;
    const int delay = StripPaintDelay(m_lastPaint.isValid() ? m_lastPaint.elapsed() : -1);
    if (delay > 0)
        m_paintTimer->start(delay);
    else
        PaintPending();
}

void cButtonBar::PaintPending()
{
    m_paintTimer->stop();
    const QRegion area = m_pendingPaint;
    m_pendingPaint = QRegion();
    // Only schedules: Qt merges repeated requests until paintEvent runs.
    update(area);
}

void cButtonBar::FitStripToButtons()
{
    const int n = int(count());
    // An empty strip is hidden but keeps one button's width, so the surface does not shrink to
    // nothing.
    const int w = n == 0 ? int(m_ButtonWidth) : int(m_ButtonWidth) * n;
    const int h = int(m_ButtonHeight);
    // Not left to resizeEvent alone, because Qt holds back the resize event of a hidden widget and
    // buttons may draw before it arrives.
    gdi::ResizeWindowSurface(m_dc.get(), w, h, gdi::GetSysColor(gdi::COLOR_BTNFACE));
    if (n == 0)
        hide();
    else
        show();
    resize(w, h);
}

void cButtonBar::ClearStrip()
{
    const QSize surface = m_dc->bitmap->image.deviceIndependentSize().toSize();
    gdi::FillRect(m_dc.get(), {0, 0, surface.width(), surface.height()},
                  gdi::CreateSolidBrush(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
}

// False also for a point inside the strip that another widget covers.
bool cButtonBar::IsOverStrip(int x, int y) const
{
    return QApplication::widgetAt(mapToGlobal(QPoint(x, y))) == this;
}

// --- the window's notifications ---------------------------------------------

void cButtonBar::OnMouseDown(int Button, int Shift, int x, int y)
{
    const cButtonRef hit = Hittest(x, y);
    if (Button == 1 && hit) {
        if (m_AutoRaidoCheck)
            CheckRadioButton(hit->index);
        else
            hit->setButtonState(cButton::StatePressed);
    }
    // Set for every mouse button and before the signal, so a slot that removes the button has it
    // cleared by RemoveByIndex.
    m_pressed = hit;
    emit MouseDown(Button, Shift, x, y, hit.get());
}

void cButtonBar::OnMouseMove(int Button, int Shift, int x, int y)
{
    const bool inside = InMe(x, y);
    const bool over = inside && IsOverStrip(x, y);
    const cButtonRef hit = Hittest(x, y);
    if (Button == 1) {
        // While the left button is held, the pressed button alone reacts, wherever the pointer
        // goes; m_hot stays as it was.
        if (m_pressed)
            m_pressed->setButtonState(m_pressed->InMe(x, y) ? cButton::StatePressed : cButton::StateHot);
    } else {
        if (m_hot && m_hot != hit) {
            // A close box is lit only while its tab is hot.
            if (m_hot->bActive())
                m_hot->setbActive(false);
            m_hot->setButtonState(cButton::StateNormal);
        }
        if (hit) {
            const long state = inside && over ? cButton::StateHot : cButton::StateNormal;
            // Reads the state before setButtonState changes it, so the first move onto a tab makes
            // it hot and only a later one can light the close box.
            const bool lit = hit->ButtonState() == cButton::StateHot && state == cButton::StateHot &&
                             hit->InMeClose(x, y);
            hit->setbActive(lit);
            hit->setButtonState(state);
        }
        m_hot = hit;
    }
    // The local reference keeps the button alive during the signal, even if a slot removes it from
    // the strip.
    emit MouseMove(Button, Shift, x, y, hit.get());
}

void cButtonBar::OnMouseUp(int Button, int Shift, int x, int y)
{
    if (m_pressed) {
        const cButtonRef pressed = m_pressed;
        m_pressed.reset();
        pressed->setButtonState(cButton::StateNormal);
    }
    const cButtonRef hit = Hittest(x, y);
    emit MouseUp(Button, Shift, x, y, hit.get());
}

void cButtonBar::mousePressEvent(QMouseEvent* event)
{
    if (m_dragging)
        return;
    const QPoint p = event->position().toPoint();
    OnMouseDown(MouseButtonCode(event->button()), ShiftCode(event->modifiers()), p.x(), p.y());
}

void cButtonBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        return;
    const QPoint p = event->position().toPoint();
    OnMouseMove(MouseButtonsMask(event->buttons()), ShiftCode(event->modifiers()), p.x(), p.y());
}

void cButtonBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        // The drag ends before the drop is reported, so a slot may start another. This release
        // raises no MouseUp.
        EndDrag();
        OnDragDrop(event->globalPosition().toPoint());
        return;
    }
    const QPoint p = event->position().toPoint();
    OnMouseUp(MouseButtonCode(event->button()), ShiftCode(event->modifiers()), p.x(), p.y());
}

// Qt sends this in place of the second press, so the owner gets no second MouseDown, though the
// release still raises MouseUp.
void cButtonBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_dragging)
        return;
    // The point of the double click itself, so that the owner acts on the
    // tab that was double-clicked even when the pointer has moved since.
    const QPoint p = event->position().toPoint();
    emit DblClick(p.x(), p.y());
}

void cButtonBar::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (m_dragging)
        return;
    // Leaving is the first move outside: the hot button turns normal.
    QPoint p = mapFromGlobal(QCursor::pos());
    // The pointer can still be within the bounds when another widget covers the strip; (-1, -1)
    // then stands for a point outside.
    if (InMe(p.x(), p.y()))
        p = QPoint(-1, -1);
    OnMouseMove(MouseButtonsMask(QApplication::mouseButtons()),
                ShiftCode(QApplication::keyboardModifiers()), p.x(), p.y());
}

void cButtonBar::keyPressEvent(QKeyEvent* event)
{
    if (m_dragging && event->key() == Qt::Key_Escape) {
        EndDrag();
        return;
    }
    QWidget::keyPressEvent(event);
}

void cButtonBar::paintEvent(QPaintEvent* event)
{
    // Restarts the clock from which StripDrawn measures its wait.
    m_lastPaint.start();
    // What this paint covers needs no paint of its own later.
    m_pendingPaint -= event->region();
    if (m_pendingPaint.isEmpty())
        m_paintTimer->stop();
    // Keeps the repainting below from requesting yet another paint, which would never end.
    m_dc->invalidateWindow = false;
    // Drawn at the ratio of the screen the strip stands on, again when it
    // moved to a screen of another ratio.
    const qreal ratio = devicePixelRatioF();
    if (!qFuzzyCompare(m_dc->scale, ratio)) {
        gdi::SetWindowSurfaceScale(m_dc.get(), ratio, gdi::GetSysColor(gdi::COLOR_BTNFACE));
        RelayoutButtons();
    }
    for (const cButtonRef& b : m_buttons)
        b->RePaint();
    m_dc->invalidateWindow = true;
    QPainter p(this);
    const QImage& surface = m_dc->bitmap->image;
    const qreal s = surface.devicePixelRatio();
    const QRectF area(event->rect());
    // The source rectangle is in image pixels: at ratio 1.5 the area at x 80, 80 wide, is read
    // from x 120, 120 wide.
    p.drawImage(area, surface, QRectF(area.topLeft() * s, area.size() * s));
}

// Keeps InMe's bounds and the surface in step with the window, also when the owner resizes it.
void cButtonBar::resizeEvent(QResizeEvent* event)
{
    m_stripWidth = event->size().width();
    m_stripHeight = event->size().height();
    gdi::ResizeWindowSurface(m_dc.get(), m_stripWidth, m_stripHeight,
                             gdi::GetSysColor(gdi::COLOR_BTNFACE));
    QWidget::resizeEvent(event);
}
