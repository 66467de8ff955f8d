#include "platform/cmnctrl_views.h"

#include <QMouseEvent>

#include <QHeaderView>
#include <QPixmap>

namespace {
QTreeWidgetItem* itemOf(qintptr h)
{
    return reinterpret_cast<QTreeWidgetItem*>(h);
}
qintptr handleOf(QTreeWidgetItem* item)
{
    return reinterpret_cast<qintptr>(item);
}
constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
}  // namespace

CmnTreeView::CmnTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        const QPoint p = visualItemRect(item).center();
        emit Click(handleOf(item), p.x(), p.y());
    });
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                emit SelectChanged(handleOf(before), handleOf(now));
            });
}

bool CmnTreeView::Create(QWidget* parent, int, int x, int y, int cx, int cy, bool)
{
    setParent(parent);
    setGeometry(x, y, cx, cy);
    show();
    return true;
}

qintptr CmnTreeView::AddItem(const QString& text, qintptr parentItem, qintptr after, int image,
                             int, int kind, qintptr data)
{
    auto* item = new QTreeWidgetItem({text});
    item->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
    item->setData(0, kKindRole, kind);
    if (image >= 0 && image < m_icons.size()) item->setIcon(0, m_icons[image]);
    QTreeWidgetItem* parent = itemOf(parentItem);
    QTreeWidgetItem* prev = (after == TVI_LAST || after == 0) ? nullptr : itemOf(after);
    if (parent) {
        const int found = prev ? parent->indexOfChild(prev) : -1;
        parent->insertChild(found >= 0 ? found + 1 : parent->childCount(), item);
    } else {
        const int found = prev ? indexOfTopLevelItem(prev) : -1;
        insertTopLevelItem(found >= 0 ? found + 1 : topLevelItemCount(), item);
    }
    return handleOf(item);
}

qintptr CmnTreeView::GetItemData(qintptr item) const
{
    return item ? qintptr(itemOf(item)->data(0, kDataRole).toLongLong()) : 0;
}

int CmnTreeView::GetItemType(qintptr item) const
{
    return item ? itemOf(item)->data(0, kKindRole).toInt() : 0;
}

void CmnTreeView::ExpandItem(qintptr item, int action)
{
    if (!item) return;
    itemOf(item)->setExpanded(action == 2);
}

void CmnTreeView::SetImageList(const QImage& strip, int cx, int cy)
{
    m_icons.clear();
    if (cx <= 0 || cy <= 0) return;
    for (int x = 0; x + cx <= strip.width(); x += cx)
        m_icons.append(QIcon(QPixmap::fromImage(strip.copy(x, 0, cx, cy))));
    setIconSize(QSize(cx, cy));
}

int CmnTreeView::GetItemCount() const
{
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<CmnTreeView*>(this)); *it; ++it) ++n;
    return n;
}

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
                if (before) emit ItemChange(indexOfTopLevelItem(before), 0, 2);
                if (now) emit ItemChange(indexOfTopLevelItem(now), 2, 0);
            });
}

bool CmnListView::Create(QWidget* parent, int, int exStyle, int x, int y, int cx, int cy, bool)
{
    setParent(parent);
    m_checkBoxes = exStyle & 4;
    setGeometry(x, y, cx, cy);
    show();
    return true;
}

void CmnListView::AddColumn(int index, const QString& caption, int width)
{
    if (index < 0) return;
    if (index >= columnCount()) setColumnCount(index + 1);
    headerItem()->setText(index, caption);
    setHeaderHidden(false);
    setColumnWidth(index, width);
}

int CmnListView::InsertItem(const QString& text, int index, int)
{
    auto* item = new QTreeWidgetItem({text});
    if (m_checkBoxes) item->setCheckState(0, Qt::Unchecked);
    if (index < 0 || index > topLevelItemCount()) index = topLevelItemCount();
    insertTopLevelItem(index, item);
    return index;
}

bool CmnListView::DeleteItem(int row)
{
    if (row < 0 || row >= topLevelItemCount()) return false;
    delete takeTopLevelItem(row);
    return true;
}

void CmnListView::SetItemText(const QString& text, int row, int column)
{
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

void CmnTabCtrl::SelectTab(int index)
{
    m_selecting = true;
    setCurrentIndex(index);
    m_selecting = false;
}

CmnRect CmnTabCtrl::GetDisplayRect() const
{
    const int top = m_area.y() + sizeHint().height();
    return {m_area.x(), top, m_area.x() + m_area.width(), m_area.y() + m_area.height()};
}

void CmnTabCtrl::Move(int x, int y, int cx, int cy)
{
    m_area = QRect(x, y, cx, cy);
    setGeometry(x, y, cx, qMin(cy, sizeHint().height()));
}

void CmnTabCtrl::SetFont(const QString& face, int size, int)
{
    QFont f(face);
    f.setPointSize(size);
    setFont(f);
}

void CmnTabCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        emit NotifyMessage(NM_RCLICK);
        return;
    }
    QTabBar::mousePressEvent(event);
}
