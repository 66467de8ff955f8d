/*
 * Provides a small up and down control that steps a number within a range and can show it in a
 * neighbouring edit box. cUpDown keeps the wanted parent, buddy, range and position, and Create
 * builds the actual widget from them or from the caller's values. Later setters update both the
 * stored value and the widget, if there is one. The position is bounded in the widget, so
 * cUpDown's own m_pos may lie outside the range.
 */
#include "uikit/cUpDown.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The control: two arrow buttons stepping a position between two bounds,
// towards the upper bound with the up arrow (which may be the smaller
// number), and showing it in the buddy box with UDS_SETBUDDYINT.
class UpDownControl : public QWidget {
public:
    UpDownControl(QWidget* parent, int style) : QWidget(parent), m_style(style)
    {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        auto* up = new QToolButton(this);
        auto* down = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        up->setObjectName(QStringLiteral("up"));
        down->setObjectName(QStringLiteral("down"));
        up->setAutoRepeat(true);
        down->setAutoRepeat(true);
        for (QToolButton* b : {up, down}) {
            // Clicking an arrow leaves the keyboard focus where it was, for instance in the edit
            // box.
            b->setFocusPolicy(Qt::NoFocus);
            b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
            box->addWidget(b);
        }
        connect(up, &QToolButton::clicked, this, [this] { step(+1); });
        connect(down, &QToolButton::clicked, this, [this] { step(-1); });
    }
    void setBuddy(QWidget* buddy)
    {
        // The old buddy must lose the filter, or its arrow keys would go on stepping this control.
        if (m_buddy) m_buddy->removeEventFilter(this);
        m_buddy = buddy;
        if (!buddy) return;
        if (m_style & cUpDown::UDS_ARROWKEYS) buddy->installEventFilter(this);
        if (m_style & cUpDown::UDS_ALIGNRIGHT) {
            const QRect g = buddy->geometry();
            // QRect's right is the last column inside the box: at left 10 and width 50 it is 59,
            // so the control starts at 60. The geometry is relative to the buddy's parent, so the
            // control has to share that parent to land beside it.
            setGeometry(g.right() + 1, g.top(), 16, g.height());
        }
        showPos();
    }
    void setRange(int upper, int lower)
    {
        m_upper = upper;
        m_lower = lower;
        // Setting the position again pulls it into the new range and refreshes the buddy.
        setPos(m_pos);
    }
    void setPos(int pos)
    {
        // qBound needs the smaller bound first, and upper may be below lower.
        m_pos = qBound(qMin(m_lower, m_upper), pos, qMax(m_lower, m_upper));
        showPos();
    }
    int pos() const { return m_pos; }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Up) step(+1);
        else if (key == Qt::Key_Down) step(-1);
        else return false;
        // The key is consumed even at a bound, so the buddy doesn't act on it as well.
        return true;
    }

private:
    void step(int dir)
    {
        // With upper 0 and lower 100 the up arrow turns +1 into -1, so 50 becomes 49 and moves
        // towards the upper bound.
        setPos(m_pos + (m_upper >= m_lower ? dir : -dir));
    }
    void showPos()
    {
        if (auto* edit = qobject_cast<QLineEdit*>(m_buddy.data()); edit && (m_style & cUpDown::UDS_SETBUDDYINT))
            edit->setText(QString::number(m_pos));
    }
    int m_style;
    QPointer<QWidget> m_buddy;
    int m_upper = 0;
    int m_lower = 0;
    int m_pos = 0;
};
}  // namespace

cUpDown::~cUpDown()
{
    Destroy();
}

void cUpDown::Destroy()
{
    delete m_control.data();
    m_control = nullptr;
}

QWidget* cUpDown::hwnd() const
{
    return m_control.data();
}

// Gives the position after bounding, or 0 when no control exists.
qint32 cUpDown::ControlPos() const
{
    auto* c = static_cast<UpDownControl*>(m_control.data());
    return c ? c->pos() : 0;
}

void cUpDown::setPos(qint32 v)
{
    m_pos = v;
    if (auto* c = static_cast<UpDownControl*>(m_control.data())) c->setPos(v);
}

void cUpDown::setLower(qint32 v)
{
    m_lower = v;
    SetRage(m_upper, m_lower);
}

void cUpDown::setUpper(qint32 v)
{
    m_upper = v;
    SetRage(m_upper, m_lower);
}

void cUpDown::sethBuddy(QWidget* w)
{
    m_buddy = w;
    if (auto* c = static_cast<UpDownControl*>(m_control.data())) c->setBuddy(w);
}

void cUpDown::SetRage(qint32 nUpper, qint32 nLower)
{
    m_lower = nLower;
    m_upper = nUpper;
    if (auto* c = static_cast<UpDownControl*>(m_control.data())) c->setRange(nUpper, nLower);
}

// Replaces any existing control. Unless custom is set, the stored values are written into the
// caller's variables and used; with custom the caller's own values are used and the stored ones
// stay as they are. dwStyle comes from the caller either way.
void cUpDown::Create(bool custom, QWidget*& hWin, QWidget*& hBuddy, qint32& dwStyle,
                     qint32& nUpper, qint32& nLower, qint32& nPos)
{
    if (m_control) Destroy();
    if (!custom) {
        hWin = m_parent;
        hBuddy = m_buddy;
        nUpper = m_upper;
        nLower = m_lower;
        nPos = m_pos;
    }
    auto* c = new UpDownControl(hWin, dwStyle);
    // The range must come before the position: a new control spans 0 to 0, so a position of 5 set
    // first would be cut to 0. The buddy comes last and so gets only the final number.
    c->setRange(nUpper, nLower);
    c->setPos(nPos);
    c->setBuddy(hBuddy);
    c->show();
    m_control = c;
}
