/*
 * Draws text panes side by side in a bar at the bottom of its parent. m_edges and m_texts hold one
 * entry per pane, and SetParts keeps them equally long; GetPartRect turns the edges into the
 * rectangles that paintEvent draws. The bar does not watch its parent, so Size with four zeros has
 * to be called again after the parent is resized.
 */
#include "platform/cmnctrl_statusbar.h"

#include <QPainter>

CmnStatusBar::CmnStatusBar(QWidget* parent) : QWidget(parent)
{
    m_edges = {-1};
    m_texts = {QString()};
}

bool CmnStatusBar::Create(QWidget* parent, bool, bool)
{
    setParent(parent);
    Size(0, 0, 0, 0);
    show();
    return true;
}

void CmnStatusBar::SetMinHeight(int height)
{
    m_minHeight = qMax(height, 0);
    Size(0, 0, 0, 0);
}

void CmnStatusBar::SetParts(int count, const QVector<int>& rightEdges)
{
    if (count < 1) return;
    // Missing edges are filled with -1, and panes that remain keep their text.
    m_edges = rightEdges.mid(0, count);
    while (m_edges.size() < count) m_edges.append(-1);
    while (m_texts.size() < count) m_texts.append(QString());
    while (m_texts.size() > count) m_texts.removeLast();
    update();
}

void CmnStatusBar::SetText(int pane, const QString& text)
{
    if (pane < 0 || pane >= m_texts.size()) return;
    m_texts[pane] = text;
    update();
}

QString CmnStatusBar::GetText(int pane) const
{
    return (pane >= 0 && pane < m_texts.size()) ? m_texts[pane] : QString();
}

void CmnStatusBar::Size(int x, int y, int cx, int cy)
{
    if (x == 0 && y == 0 && cx == 0 && cy == 0) {
        const int h = qMax(m_minHeight, fontMetrics().height() + 4);
        if (QWidget* p = parentWidget())
            setGeometry(0, qMax(0, p->height() - h), p->width(), h);
        else
            resize(width(), h);
        return;
    }
    setGeometry(x, y, cx, cy);
}

CmnRect CmnStatusBar::GetPartRect(int pane) const
{
    if (pane < 0 || pane >= m_edges.size()) return {};
    // Edges 100 and -1 in a bar 300 wide give panes 0 to 100 and 101 to 300.
    const int left = pane == 0 ? 0 : m_edges[pane - 1] + 1;
    const int right = m_edges[pane] < 0 ? width() : m_edges[pane];
    return {left, 0, right, height()};
}

void CmnStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int i = 0; i < m_edges.size(); ++i) {
        const CmnRect r = GetPartRect(i);
        const QRect box(r.Left, 1, qMax(0, r.Right - r.Left - 1), height() - 2);
        p.setPen(palette().color(QPalette::Mid));
        // drawRect draws its right and bottom lines one pixel beyond the rectangle's size.
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(box.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(m_texts.value(i), Qt::ElideRight, box.width() - 6));
    }
}
