/*
 * Lays a list of bands out in rows and lets the user drag them. The order of m_bands, the break
 * bits and the wished widths are the input; relayout turns them into rectangles stored in each
 * band, places the children, sets the rebar's height and then emits the signals. Painting and
 * mouse handling work from those stored rectangles, so a change of layout data must be followed by
 * relayout. An empty rectangle marks a hidden band. A drag runs from press to release through
 * m_dragBand and m_dragX.
 */
#include "platform/cmnctrl_rebar.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kGripper = 10;
constexpr int kChevron = 14;
constexpr int kBorder = 2;
constexpr int kDefaultHeight = 22;

// QRect::right() is the last pixel inside, so the exclusive edge comes from the width: x 10 and
// width 50 give Right 60.
CmnRect toCmn(const QRect& r)
{
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}
}  // namespace

CmnRebar::CmnRebar(QWidget* parent) : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // over a gripper.
    setMouseTracking(true);
}

bool CmnRebar::Create(QWidget* parent, int x, int y, int width, int height, int style)
{
    setParent(parent);
    m_style = style;
    setGeometry(x, y, qMax(width, 0), qMax(height, 0));
    relayout();
    show();
    return true;
}

bool CmnRebar::InsertBand(int id, QWidget* child, int style, int width, int idealWidth,
                          const QString& text, int index)
{
    Band b;
    b.id = id;
    b.child = child;
    b.style = style;
    b.width = qMax(width, 0);
    b.ideal = qMax(idealWidth, 0);
    b.text = text;
    if (child) {
        // A change of parent hides a widget, so its visibility is set afterwards.
        child->setParent(this);
        child->setVisible(!(style & Rb::RBBS_HIDDEN));
    }
    if (index < 0 || index > m_bands.size()) index = int(m_bands.size());
    m_bands.insert(index, b);
    relayout();
    return true;
}

bool CmnRebar::DeleteBand(int index)
{
    if (!validIndex(index)) return false;
    // The child is hidden, not deleted: it stays a child widget of the rebar.
    if (m_bands[index].child) m_bands[index].child->hide();
    m_bands.remove(index);
    relayout();
    return true;
}

void CmnRebar::SetBandChildSize(int id, int minCx, int minCy, int, int, int, bool)
{
    const int i = IdToIndex(id);
    if (i < 0) return;
    if (minCx >= 0) m_bands[i].minCx = minCx;
    // Zero is stored, not skipped: it makes bandHeight fall back to the child's size hint.
    if (minCy >= 0) m_bands[i].minCy = minCy;
    relayout();
}

int CmnRebar::IdToIndex(int id) const
{
    for (int i = 0; i < m_bands.size(); ++i)
        if (m_bands[i].id == id) return i;
    return -1;
}

QWidget* CmnRebar::BandChild(int index) const
{
    return validIndex(index) ? m_bands[index].child.data() : nullptr;
}

void CmnRebar::ShowBand(int band, bool shown, bool byId)
{
    const int i = byId ? IdToIndex(band) : band;
    if (!validIndex(i)) return;
    SetBandStyle(i, Rb::RBBS_HIDDEN, !shown);
}

void CmnRebar::SetBandWidth(int index, int width)
{
    if (!validIndex(index)) return;
    // This is only a wish: relayout may widen or narrow the band without changing the stored
    // value.
    m_bands[index].width = qMax(width, 0);
    relayout();
}

int CmnRebar::GetBandStyle(int index) const
{
    return validIndex(index) ? m_bands[index].style : 0;
}

void CmnRebar::SetBandStyle(int index, int styleBit, bool on)
{
    if (!validIndex(index)) return;
    Band& b = m_bands[index];
    b.style = on ? (b.style | styleBit) : (b.style & ~styleBit);
    // Visibility follows the hidden bit whichever bit was changed, so this also shows a child that
    // its owner had hidden.
    if (b.child) b.child->setVisible(!(b.style & Rb::RBBS_HIDDEN));
    relayout();
}

void CmnRebar::SetBandData(int id, qintptr value)
{
    const int i = IdToIndex(id);
    if (i >= 0) m_bands[i].data = value;
}

qintptr CmnRebar::GetBandData(int id) const
{
    const int i = IdToIndex(id);
    return i >= 0 ? m_bands[i].data : 0;
}

qintptr CmnRebar::SendRebarMessage(int message, qintptr wParam, qintptr lParam)
{
    switch (message) {
    case Rb::RB_GETRECT: {
        if (!validIndex(int(wParam)) || !lParam) return 0;
        *reinterpret_cast<CmnRect*>(lParam) = toCmn(m_bands[int(wParam)].rect);
        return 1;
    }
    case Rb::RB_MOVEBAND: {
        const int from = int(wParam), to = int(lParam);
        if (!validIndex(from) || !validIndex(to)) return 0;
        // Break bits travel with their bands, so rows can change. With A, B (break), C, moving 2
        // to 0 turns the rows A / B C into C A / B.
        m_bands.move(from, to);
        relayout();
        return 1;
    }
    case Rb::RB_GETBANDCOUNT:
        return m_bands.size();
    case Rb::RB_SETBANDINFOA: {
        const auto* info = reinterpret_cast<const CmnBandInfo*>(lParam);
        if (!validIndex(int(wParam)) || !info) return 0;
        if (info->fMask & Rb::RBBIM_CHILD) {
            Band& b = m_bands[int(wParam)];
            // The child it replaces is hidden and stays where it is; the new
            // one moves into the rebar hidden: its owner shows it.
            if (b.child && b.child != info->hwndChild) b.child->hide();
            b.child = info->hwndChild;
            if (b.child && b.child->parentWidget() != this) b.child->setParent(this);
            // Emptied so that relayout sees a difference and reports RBN_CHILDSIZE for a shown
            // band, even when the new child gets the same place.
            b.childRect = QRect();
            relayout();
        }
        if (info->fMask & Rb::RBBIM_ID) m_bands[int(wParam)].id = info->wID;
        return 1;
    }
    default:
        return 0;
    }
}

void CmnRebar::Locked(bool locked)
{
    m_locked = locked;
    relayout();
}

void CmnRebar::SetWidth(int width, int)
{
    resize(qMax(width, 0), m_height);
}

void CmnRebar::Refresh()
{
    relayout();
    update();
}

int CmnRebar::headerWidth(const Band& b) const
{
    // A label 30 pixels wide gives 2 + 10 + 36 = 48, or 38 when locked.
    int w = kBorder;
    if (!m_locked) w += kGripper;
    if (!b.text.isEmpty()) w += fontMetrics().horizontalAdvance(b.text) + 6;
    return w;
}

int CmnRebar::minWidth(const Band& b) const
{
    // Room for the chevron is kept even while none is shown, so that a band at its minimum can
    // show one and still give the child minCx.
    return headerWidth(b) + b.minCx + ((b.style & Rb::RBBS_USECHEVRON) ? kChevron : 0) + kBorder;
}

int CmnRebar::bandHeight(const Band& b) const
{
    int h = b.minCy;
    if (h <= 0 && b.child) h = b.child->sizeHint().height();
    if (h <= 0) h = kDefaultHeight;
    return h + 2 * kBorder;
}

void CmnRebar::relayout()
{
    // Resizing the rebar below can come back here through resizeEvent; the flag stops that nested
    // call from working on half-finished rectangles.
    if (m_inLayout) return;
    m_inLayout = true;
    const int total = width();
    // Rows of visible band indices.
    QVector<QVector<int>> rows;
    for (int i = 0; i < m_bands.size(); ++i) {
        Band& b = m_bands[i];
        if (b.style & Rb::RBBS_HIDDEN) {
            b.rect = b.childRect = b.chevron = b.gripper = QRect();
            continue;
        }
        // The first shown band opens a row with or without the break bit. A hidden band's break
        // bit counts for nothing, so the bands after it join the row above.
        if (rows.isEmpty() || (b.style & Rb::RBBS_BREAK)) rows.append(QVector<int>());
        rows.last().append(i);
    }
    QVector<CmnNotify> changed;
    int y = 0;
    for (const QVector<int>& row : rows) {
        QVector<int> widths;
        int rowHeight = 0;
        for (int i : row) {
            widths.append(qMax(m_bands[i].width, minWidth(m_bands[i])));
            rowHeight = qMax(rowHeight, bandHeight(m_bands[i]));
        }
        // The last band, which takes the rest of the row, asks at least for
        // its ideal width.
        const Band& last = m_bands[row.last()];
        if (last.ideal > 0)
            widths.last() = qMax(widths.last(), headerWidth(last) + last.ideal + kBorder);
        int sum = 0;
        for (int w : widths) sum += w;
        // The last band takes the rest of the row. A row too long for the
        // rebar gives back first what bands hold beyond their ideal width
        // (from the right), then shares the shortage among the bands in
        // proportion to what each holds beyond its minimum, and last takes
        // what is still missing from the right end.
        if (sum < total) widths.last() += total - sum;
        for (int k = int(row.size()) - 1; k >= 0 && sum > total; --k) {
            const Band& b = m_bands[row[k]];
            if (b.ideal <= 0) continue;
            const int idealWidth = qMax(minWidth(b), headerWidth(b) + b.ideal + kBorder);
            // Negative when the band is already narrower than its ideal width; such a band gives
            // nothing.
            const int give = qMin(sum - total, widths[k] - idealWidth);
            if (give > 0) {
                widths[k] -= give;
                sum -= give;
            }
        }
        if (sum > total) {
            int spare = 0;
            for (int k = 0; k < row.size(); ++k) spare += widths[k] - minWidth(m_bands[row[k]]);
            const int shortage = qMin(sum - total, spare);
            // With total 300, widths 250 and 150 and minimums of 50, the shortage is 100 and the
            // spare 300. The bands give 66 and 33, rounded down, which leaves 184 and 117; the
            // next loop takes the last pixel from the right one.
            if (spare > 0) {
                for (int k = 0; k < row.size(); ++k) {
                    const int give = int(qint64(widths[k] - minWidth(m_bands[row[k]])) * shortage / spare);
                    widths[k] -= give;
                    sum -= give;
                }
            }
        }
        // Takes what rounding left over. When the minimums alone exceed the rebar, nothing more is
        // taken and the row runs past the right edge.
        for (int k = int(row.size()) - 1; k >= 0 && sum > total; --k) {
            const int give = qMin(sum - total, widths[k] - minWidth(m_bands[row[k]]));
            widths[k] -= give;
            sum -= give;
        }
        int x = 0;
        for (int k = 0; k < row.size(); ++k) {
            Band& b = m_bands[row[k]];
            const QRect oldChild = b.childRect;
            b.rect = QRect(x, y, widths[k], rowHeight);
            const int head = headerWidth(b);
            b.gripper = m_locked ? QRect() : QRect(x + kBorder, y + kBorder, kGripper - 4, rowHeight - 2 * kBorder);
            int childWidth = widths[k] - head - kBorder;
            // With ideal 200, an unlocked, unlabelled band 180 wide has 180 - 12 - 2 = 166 for its
            // child; that is too little, so the chevron appears and the child gets 152.
            const bool chevron = (b.style & Rb::RBBS_USECHEVRON) && b.ideal > 0 &&
                                 childWidth < b.ideal;
            if (chevron) childWidth -= kChevron;
            b.childRect = QRect(x + head, y + kBorder, qMax(childWidth, 0), rowHeight - 2 * kBorder);
            b.chevron = chevron ? QRect(b.childRect.right() + 1, y + kBorder, kChevron,
                                        rowHeight - 2 * kBorder)
                                : QRect();
            if (b.child) b.child->setGeometry(b.childRect);
            if (b.childRect != oldChild)
                changed.append(CmnNotify{Rb::RBN_CHILDSIZE, row[k], b.id, toCmn(b.childRect), toCmn(b.rect)});
            x += widths[k];
        }
        y += rowHeight;
    }
    const bool heightChanged = y != m_height;
    m_height = y;
    // Compared with the real height, not the stored one, so a height set from outside is also put
    // back to that of the rows.
    if (height() != y) resize(width(), y);
    m_inLayout = false;
    update();
    // The signals wait until the layout is finished and the flag is cleared, so a slot may change
    // bands and start a full layout of its own. The notices are copies and stay readable then.
    for (const CmnNotify& n : changed) emit NotifyMessage(n);
    if (heightChanged) emit HeightChange(y);
}

void CmnRebar::resizeEvent(QResizeEvent*)
{
    relayout();
}

void CmnRebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (const Band& b : m_bands) {
        if (b.rect.isEmpty()) continue;
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(b.rect.bottomLeft(), b.rect.bottomRight());
        if (b.rect.x() > 0) p.drawLine(b.rect.topLeft(), b.rect.bottomLeft());
        if (!b.gripper.isEmpty()) {
            for (int gx : {b.gripper.x() + 1, b.gripper.x() + 4}) {
                p.setPen(palette().color(QPalette::Light));
                p.drawLine(gx, b.gripper.top() + 2, gx, b.gripper.bottom() - 2);
                p.setPen(palette().color(QPalette::Mid));
                p.drawLine(gx + 1, b.gripper.top() + 2, gx + 1, b.gripper.bottom() - 2);
            }
        }
        if (!b.text.isEmpty()) {
            // Starts where headerWidth counts the label from; the two must use the same border and
            // gripper widths.
            const int left = b.rect.x() + kBorder + (m_locked ? 0 : kGripper);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(QRect(left, b.rect.y(), b.childRect.x() - left, b.rect.height()),
                       Qt::AlignCenter, b.text);
        }
        if (!b.chevron.isEmpty()) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(b.chevron, Qt::AlignCenter, QStringLiteral("»"));
        }
    }
}

void CmnRebar::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    for (int i = 0; i < m_bands.size(); ++i) {
        const Band& b = m_bands[i];
        if (!b.chevron.isEmpty() && b.chevron.contains(pos) && e->button() == Qt::LeftButton) {
            const QPoint tl = mapToGlobal(b.chevron.topLeft());
            // The values are passed as copies and the band is not read afterwards, so a slot may
            // change the band list.
            emit ChevronPushed(b.id, i, tl.x(), tl.y(), tl.x() + b.chevron.width(),
                               tl.y() + b.chevron.height());
            return;
        }
        // The hit area is 2 pixels wider on each side than the drawn gripper.
        if (!m_locked && !b.gripper.isEmpty() && b.gripper.adjusted(-2, 0, 2, 0).contains(pos)) {
            m_dragBand = i;
            m_dragX = pos.x();
            return;
        }
    }
}

void CmnRebar::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (m_dragBand < 0) {
        bool overGripper = false;
        for (const Band& b : m_bands)
            overGripper = overGripper || (!b.gripper.isEmpty() && b.gripper.contains(pos));
        setCursor(overGripper ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    // Dragged above or below its row, the band moves to the row under the
    // pointer (or to a new first or last row).
    if (!m_bands[m_dragBand].rect.isEmpty() &&
        (pos.y() < m_bands[m_dragBand].rect.top() || pos.y() > m_bands[m_dragBand].rect.bottom())) {
        // The move changes the band's index, so the drag goes on with the returned one and
        // measures from the present pointer position.
        m_dragBand = moveBandToPoint(m_dragBand, pos);
        m_dragX = pos.x();
        return;
    }
    // Dragging a gripper resizes the band to its left in the same row.
    const Band& dragged = m_bands[m_dragBand];
    // Within a row x grows with the index, so the last match is the direct left neighbour. The
    // first band of a row has none and cannot be resized this way.
    int prev = -1;
    for (int i = 0; i < m_bands.size(); ++i) {
        const Band& b = m_bands[i];
        if (!b.rect.isEmpty() && b.rect.y() == dragged.rect.y() && b.rect.x() < dragged.rect.x())
            prev = i;
    }
    if (prev < 0) return;
    const int dx = pos.x() - m_dragX;
    if (dx == 0) return;
    // Starts from the width on screen, since the stored wish may differ: 120 shown and a move of
    // 15 store 135.
    m_bands[prev].width = qMax(minWidth(m_bands[prev]), m_bands[prev].rect.width() + dx);
    m_dragX = pos.x();
    relayout();
}

int CmnRebar::moveBandToPoint(int index, const QPoint& pos)
{
    // A copy, because the band is taken out of the list before it is put back.
    Band moving = m_bands[index];
    // The band leaves its row: a band after it that it began the row with
    // begins the row now.
    if (index + 1 < m_bands.size() && (moving.style & Rb::RBBS_BREAK || index == 0))
        m_bands[index + 1].style |= Rb::RBBS_BREAK;
    m_bands.remove(index);
    // The row under the pointer, by the top of its shown bands.
    int rowTop = -1;
    for (const Band& b : m_bands)
        if (!b.rect.isEmpty() && pos.y() >= b.rect.top() && pos.y() <= b.rect.bottom()) rowTop = b.rect.top();
    int to = int(m_bands.size());
    bool beginsRow = false;
    if (rowTop < 0) {
        // Above the first row: a new first row; below the last: a new last row.
        beginsRow = true;
        if (pos.y() < 0) {
            to = 0;
            // As first band it needed no break bit to begin a row; now second, it does.
            if (!m_bands.isEmpty()) m_bands[0].style |= Rb::RBBS_BREAK;
        }
    } else {
        int first = -1, last = -1;
        for (int i = 0; i < m_bands.size(); ++i) {
            if (m_bands[i].rect.isEmpty() || m_bands[i].rect.top() != rowTop) continue;
            if (first < 0) first = i;
            last = i;
            // While to equals the list size, no place has been found; this keeps the first match.
            if (to == int(m_bands.size()) && m_bands[i].rect.center().x() > pos.x()) to = i;
        }
        // Right of all the middles, the band goes after this row's last band, not to the end of
        // the list: with rows 0-1 and 2-3, dropping at the end of the first gives 2.
        if (to == int(m_bands.size())) to = last + 1;
        if (to == first) {
            // In front of the row: the band begins it, the old first follows.
            beginsRow = true;
            m_bands[first].style &= ~Rb::RBBS_BREAK;
        }
    }
    // A break bit kept from the old place would split the new row.
    moving.style = beginsRow ? (moving.style | Rb::RBBS_BREAK) : (moving.style & ~Rb::RBBS_BREAK);
    m_bands.insert(to, moving);
    relayout();
    return to;
}

void CmnRebar::mouseReleaseEvent(QMouseEvent*)
{
    m_dragBand = -1;
}
