// The tree view, the list view with check boxes and the tab control of the
// common controls, with the operations the program's windows call. Items of
// the tree are addressed by handle (0 = none), rows of the list by index.
#pragma once
#include "platform/cmnctrl.h"
#include <QColor>
#include <QImage>
#include <QSet>
#include <QTabBar>
#include <QTreeWidget>

class CmnTreeView : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr qintptr TVI_LAST = qintptr(0xFFFF0002);
    // GetRelatedItem codes.
    static constexpr int TVGN_ROOT = 0;
    static constexpr int TVGN_NEXT = 1;
    static constexpr int TVGN_PARENT = 3;
    static constexpr int TVGN_CHILD = 4;
    // Item state bits.
    static constexpr int TVIS_SELECTED = 2;
    static constexpr int TVIS_EXPANDED = 32;

    explicit CmnTreeView(QWidget* parent = nullptr);
    bool Create(QWidget* parent, int style, int x, int y, int cx, int cy, bool flag = false);
    // Adds an item under parentItem (0 = top level) after `after` (TVI_LAST
    // or an item handle); kind 0 link, 1 folder. Returns the item handle.
    // A folder shows its expand button before it has children, so that it
    // can be filled when it first opens.
    qintptr AddItem(const QString& text, qintptr parentItem, qintptr after, int image,
                    int selectedImage, int kind, qintptr data);
    // Removes every item; their handles are no longer items.
    void Clear();
    // Whether the handle names an item of the tree now. Every operation
    // ignores a handle that does not (an item of an earlier filling).
    bool IsItem(qintptr item) const { return item != 0 && m_items.contains(item); }
    qintptr GetItemData(qintptr item) const;
    int GetItemType(qintptr item) const;
    QString GetItemText(qintptr item) const;
    void SetItemImages(qintptr item, int image, int selectedImage);
    // The image an item shows now (-1 none).
    int GetItemImage(qintptr item) const;
    // State bits TVIS_SELECTED and TVIS_EXPANDED under mask.
    void SetItemState(qintptr item, int state, int mask);
    int GetItemState(qintptr item, int mask) const;
    // TVGN_NEXT the next sibling, TVGN_PARENT the parent, TVGN_CHILD the
    // first child (of the top level for item 0), TVGN_ROOT the first
    // top-level item; 0 when there is none.
    qintptr GetRelatedItem(int code, qintptr item) const;
    // The item at a point of the tree's client area, 0 when none.
    qintptr HitTest(int x, int y, int flags = 0) const;
    // 2 expands, 1 collapses.
    void ExpandItem(qintptr item, int action);
    void SetImageList(const QImage& strip, int cx, int cy);
    void SetBackColor(const QColor& colour);
    void Move(int x, int y, int cx, int cy) { setGeometry(x, y, cx, cy); }
    void SetVisible(bool visible) { setVisible(visible); }
    // Height of one row in pixels.
    int GetItemHeight() const;
    int GetItemCount() const;
    QWidget* GetHwnd() { return this; }

signals:
    void Click(qintptr item, int x, int y);
    // Raised before the item's children are shown (IsExpand true) and
    // when it collapses.
    void Expanding(qintptr item, bool IsExpand);
    void RClick(qintptr item);
    // The tip of an item while the mouse rests on it: the handler may
    // change `tip` (the item's text at first); an empty tip shows none.
    void SetTip(qintptr item, QString& tip);
    void KeyDown(int key);
    void SelectChanged(qintptr hItemOld, qintptr hItemNew);

protected:
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* live(qintptr item) const;
    QIcon iconAt(int index) const;
    QVector<QIcon> m_icons;
    QSet<qintptr> m_items;
};

class CmnListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit CmnListView(QWidget* parent = nullptr);
    // Extended style 4 gives every row a check box.
    bool Create(QWidget* parent, int style, int exStyle, int x, int y, int cx, int cy,
                bool flag = false);
    void AddColumn(int index, const QString& caption, int width);
    // Inserts a row at index (-1 the end, 0 the top); returns its index.
    int InsertItem(const QString& text, int index = -1, int image = -1);
    bool DeleteItem(int row);
    void Clear() { clear(); }
    void SetItemText(const QString& text, int row, int column);
    QString GetItemText(int row, int column = 0) const;
    void SetCheck(bool checked, int row);
    bool GetCheck(int row) const;
    void SelectItem(int row, bool select = true);
    int GetCount() const { return topLevelItemCount(); }
    // flags 2: the first selected row after `start`, -1 when none.
    int GetNextItem(int start, int flags) const;
    void Move(int x, int y, int cx, int cy) { setGeometry(x, y, cx, cy); }
    QWidget* GetHwnd() { return this; }

signals:
    void DBClick(int row, int column);
    void ItemChange(int row, int newState, int oldState);

private:
    bool m_checkBoxes = false;
};

class CmnTabCtrl : public QTabBar {
    Q_OBJECT
public:
    explicit CmnTabCtrl(QWidget* parent = nullptr);
    bool Create(QWidget* parent, int style, int x, int y, int cx, int cy);
    int InsertTab(int index, const QString& caption);
    int InsertItem(int index, const QString& caption) { return InsertTab(index, caption); }
    void RemoveTab(int index) { removeTab(index); }
    void SelectTab(int index);
    void SetCurSel(int index) { SelectTab(index); }
    int GetCurrentTab() const { return currentIndex(); }
    // The area below the tab row in the parent's coordinates.
    CmnRect GetDisplayRect() const;
    void Move(int x, int y, int cx, int cy);
    void Enable(bool enable) { setEnabled(enable); }
    // The tabs' font: face, size in points (the character set needs nothing
    // here: the faces carry their Chinese glyphs).
    void SetFont(const QString& face, int size, int charset);

    static constexpr int NM_RCLICK = -5;

signals:
    void Changed(int index);
    // Notifications by code: NM_RCLICK for a right click on the tab row.
    void NotifyMessage(int code);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect m_area;
    bool m_selecting = false;
};
