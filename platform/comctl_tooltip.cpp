/*
 * Shows a balloon for one rectangle of a watched window, driven by that window's events and two
 * single-shot timers. A move or enter inside the rectangle starts the initial delay; its timeout
 * calls Popup, which lays the balloon out, shows it and starts the auto-pop timer that ends in
 * Pop. layoutBalloon turns the tip point and the texts into the window geometry, the body
 * rectangle and the tail direction. balloonPath and paintEvent draw from those results, so layout
 * has to run before painting.
 */
#include "platform/comctl_tooltip.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyleHints>

namespace {
// Also sets the sideways offset: the body starts two tail heights left of the tip point.
constexpr int kTail = 12;    // height of the balloon's tail
constexpr int kPad = 8;      // inner margin
constexpr int kRadius = 8;
constexpr int kMaxTextWidth = 360;
} // namespace

ToolTipControl::ToolTipControl(QWidget* owner, quint32 style)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      m_balloon(style & TTS_BALLOON)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("tooltips_class32"));
    m_initial.setSingleShot(true);
    m_autoPop.setSingleShot(true);
    connect(&m_initial, &QTimer::timeout, this, [this] {
        // The tool window may have been deleted or hidden during the delay. m_lastPos is the
        // latest position seen, not the one that started the timer.
        if (m_tool && m_tool->isVisible())
            Popup(m_tool->mapToGlobal(m_lastPos));
    });
    connect(&m_autoPop, &QTimer::timeout, this, &ToolTipControl::Pop);
}

ToolTipControl::~ToolTipControl()
{
    if (m_tool)
        m_tool->removeEventFilter(this);
}

int ToolTipControl::InitialDelay() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

bool ToolTipControl::AddTool(QWidget* window, const QRect& rect, const QString& text, quint32 flags)
{
    if (!window)
        return false;
    if (m_tool)
        m_tool->removeEventFilter(this);
    m_tool = window;
    m_rect = rect;
    m_text = text;
    // Without this flag no events are watched, and the balloon appears only through a direct call
    // of Popup.
    if (flags & TTF_SUBCLASS) {
        // Without tracking, move events arrive only while a button is held.
        window->setMouseTracking(true);
        window->installEventFilter(this);
    }
    return true;
}

void ToolTipControl::UpdateTipText(const QString& text)
{
    m_text = text;
    if (isVisible())
        layoutBalloon();
}

// The icon number is ignored. A hidden balloon needs no layout here, since Popup does it.
void ToolTipControl::SetTitle(int, const QString& title)
{
    m_title = title;
    if (isVisible())
        layoutBalloon();
}

bool ToolTipControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_tool)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter: {
        QPoint pos;
        if (event->type() == QEvent::MouseMove)
            pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        else
            pos = static_cast<QEnterEvent*>(event)->position().toPoint();
        m_lastPos = pos;
        if (!m_rect.contains(pos)) {
            m_initial.stop();
            Pop();
        } else if (!isVisible() && !m_initial.isActive()) {
            m_initial.start(InitialDelay());
        }
        break;
    }
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Hide:
    case QEvent::FocusOut:
        m_initial.stop();
        Pop();
        break;
    default:
        break;
    }
    // The tool window still receives each event; this filter only observes.
    return false;
}

void ToolTipControl::Popup(const QPoint& globalTip)
{
    if (m_text.isEmpty() && m_title.isEmpty())
        return;
    m_tipPos = globalTip;
    layoutBalloon();
    show();
    raise();
    m_autoPop.start(AutoPopDelay());
}

// Leaves the initial delay running, which is why eventFilter stops that timer itself before
// calling this.
void ToolTipControl::Pop()
{
    m_autoPop.stop();
    hide();
}

void ToolTipControl::layoutBalloon()
{
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fmTitle(bold);
    const QFontMetrics fm(font());
    const QRect titleRect = m_title.isEmpty()
                                ? QRect()
                                : fmTitle.boundingRect(QRect(0, 0, kMaxTextWidth, 1000), Qt::TextWordWrap, m_title);
    const QRect textRect = fm.boundingRect(QRect(0, 0, kMaxTextWidth, 1000), Qt::TextWordWrap, m_text);
    // This gap, kPad and the bold font must match paintEvent, or the text no longer fits the
    // measured body.
    const int gap = m_title.isEmpty() ? 0 : 4;
    const int w = std::max(titleRect.width(), textRect.width()) + 2 * kPad;
    const int h = titleRect.height() + gap + textRect.height() + 2 * kPad;

    // Below the point, the tail pointing up; above it when that leaves the
    // screen.
    QScreen* screen = QGuiApplication::screenAt(m_tipPos);
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    // Example: a 100 x 16 text without title gives w = 116 and h = 32. For a tip at (500, 300) the
    // body fits below if 344 is within the screen; the window then starts at (476, 300) with the
    // body 12 lower. Otherwise it starts at y = 256, with the tail at its bottom.
    m_tailUp = m_tipPos.y() + kTail + h <= avail.bottom();
    int x = m_tipPos.x() - 2 * kTail;
    // The inner max keeps the upper bound from falling below the lower one when the balloon is
    // wider than the screen, as std::clamp requires.
    x = std::clamp(x, avail.left(), std::max(avail.left(), avail.right() - w));
    const int y = m_tailUp ? m_tipPos.y() : m_tipPos.y() - kTail - h;
    setGeometry(x, y, w + 1, h + kTail + 1);
    m_body = m_tailUp ? QRect(0, kTail, w, h) : QRect(0, 0, w, h);
    update();
}

QPainterPath ToolTipControl::balloonPath() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(m_body).adjusted(0.5, 0.5, -0.5, -0.5), m_balloon ? kRadius : 0,
                        m_balloon ? kRadius : 0);
    if (m_balloon) {
        // The tip follows the point even when the screen edge has shifted the window: point 500 in
        // a window at 476 gives 24. The limits keep it off the rounded corners.
        const int tipX = std::clamp(m_tipPos.x() - x(), kRadius, std::max(kRadius, width() - kRadius - 1));
        QPainterPath tail;
        if (m_tailUp) {
            tail.moveTo(tipX, 0.5);
            // The base reaches one pixel into the body, so that united gives a single outline with
            // no line between tail and body.
            tail.lineTo(tipX + kTail, m_body.top() + 1);
            tail.lineTo(tipX + kTail / 4.0 + 2, m_body.top() + 1);
        } else {
            tail.moveTo(tipX, height() - 0.5);
            tail.lineTo(tipX + kTail, m_body.bottom() - 1);
            tail.lineTo(tipX + kTail / 4.0 + 2, m_body.bottom() - 1);
        }
        tail.closeSubpath();
        path = path.united(tail);
    }
    return path;
}

void ToolTipControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = QApplication::palette("QToolTip");
    p.setPen(pal.color(QPalette::ToolTipText));
    p.setBrush(pal.color(QPalette::ToolTipBase));
    p.drawPath(balloonPath());

    QRect area = m_body.adjusted(kPad, kPad, -kPad, -kPad);
    if (!m_title.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        const QRect used = p.boundingRect(area, Qt::TextWordWrap, m_title);
        p.drawText(area, Qt::TextWordWrap, m_title);
        // Starts the text below the height the wrapped title really took, plus the gap of 4 that
        // layoutBalloon reserved.
        area.setTop(used.bottom() + 1 + 4);
    }
    p.setFont(font());
    p.drawText(area, Qt::TextWordWrap, m_text);
}
