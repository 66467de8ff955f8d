/*
 * Puts a tree, a list and a tab bar on top of Qt's widgets and passes Qt's signals on as the
 * controls' own. The tree names its items by integer handles, which are item pointers cast to
 * integers; handles from callers pass through live() before they are used, and 0 means no item.
 * The list works with row numbers, each row being a top-level item. The tab bar covers only the
 * strip of tabs and remembers the whole area it was given, so that it can tell where the page
 * belongs.
 */
#include "platform/cmnctrl_views.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <QPixmap>

namespace {
// A bare cast with no check; handles from callers go through live() instead.
QTreeWidgetItem* itemOf(qintptr h)
{
    return reinterpret_cast<QTreeWidgetItem*>(h);
}
qintptr handleOf(QTreeWidgetItem* item)
{
    return reinterpret_cast<qintptr>(item);
}
// Keys for the values kept in column 0 of each tree item beside its text: the caller's data, the
// kind and the image number.
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;
}  // namespace

CmnTreeView::CmnTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setMouseTracking(true);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // Reports the centre of the item's row, not the place of the mouse.
        const QPoint p = visualItemRect(item).center();
        emit Click(handleOf(item), p.x(), p.y());
    });
    // Either handle can be 0, for instance the old one at the first selection.
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                emit SelectChanged(handleOf(before), handleOf(now));
            });
    connect(this, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* item) { emit Expanding(handleOf(item), true); });
    connect(this, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { emit Expanding(handleOf(item), false); });
}

bool CmnTreeView::Create(QWidget* parent, int, int x, int y, int cx, int cy, bool)
{
    setParent(parent);
    setGeometry(x, y, cx, cy);
    // Needed because setParent() hides the widget.
    show();
    return true;
}

// Gives a null pointer for a handle that IsItem() does not accept, so the callers below need only
// a null test before they touch the item.
QTreeWidgetItem* CmnTreeView::live(qintptr item) const
{
    return IsItem(item) ? itemOf(item) : nullptr;
}

QIcon CmnTreeView::iconAt(int index) const
{
    return index >= 0 && index < m_icons.size() ? m_icons[index] : QIcon();
}

// Inserts behind after if that is a child of the same parent, and otherwise at the end: with
// children a, b, c and after = b, the index found is 1 and the item goes in at 2. A parent handle
// that live() rejects puts the item at the top level. One icon serves both states, so
// selectedImage has no effect.
qintptr CmnTreeView::AddItem(const QString& text, qintptr parentItem, qintptr after, int image,
                             int selectedImage, int kind, qintptr data)
{
    auto* item = new QTreeWidgetItem({text});
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
    item->setData(0, kKindRole, kind);
    item->setData(0, kImageRole, image);
    item->setIcon(0, iconAt(image));
    Q_UNUSED(selectedImage);
    // Kind 1 shows the expand mark even while the item has no children.
    if (kind == 1)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    QTreeWidgetItem* parent = live(parentItem);
    QTreeWidgetItem* prev = (after == TVI_LAST || after == 0) ? nullptr : live(after);
    if (parent) {
        const int found = prev ? parent->indexOfChild(prev) : -1;
        parent->insertChild(found >= 0 ? found + 1 : parent->childCount(), item);
    } else {
        const int found = prev ? indexOfTopLevelItem(prev) : -1;
        insertTopLevelItem(found >= 0 ? found + 1 : topLevelItemCount(), item);
    }
    m_items.insert(handleOf(item));
    return handleOf(item);
}

void CmnTreeView::Clear()
{
    // The handles go first, so that none is on record while its item is being deleted.
    m_items.clear();
    clear();
}

qintptr CmnTreeView::GetItemData(qintptr item) const
{
    // Stored as a 64-bit integer, so a pointer-sized value comes back whole. A result of 0 can be
    // real data or an unknown handle.
    const QTreeWidgetItem* i = live(item);
    return i ? qintptr(i->data(0, kDataRole).toLongLong()) : 0;
}

int CmnTreeView::GetItemType(qintptr item) const
{
    const QTreeWidgetItem* i = live(item);
    return i ? i->data(0, kKindRole).toInt() : 0;
}

QString CmnTreeView::GetItemText(qintptr item) const
{
    const QTreeWidgetItem* i = live(item);
    return i ? i->text(0) : QString();
}

void CmnTreeView::SetItemImages(qintptr item, int image, int selectedImage)
{
    Q_UNUSED(selectedImage);
    if (QTreeWidgetItem* i = live(item)) {
        i->setData(0, kImageRole, image);
        i->setIcon(0, iconAt(image));
    }
}

int CmnTreeView::GetItemImage(qintptr item) const
{
    const QTreeWidgetItem* i = live(item);
    return i ? i->data(0, kImageRole).toInt() : -1;
}

// Only the bits in mask are changed, to their values in state. With both bits in mask and only
// TVIS_SELECTED in state, the item is selected and collapsed. Selecting also makes the item
// current, which emits SelectChanged if it was not; deselecting leaves it current.
void CmnTreeView::SetItemState(qintptr item, int state, int mask)
{
    QTreeWidgetItem* i = live(item);
    if (!i)
        return;
    if (mask & TVIS_SELECTED) {
        if (state & TVIS_SELECTED)
            setCurrentItem(i);
        i->setSelected(state & TVIS_SELECTED);
    }
    if (mask & TVIS_EXPANDED)
        i->setExpanded(state & TVIS_EXPANDED);
}

int CmnTreeView::GetItemState(qintptr item, int mask) const
{
    const QTreeWidgetItem* i = live(item);
    if (!i)
        return 0;
    int state = 0;
    if (i->isSelected())
        state |= TVIS_SELECTED;
    if (i->isExpanded())
        state |= TVIS_EXPANDED;
    return state & mask;
}

// Gives 0 when there is no such relative, for an unknown handle and for codes not listed.
qintptr CmnTreeView::GetRelatedItem(int code, qintptr item) const
{
    switch (code) {
    case TVGN_ROOT: return topLevelItemCount() ? handleOf(topLevelItem(0)) : 0;
    case TVGN_CHILD: {
        // Handle 0 stands for the root above all items, so its first child is the first top-level
        // item.
        if (item == 0)
            return topLevelItemCount() ? handleOf(topLevelItem(0)) : 0;
        const QTreeWidgetItem* i = live(item);
        return i && i->childCount() ? handleOf(i->child(0)) : 0;
    }
    case TVGN_PARENT: {
        const QTreeWidgetItem* i = live(item);
        return i ? handleOf(i->parent()) : 0;
    }
    case TVGN_NEXT: {
        QTreeWidgetItem* i = live(item);
        if (!i)
            return 0;
        // Top-level items have no parent item, so their next sibling has to be looked up in the
        // tree itself.
        if (QTreeWidgetItem* p = i->parent()) {
            const int at = p->indexOfChild(i);
            return at + 1 < p->childCount() ? handleOf(p->child(at + 1)) : 0;
        }
        const int at = indexOfTopLevelItem(i);
        return at + 1 < topLevelItemCount() ? handleOf(topLevelItem(at + 1)) : 0;
    }
    default: return 0;
    }
}

qintptr CmnTreeView::HitTest(int x, int y, int) const
{
    return handleOf(itemAt(x, y));
}

// Action 2 opens the item; every other value closes it.
void CmnTreeView::ExpandItem(qintptr item, int action)
{
    if (QTreeWidgetItem* i = live(item))
        i->setExpanded(action == 2);
}

// Keeps whole cells only: a strip 40 wide with cx 16 gives two icons. Items already in the tree
// keep the icon they have until SetItemImages() is called for them, so the list should be set
// before items are added.
void CmnTreeView::SetImageList(const QImage& strip, int cx, int cy)
{
    m_icons.clear();
    // A width of 0 would never advance the loop below.
    if (cx <= 0 || cy <= 0) return;
    for (int x = 0; x + cx <= strip.width(); x += cx)
        m_icons.append(QIcon(QPixmap::fromImage(strip.copy(x, 0, cx, cy))));
    setIconSize(QSize(cx, cy));
}

void CmnTreeView::SetBackColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}

// Takes the real height of the first row if it has one, and otherwise estimates: a 15 pixel font
// and 16 pixel icons give 18.
int CmnTreeView::GetItemHeight() const
{
    if (topLevelItemCount() > 0) {
        const int h = visualItemRect(topLevelItem(0)).height();
        if (h > 0)
            return h;
    }
    return qMax(fontMetrics().height() + 2, iconSize().height() + 2);
}

// Walks the whole tree, children of closed items included, so the cost grows with its size. The
// iterator wants a non-const widget, but nothing is changed.
int CmnTreeView::GetItemCount() const
{
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<CmnTreeView*>(this)); *it; ++it) ++n;
    return n;
}

bool CmnTreeView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QTreeWidgetItem* item = itemAt(help->pos());
        if (!item) {
            QToolTip::hideText();
            return true;
        }
        // The item's text is the starting tip. It is tested after SetTip has gone out, and an
        // empty one hides the tooltip.
        QString tip = item->text(0);
        emit SetTip(handleOf(item), tip);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), visualItemRect(item));
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

void CmnTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint at = viewport()->mapFrom(this, event->pos());
    emit RClick(handleOf(itemAt(at)));
    event->accept();
}

void CmnTreeView::keyPressEvent(QKeyEvent* event)
{
    // Sent before the tree handles the key, so a handler still sees the old current item.
    emit KeyDown(event->key());
    QTreeWidget::keyPressEvent(event);
}

// Set up as a flat table: no expand marks, one column, and a header that stays hidden until
// AddColumn() is called.
CmnListView::CmnListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int column) {
                emit DBClick(indexOfTopLevelItem(item), column);
            });
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                // The row that loses its place is reported first, with 0 and 2, then the row that
                // gains it, with 2 and 0.
                if (before) emit ItemChange(indexOfTopLevelItem(before), 0, 2);
                if (now) emit ItemChange(indexOfTopLevelItem(now), 2, 0);
            });
}

bool CmnListView::Create(QWidget* parent, int, int exStyle, int x, int y, int cx, int cy, bool)
{
    setParent(parent);
    // Read by InsertItem(), so Create() has to run before rows are added for them to get check
    // boxes.
    m_checkBoxes = exStyle & 4;
    setGeometry(x, y, cx, cy);
    show();
    return true;
}

void CmnListView::AddColumn(int index, const QString& caption, int width)
{
    if (index < 0) return;
    // Columns in between are created as well: index 3 on a list of one column makes four.
    if (index >= columnCount()) setColumnCount(index + 1);
    headerItem()->setText(index, caption);
    setHeaderHidden(false);
    setColumnWidth(index, width);
}

int CmnListView::InsertItem(const QString& text, int index, int)
{
    auto* item = new QTreeWidgetItem({text});
    if (m_checkBoxes) item->setCheckState(0, Qt::Unchecked);
    // An index out of range appends the row; the return value is the row really used.
    if (index < 0 || index > topLevelItemCount()) index = topLevelItemCount();
    insertTopLevelItem(index, item);
    return index;
}

bool CmnListView::DeleteItem(int row)
{
    if (row < 0 || row >= topLevelItemCount()) return false;
    // Taking the item out hands its ownership to the caller, so it must be deleted here.
    delete takeTopLevelItem(row);
    return true;
}

void CmnListView::SetItemText(const QString& text, int row, int column)
{
    // topLevelItem() gives null for a row out of range, which serves as the range check here and
    // in the methods below.
    if (QTreeWidgetItem* item = topLevelItem(row)) item->setText(column, text);
}

QString CmnListView::GetItemText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

void CmnListView::SetCheck(bool checked, int row)
{
    if (QTreeWidgetItem* item = topLevelItem(row))
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

bool CmnListView::GetCheck(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

// A row that does not exist clears the current item, whatever select says.
void CmnListView::SelectItem(int row, bool select)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item) {
        setCurrentItem(nullptr);
        return;
    }
    if (select) setCurrentItem(item);
    item->setSelected(select);
}

// Start with -1 and pass each result back in: with rows 1 and 3 selected the calls give 1, 3 and
// then -1. Without bit 2 in flags nothing is searched.
int CmnListView::GetNextItem(int start, int flags) const
{
    if (!(flags & 2)) return -1;
    for (int i = start + 1; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected()) return i;
    return -1;
}

CmnTabCtrl::CmnTabCtrl(QWidget* parent) : QTabBar(parent)
{
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        if (!m_selecting) emit Changed(index);
    });
}

bool CmnTabCtrl::Create(QWidget* parent, int, int x, int y, int cx, int cy)
{
    setParent(parent);
    Move(x, y, cx, cy);
    show();
    return true;
}

int CmnTabCtrl::InsertTab(int index, const QString& caption)
{
    return insertTab(index, caption);
}

// setCurrentIndex() emits currentChanged before it returns, so the flag around it keeps Changed
// from being sent for a selection made by the program.
void CmnTabCtrl::SelectTab(int index)
{
    m_selecting = true;
    setCurrentIndex(index);
    m_selecting = false;
}

// The area left for the page below the tabs. After Move(10, 20, 300, 200) with tabs 24 high, the
// result runs from 10, 44 to 310, 220.
CmnRect CmnTabCtrl::GetDisplayRect() const
{
    const int top = m_area.y() + sizeHint().height();
    return {m_area.x(), top, m_area.x() + m_area.width(), m_area.y() + m_area.height()};
}

void CmnTabCtrl::Move(int x, int y, int cx, int cy)
{
    // The full area is kept apart because the widget itself is made no higher than its tabs.
    m_area = QRect(x, y, cx, cy);
    setGeometry(x, y, cx, qMin(cy, sizeHint().height()));
}

void CmnTabCtrl::SetFont(const QString& face, int size, int)
{
    QFont f(face);
    // The size is in points and must be above 0.
    f.setPointSize(size);
    setFont(f);
}

void CmnTabCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // A right press stops here and does not reach QTabBar, so it cannot change the tab.
        emit NotifyMessage(NM_RCLICK);
        return;
    }
    QTabBar::mousePressEvent(event);
}
