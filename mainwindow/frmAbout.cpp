/*
 * Builds the about window and makes links of three plain labels. Their mouse events reach
 * eventFilter before the labels see them: a move paints the link red, and a left release goes to
 * LinkClick, which has the main form open LinkTarget's address and then closes the window. Moves
 * over the background arrive in mouseMoveEvent, which turns the links blue again. The same index,
 * 0 to 2, picks the label, its address and its colour.
 */
#include "mainwindow/frmAbout.h"

#include "app/AppGlobals.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

frmAbout::frmAbout(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("关于澜钧浏览器"));
    setModal(false);
    // Without tracking, Qt sends moves only while a button is held, and a link would stay red
    // after the mouse left it.
    setMouseTracking(true);
    auto* v = new QVBoxLayout(this);
    auto* ver = new QLabel(QStringLiteral("澜钧浏览器 1.0  (2026-12)"), this);
    ver->setObjectName(QStringLiteral("Lbl_ver"));
    QFont big = ver->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    ver->setFont(big);
    v->addWidget(ver);
    v->addWidget(new QLabel(QStringLiteral("澜钧软件工作室 出品"), this));
    v->addWidget(new QLabel(QStringLiteral("www.corvane.cn"), this));
    auto* row = new QHBoxLayout;
    const char16_t* texts[3] = {u"浏览器主页", u"留言反馈", u"客服QQ"};
    for (int i = 0; i < 3; ++i) {
        m_links[i] = new QLabel(QString::fromUtf16(texts[i]), this);
        // Gives Label5 to Label7 for i = 0 to 2, the same names as the accessors.
        m_links[i]->setObjectName(QStringLiteral("Label%1").arg(5 + i));
        m_links[i]->setCursor(Qt::PointingHandCursor);
        m_links[i]->setMouseTracking(true);
        m_links[i]->installEventFilter(this);
        setLinkHot(i, false);
        row->addWidget(m_links[i]);
    }
    v->addLayout(row);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    v->addWidget(line);
    auto* ok = new QPushButton(QStringLiteral("确 定"), this);
    ok->setObjectName(QStringLiteral("Command1"));
    connect(ok, &QPushButton::clicked, this, &QDialog::close);
    v->addWidget(ok, 0, Qt::AlignRight);
}

QString frmAbout::LinkTarget(int link)
{
    switch (link) {
    case 0: return QStringLiteral("http://www.corvane.cn/");
    case 1: return QStringLiteral("http://www.corvane.cn/feedback/");
    default: return QStringLiteral("http://wpa.qq.com/msgrd?v=3&site=%E6%BE%9C%E9%92%A7%E6%B5%8F%E8%A7%88%E5%99%A8&menu=yes");
    }
}

void frmAbout::LinkClick(int link)
{
    // Without a main form no page opens, but the window still closes.
    if (IMainForm* main = mainGlobals().gMainForm) {
        bool back = false;
        main->NewWebbrowser(LinkTarget(link), nullptr, back, false, -1, false);
    }
    close();
}

void frmAbout::setLinkHot(int link, bool hot)
{
    // link must be 0 to 2, as it indexes the array unchecked.
    QLabel* l = m_links[link];
    QFont f = l->font();
    f.setUnderline(hot);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, hot ? QColor(255, 0, 0) : QColor(0, 0, 255));
    l->setPalette(p);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* e)
{
    for (int i = 0; i < 3; ++i) {
        if (watched != m_links[i])
            continue;
        if (e->type() == QEvent::MouseMove) {
            // The move is the link's alone: the window's own handler (which
            // turns links blue) sees only moves over its background.
            setLinkHot(i, true);
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease
                 && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            LinkClick(i);
            return true;
        }
    }
    // Whatever is not a move or a left release on a link takes the usual way.
    return QDialog::eventFilter(watched, e);
}

// The labels are children of this window, so their geometry and the event's position share one
// coordinate system and can be compared directly.
void frmAbout::mouseMoveEvent(QMouseEvent* e)
{
    // Over the window but over no label: every link the mouse is not over
    // turns back to blue.
    for (int i = 2; i >= 0; --i)
        if (!m_links[i]->geometry().contains(e->position().toPoint()))
            setLinkHot(i, false);
    QDialog::mouseMoveEvent(e);
}
