/*
 * Steps the current page through addresses that differ only in a number. The free functions do the
 * arithmetic and text work without touching a widget: SlideTo builds the next address from a
 * template, SlideAutoFill makes a template from a selection. The window's text fields hold the
 * whole state, so step() reads them afresh, navigates, and writes the new position back for the
 * next step. ShowSetup switches between the full form and the two step buttons, while the event
 * filter on the frame handles dragging, the menu and dropped text.
 */
#include "favorites/frmSlide.h"

#include "favorites/mOpacityMenu.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/ShellSettings.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "uikit/cNumberTextBox.h"

#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <limits>

namespace {

// Twips at 15 to the pixel: the full form is 233 by 140 pixels, the compact one 93 by 25.
constexpr int kFullW = 3495 / 15, kFullH = 2100 / 15;
constexpr int kCompactW = 1395 / 15, kCompactH = 375 / 15;
const QString kMarker = QStringLiteral("(*)");

// Pages are numbered from 1, so an active page of 0 means none. The result is also null when the
// slot is empty or its form is gone, and callers must check for that.
frmBrowser* currentPage()
{
    const MainGlobals& g = mainGlobals();
    if (g.gPageCount < 1 || g.gActivePage < 1 || g.gActivePage > kMaxPages)
        return nullptr;
    const auto& slot = g.gPages[size_t(g.gActivePage)];
    return slot ? slot->webForm.data() : nullptr;
}

} // namespace

// The width counts digits only, not the sign: 7 with len 3 gives "007", -7 gives "-007", and 12345
// with len 3 stays whole.
QString SlideNumberText(qint64 n, int len)
{
    const QString digits = QString::number(n < 0 ? -n : n);
    const QString padded = len > digits.size() ? QString(len - digits.size(), QLatin1Char('0')) + digits : digits;
    return n < 0 ? QLatin1Char('-') + padded : padded;
}

// With "sample(*).htm", pos 9, gap 1, len 3 and dir 1 the address is "sample010.htm" and NewPos is
// 10. A dir of 0 keeps the position, which is how the go button opens the number as it stands.
SlideStep SlideTo(const QString& tmpl, qint32 pos, qint32 gap, qint32 len, int dir)
{
    SlideStep out;
    if (!tmpl.contains(kMarker)) {
        out.Problem = QStringLiteral("网址中没有“(*)”：请把网址中的页码换成 (*)，或选中页码后按 Auto。");
        return out;
    }
    // Worked out in 64 bits so that leaving the range can be seen: 2147483647 with gap 1 becomes
    // 2147483648 and is refused instead of overflowing.
    const qint64 n = qint64(pos) + qint64(gap) * dir;
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()) {
        out.Problem = QStringLiteral("页码超出范围。");
        return out;
    }
    // A width beyond any number's digits pads nothing more.
    const int width = qBound(0, len, 10);
    QString address = tmpl;
    // The replacement covers each "(*)" in the template, so one that holds the marker twice gets
    // the same number in both places.
    address.replace(kMarker, SlideNumberText(n, width));
    out.Ok = true;
    out.Address = address;
    out.NewPos = qint32(n);
    return out;
}

// Selecting "012" in "p012.htm" (start 1, length 3) gives the template "p(*).htm" with Len 3, so
// that later numbers keep the leading zeros.
SlideMark SlideAutoFill(const QString& tmpl, int selStart, int selLength)
{
    SlideMark out;
    // QLineEdit reports a start of -1 when nothing is selected; that and a range past the end of
    // the text leave Ok false.
    if (selLength <= 0 || selStart < 0 || selStart + selLength > tmpl.size())
        return out;
    const QString s = tmpl.mid(selStart, selLength);
    out.Template = tmpl.left(selStart) + kMarker + tmpl.mid(selStart + selLength);
    out.Len = selLength;
    out.Pos = cNumberTextBox::ValueOf(s);
    out.Ok = true;
    return out;
}

frmSlide::frmSlide(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmSlide"));
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("fraHoldAll"));
    m_frame->setFrameShape(QFrame::Box);
    m_frame->setToolTip(QStringLiteral("右键点击"));
    m_frame->installEventFilter(this);

    auto* grid = new QGridLayout(m_frame);
    grid->setContentsMargins(3, 3, 3, 3);
    grid->setSpacing(2);
    m_url = new QLineEdit(m_frame);
    m_url->setObjectName(QStringLiteral("txtSlideUrl"));
    // The field refuses drops so that text dropped over it goes to the frame around it, where the
    // filter replaces the whole template instead of inserting at the cursor.
    m_url->setAcceptDrops(false);
    m_url->installEventFilter(this);
    m_frame->setAcceptDrops(true);
    auto number = [this](const char* name) {
        auto* e = new QLineEdit(m_frame);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    m_pos = number("txtPos");
    m_gap = number("txtGap");
    m_len = number("txtLen");
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, m_frame);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_pre = button(QStringLiteral("<<"), "cmdPre");
    m_next = button(QStringLiteral(">>"), "cmdNext");
    QPushButton* go = button(QStringLiteral("转到(&T)"), "cmdGo");
    QPushButton* fromPage = button(QStringLiteral("&URL"), "cmdUrl");
    QPushButton* autoFill = button(QStringLiteral("&Auto"), "cmdAtuoFill");
    QPushButton* hideSetup = button(QStringLiteral("关上(&C)"), "cmdHideSetup");
    auto* label1 = new QLabel(QStringLiteral("当前位置"), m_frame);
    auto* label2 = new QLabel(QStringLiteral("间隔"), m_frame);
    auto* label3 = new QLabel(QStringLiteral("长度"), m_frame);
    auto* sample = new QLabel(QStringLiteral("例如:http://www.example.com/sample(*).htm"), m_frame);
    sample->setObjectName(QStringLiteral("lblSample"));
    grid->addWidget(m_url, 0, 0, 1, 6);
    grid->addWidget(sample, 1, 0, 1, 6);
    grid->addWidget(label1, 2, 0);
    grid->addWidget(m_pos, 2, 1);
    grid->addWidget(label2, 2, 2);
    grid->addWidget(m_gap, 2, 3);
    grid->addWidget(label3, 2, 4);
    grid->addWidget(m_len, 2, 5);
    grid->addWidget(m_pre, 3, 0, 1, 2);
    grid->addWidget(m_next, 3, 2, 1, 2);
    grid->addWidget(go, 3, 4, 1, 2);
    grid->addWidget(fromPage, 4, 0, 1, 2);
    grid->addWidget(autoFill, 4, 2, 1, 2);
    grid->addWidget(hideSetup, 4, 4, 1, 2);
    // These are the widgets hidden in the compact form; the two step buttons are left out because
    // they are what remains. A new setup widget has to be added here, or it will stay visible in
    // the small window.
    m_setupOnly = {m_url, sample, label1, m_pos, label2, m_gap, label3, m_len, go, fromPage, autoFill, hideSetup};

    connect(m_pre, &QPushButton::clicked, this, &frmSlide::cmdPre_Click);
    connect(m_next, &QPushButton::clicked, this, &frmSlide::cmdNext_Click);
    connect(go, &QPushButton::clicked, this, &frmSlide::cmdGo_Click);
    connect(fromPage, &QPushButton::clicked, this, &frmSlide::cmdUrl_Click);
    connect(autoFill, &QPushButton::clicked, this, &frmSlide::cmdAtuoFill_Click);
    connect(hideSetup, &QPushButton::clicked, this, &frmSlide::cmdHideSetup_Click);

    m_pop = new QMenu(this);
    m_pop->setObjectName(QStringLiteral("pop"));
    m_pop->addMenu(CreateOpacityMenu(this, m_pop));
    m_setup = m_pop->addAction(QStringLiteral("设置(&S)"), this, &frmSlide::mnuPopMainSetup_Click);
    m_pop->addSeparator();
    m_pop->addAction(QStringLiteral("隐藏(&H)"), this, &frmSlide::mnuPopMainHide_Click);

    // The number boxes are attached to the line edits, and step() reads the values through them.
    // Having this window as parent, they are deleted with it.
    m_gapBox = new cNumberTextBox;
    m_gapBox->setParent(this);
    m_gapBox->setNumberTextBox(m_gap);
    m_lenBox = new cNumberTextBox;
    m_lenBox->setParent(this);
    m_lenBox->setNumberTextBox(m_len);
    m_posBox = new cNumberTextBox;
    m_posBox->setParent(this);
    m_posBox->setNumberTextBox(m_pos);
    // Has to come last, as it uses the frame, the buttons, m_setupOnly and the m_setup action made
    // above.
    ShowSetup(true);
}

void frmSlide::ShowSetup(bool show)
{
    m_compact = !show;
    for (QWidget* w : m_setupOnly)
        w->setVisible(show);
    m_pre->show();
    m_next->show();
    m_frame->show();
    const QSize size = show ? QSize(kFullW, kFullH) : QSize(kCompactW, kCompactH);
    setMinimumSize(0, 0);
    // The window itself has no layout, so the frame must be sized by hand together with it.
    m_frame->setGeometry(QRect(QPoint(0, 0), size));
    resize(size);
    // The menu's setup entry can be chosen only in the compact form, where it brings the full one
    // back.
    m_setup->setEnabled(!show);
}

void frmSlide::step(int dir)
{
    frmBrowser* page = currentPage();
    if (!page)
        return;
    const SlideStep s = SlideTo(m_url->text(), m_posBox->TextVal(), m_gapBox->TextVal(), m_lenBox->TextVal(), dir);
    if (!s.Ok) {
        QMessageBox::information(this, shellSettings().gAppTitle, s.Problem);
        return;
    }
    page->Navigate(s.Address, false, QString());
    // The position is written back only after a valid step, so a refused one leaves the fields as
    // they were. It is written without padding: the address may hold "010" while the field shows
    // 10.
    m_pos->setText(QString::number(s.NewPos));
}

void frmSlide::cmdUrl_Click()
{
    if (frmBrowser* page = currentPage())
        m_url->setText(page->PageAddress());
}

void frmSlide::cmdAtuoFill_Click()
{
    // The selection is read before any setText, because setting the text clears it.
    const SlideMark m = SlideAutoFill(m_url->text(), m_url->selectionStart(), int(m_url->selectedText().size()));
    if (!m.Ok)
        return;
    m_url->setText(m.Template);
    m_len->setText(QString::number(m.Len));
    m_pos->setText(QString::number(m.Pos));
}

// The frame covers the window, so mouse and drop events arrive there and are handled here for it.
// The base call returns false, so the frame still receives them afterwards.
bool frmSlide::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frame) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) {
                // Keeps the distance from the window's corner to the cursor. Pressed at (500, 300)
                // with the window at (480, 290) it is (20, 10); a move to (510, 300) then puts the
                // window at (490, 290).
                m_down = me->globalPosition().toPoint() - pos();
                m_dragging = true;
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragging)
                move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_down);
            break;
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton)
                m_dragging = false;
            else if (me->button() == Qt::RightButton)
                m_pop->popup(me->globalPosition().toPoint());
            break;
        }
        case QEvent::DragEnter: {
            auto* de = static_cast<QDragEnterEvent*>(event);
            // Without accepting the enter event, Qt would not deliver the drop that follows.
            if (de->mimeData()->hasText())
                de->acceptProposedAction();
            break;
        }
        case QEvent::Drop: {
            // Text dropped on the window replaces the template.
            auto* de = static_cast<QDropEvent*>(event);
            if (de->mimeData()->hasText()) {
                // Only the first 4096 characters of a dropped text are taken.
                m_url->setText(de->mimeData()->text().left(4096));
                de->acceptProposedAction();
            }
            break;
        }
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
