// The tree view, the list view with check boxes and the tab control of the
// common controls, with the operations the program's windows call. Items of
// the tree are addressed by handle (0 = none), rows of the list by index.
#pragma once
#include "platform/cmnctrl.h"
#include <QImage>
#include <QTabBar>
#include <QTreeWidget>

class CmnTreeView : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr qintptr TVI_LAST = qintptr(0xFFFF0002);

    explicit CmnTreeView(QWidget* parent = nullptr);
    bool Create(QWidget* parent, int style, int x, int y, int cx, int cy, bool flag = false);
    // Adds an item under parentItem (0 = top level) after `after` (TVI_LAST
    // or an item handle); kind 0 link, 1 folder. Returns the item handle.
    qintptr AddItem(const QString& text, qintptr parentItem, qintptr after, int image,
                    int selectedImage, int kind, qintptr data);
    void Clear() { clear(); }
    qintptr GetItemData(qintptr item) const;
    int GetItemType(qintptr item) const;
    // 2 expands, 1 collapses.
    void ExpandItem(qintptr item, int action);
    void SetImageList(const QImage& strip, int cx, int cy);
    void Move(int x, int y, int cx, int cy) { setGeometry(x, y, cx, cy); }
    int GetItemCount() const;
    QWidget* GetHwnd() { return this; }

signals:
    void Click(qintptr item, int x, int y);
    void SelectChanged(qintptr hItemOld, qintptr hItemNew);

private:
    QVector<QIcon> m_icons;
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
