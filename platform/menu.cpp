#include "platform/menu.h"
#include "platform/AppError.h"
#include "platform/gdi.h"
#include "platform/menuChanges.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QProxyStyle>
#include <QScreen>
#include <QTimer>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

constexpr UINT kNoItem = 0xFFFFFFFFu;
constexpr int kOwnerDrawCheckRoom = 14;
// A menu of this many items or more shows a window of them (see Menu).
constexpr size_t kWindowedFrom = 1000;
// The rows of such a window before the menu first opens and knows its screen.
constexpr size_t kFirstWindowRows = 40;
// Items a turn of the mouse wheel moves such a window by.
constexpr long kWheelRows = 3;

struct Item {
    UINT type = 0;
    UINT state = 0;
    UINT id = 0;
    HMENU sub = 0;
    quintptr data = 0;
    QString text;
    quint64 serial = 0;
    QPointer<QAction> action;
    // What the owner answered when the shown menu last measured the item,
    // and in which of the menu's showings (0: none): a menu is laid out
    // more than once while it opens, and the owner is asked once per
    // opening (again after the item changed).
    mutable QSize measured;
    mutable quint64 measuredIn = 0;
};

class MenuView;

struct Menu {
    HMENU handle = 0;
    bool popup = true;
    quintptr menuData = 0;
    HMENU parent = 0; // the menu that last took this one as a submenu
    std::vector<Item> items;
    QPointer<MenuView> view;
    quint64 removals = 0; // items that have left this menu so far
    // What the shown menu asks for every item it measures or paints, kept
    // until the items change: the position of each action, and whether any
    // item carries a check mark.
    bool cacheDirty = true;
    std::unordered_map<const QAction*, int> positions;
    bool anyCheck = false;
    quint64 showings = 0; // how often the menu has begun to open
    // A menu of very many items (a favourites folder of 100,000 links) would
    // cost the shown menu an action per item, a measure of every item at
    // each layout and a search of its action list for each item added. It
    // shows a window of its items instead: as many actions as rows fit on
    // the screen, row r showing the item top + r, moved as the user scrolls
    // (keys, wheel). Its items' own actions stay null.
    bool windowed = false;
    size_t top = 0;
    std::vector<QPointer<QAction>> window;
    size_t windowRows = kFirstWindowRows; // rows the screen holds, once shown
    // How many items the menu is about to hold (ExpectMenuItems), so that a
    // menu filled while it is shown takes its window before its items come.
    size_t expected = 0;
};

struct Registry {
    std::unordered_map<HMENU, std::unique_ptr<Menu>> menus;
    HMENU nextHandle = 0x00010010;
    quint64 nextSerial = 1;
    std::unordered_map<quint64, HMENU> serialMenu; // the menu holding each live item
    quint64 destroyedMenus = 0;
    std::vector<QPointer<QWidget>> owners; // running menu loops, innermost last
    HMENU suppressInitFor = 0;             // the root menu whose init was sent already
};

// Never destroyed: wrappers held in program-wide state may release their
// menus during the program's exit.
Registry& reg()
{
    static Registry* r = new Registry;
    return *r;
}

Menu* menuOf(HMENU h)
{
    if (h == 0)
        return nullptr;
    auto it = reg().menus.find(h);
    return it == reg().menus.end() ? nullptr : it->second.get();
}

// Whether the menu shows a window of its items.
bool wantsWindow(const Menu& m) { return std::max(m.items.size(), m.expected) >= kWindowedFrom; }

// The action that shows the item at pos in the menu's view; null when none
// does (no view, or outside the window of a windowed menu).
QAction* actionOf(const Menu& m, size_t pos)
{
    if (!m.windowed)
        return pos < m.items.size() ? m.items[pos].action.data() : nullptr;
    if (pos < m.top || pos - m.top >= m.window.size())
        return nullptr;
    return m.window[pos - m.top].data();
}

// The shown menu's view of its items, brought up to date when they changed.
const Menu& cachedView(Menu& m)
{
    if (m.cacheDirty) {
        m.positions.clear();
        m.anyCheck = false;
        for (size_t i = 0; i < m.items.size(); ++i) {
            const Item& it = m.items[i];
            if (it.action)
                m.positions[it.action.data()] = int(i);
            m.anyCheck = m.anyCheck || (it.state & MFS_CHECKED) || (it.type & MFT_RADIOCHECK);
        }
        for (size_t r = 0; m.windowed && r < m.window.size(); ++r)
            if (m.window[r])
                m.positions[m.window[r].data()] = int(m.top + r);
        m.cacheDirty = false;
    }
    return m;
}

struct Found {
    Menu* menu = nullptr;
    int pos = -1;
    explicit operator bool() const { return menu != nullptr; }
    Item& item() const { return menu->items[size_t(pos)]; }
};

// By command id a menu also searches its submenus, depth first; a submenu
// opener whose id matches counts only when nothing inside matches.
Found findByCommand(Menu* m, UINT id, int depth = 0)
{
    Found fallback;
    if (depth > 32)
        return fallback;
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        if (it.sub) {
            if (Menu* sub = menuOf(it.sub)) {
                Found f = findByCommand(sub, id, depth + 1);
                if (f)
                    return f;
            }
            if (it.id == id && !fallback)
                fallback = Found{m, int(i)};
        } else if (it.id == id) {
            return Found{m, int(i)};
        }
    }
    return fallback;
}

Found findItem(HMENU h, UINT item, bool byPosition)
{
    Menu* m = menuOf(h);
    if (!m)
        return {};
    if (byPosition) {
        if (item >= m->items.size())
            return {};
        return Found{m, int(item)};
    }
    return findByCommand(m, item);
}

Found findItemF(HMENU h, UINT item, UINT flags) { return findItem(h, item, flags & MF_BYPOSITION); }

QWidget* ownerNow()
{
    // The innermost menu loop decides; a loop without notifications (or
    // whose owner is gone) has none.
    auto& owners = reg().owners;
    return owners.empty() ? nullptr : owners.back().data();
}

bool sendToOwner(MenuMessageEvent& ev)
{
    QWidget* owner = ownerNow();
    if (!owner)
        return false;
    QCoreApplication::sendEvent(owner, &ev);
    return ev.handled;
}

int positionInParent(const Menu* m)
{
    if (const Menu* p = menuOf(m->parent))
        for (size_t i = 0; i < p->items.size(); ++i)
            if (p->items[i].sub == m->handle)
                return int(i);
    return 0;
}

class MenuStyle;
MenuStyle* menuStyle();
void ensureView(Menu& m);
void applyItem(Menu& m, size_t pos);
void setUpAction(Menu& m, QAction* a, const Item& it);
void fillWindow(Menu& m, size_t rows);

class MenuView : public QMenu {
public:
    explicit MenuView(HMENU h) : m_handle(h)
    {
        connect(this, &QMenu::aboutToShow, this, [this] { onAboutToShow(); });
        connect(this, &QMenu::hovered, this, [this](QAction* a) { onHovered(a); });
        connect(this, &QMenu::aboutToHide, this, [this] {
            // A submenu closed by Left or Esc gives the highlight back to
            // the item of its parent that opens it; the parent's menu is
            // told of that item again, as when it was highlighted. Looked
            // at once the closing is over, so that a whole menu closing
            // (a command chosen) reports nothing.
            QPointer<MenuView> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->reselectOpenerInParent();
            });
        });
    }
    HMENU handle() const { return m_handle; }

    // The rows of a windowed menu change together as it scrolls: each
    // row's change would lay the whole menu out anew (a measure of every
    // row, for every row changed). While a batch runs their changes are
    // noted, and the menu is laid out once when it ends.
    class RowBatch {
    public:
        explicit RowBatch(MenuView* view) : m_view(view)
        {
            if (m_view)
                ++m_view->m_rowBatches;
        }
        ~RowBatch()
        {
            if (!m_view || --m_view->m_rowBatches > 0 || !m_view->m_rowChanged)
                return;
            m_view->m_rowChanged = false;
            QAction* a = m_view->m_lastRowChanged ? m_view->m_lastRowChanged.data() : m_view->actions().value(0);
            if (!a)
                return;
            QActionEvent changed(QEvent::ActionChanged, a);
            m_view->QMenu::actionEvent(&changed);
        }
        RowBatch(const RowBatch&) = delete;
        RowBatch& operator=(const RowBatch&) = delete;

    private:
        QPointer<MenuView> m_view;
    };

    // The item an option was filled for: the menu fills an option right
    // before it measures or paints an item with it.
    const Item* itemForOption(const QStyleOption* opt) const
    {
        if (opt != m_lastOption || m_lastAction.isNull())
            return nullptr;
        return itemForAction(m_lastAction.data());
    }

    const Item* itemForAction(const QAction* a) const
    {
        const int pos = positionOf(a);
        return pos < 0 ? nullptr : &menuOf(m_handle)->items[size_t(pos)];
    }
    int positionOf(const QAction* a) const
    {
        Menu* m = menuOf(m_handle);
        if (!m || !a)
            return -1;
        const auto& positions = cachedView(*m).positions;
        const auto found = positions.find(a);
        return found == positions.end() ? -1 : found->second;
    }

protected:
    void actionEvent(QActionEvent* e) override
    {
        if (m_rowBatches > 0 && e->type() == QEvent::ActionChanged && e->action()) {
            m_rowChanged = true;
            m_lastRowChanged = e->action();
            return;
        }
        QMenu::actionEvent(e);
    }

    // A menu filled while it is open (a folder whose listing came late)
    // grows where it stands and would run past the screen's edge, hiding
    // the items there: it moves back onto the screen.
    void resizeEvent(QResizeEvent* e) override
    {
        QMenu::resizeEvent(e);
        const QScreen* s = isVisible() ? screen() : nullptr;
        if (!s)
            return;
        const QPoint to = gdi::PlaceWithin(frameGeometry(), s->availableGeometry());
        if (to != pos())
            move(to);
    }

    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenu::initStyleOption(option, action);
        m_lastOption = option;
        m_lastAction = const_cast<QAction*>(action);
        const Item* it = itemForAction(action);
        if (!it)
            return;
        option->menuHasCheckableItems = cachedView(*menuOf(m_handle)).anyCheck;
        if ((it->state & MFS_CHECKED) || (it->type & MFT_RADIOCHECK)) {
            option->checkType = (it->type & MFT_RADIOCHECK) ? QStyleOptionMenuItem::Exclusive
                                                            : QStyleOptionMenuItem::NonExclusive;
            option->checked = it->state & MFS_CHECKED;
        } else {
            option->checkType = QStyleOptionMenuItem::NotCheckable;
            option->checked = false;
        }
    }

private:
    void reselectOpenerInParent()
    {
        Menu* m = menuOf(m_handle);
        Menu* p = m ? menuOf(m->parent) : nullptr;
        if (!p || !p->view || !p->view->isVisible() || isVisible())
            return;
        for (size_t i = 0; i < p->items.size(); ++i)
            if (QAction* a = p->items[i].sub == m_handle ? actionOf(*p, i) : nullptr;
                a && p->view->activeAction() == a) {
                p->view->onHovered(a);
                return;
            }
    }

    void onAboutToShow()
    {
        Menu* m = menuOf(m_handle);
        if (!m)
            return;
        ++m->showings;
        if (reg().suppressInitFor == m_handle) {
            // The menu loop told the owner already.
            reg().suppressInitFor = 0;
        } else {
            MenuMessageEvent ev(MenuMessageEvent::WM_INITMENUPOPUP, m_handle,
                                qintptr(MAKELONG(UINT(positionInParent(m)), 0)));
            sendToOwner(ev);
        }
        chooseColumnsOrScrolling();
    }

    // A menu taller than the screen wraps into columns; when the columns
    // would run past the screen's width (a folder of thousands of links),
    // it is one column that scrolls, so that every item stays within reach.
    // Decided each time the menu opens, with the items it now holds: laid
    // out here, the menu is not laid out again when it shows.
    void chooseColumnsOrScrolling()
    {
        setScrolling(false);
        const QScreen* s = screen();
        Menu* m = menuOf(m_handle);
        if (s && m && m->windowed) {
            fitWindowToScreen(*m, s->availableGeometry().height());
            return;
        }
        if (s && sizeHint().width() > s->availableGeometry().width())
            setScrolling(true);
    }

    // A windowed menu opens at its first item with as many rows as one
    // column on the screen holds.
    void fitWindowToScreen(Menu& m, int screenHeight)
    {
        m.top = 0;
        m_widest = 0;
        fillWindow(m, std::min(m.items.size(), kFirstWindowRows));
        if (m.window.empty())
            return;
        const int shown = sizeHint().height();
        int row = 1;
        for (const QPointer<QAction>& a : m.window)
            row = std::max(row, a ? actionGeometry(a).height() : 0);
        const int frame = std::max(0, shown - int(m.window.size()) * row);
        m.windowRows = size_t(std::max(3, (screenHeight - frame) / row));
        fillWindow(m, std::min(m.items.size(), m.windowRows));
        while (m.window.size() > 3 && sizeHint().height() > screenHeight) {
            fillWindow(m, m.window.size() - 1);
            m.windowRows = m.window.size();
        }
    }

    void setScrolling(bool on)
    {
        if (m_scrolling == on)
            return;
        m_scrolling = on;
        // The menu reads the style's scrolling hint again and lays its
        // items out anew.
        QEvent changed(QEvent::StyleChange);
        QCoreApplication::sendEvent(this, &changed);
    }

public:
    bool scrolling() const { return m_scrolling; }

    // Moves the window of a windowed menu so that it starts at item `top`
    // (kept within the menu), and makes the action of `activeRow` the
    // highlighted one (the owner hears of its item); -1 keeps the highlight
    // on its row (the owner hears of the item now there), -2 and -3 put it
    // on the last and the first row that can take it.
    void scrollWindow(long top, int activeRow)
    {
        Menu* m = menuOf(m_handle);
        if (!m || !m->windowed || m->window.empty())
            return;
        const long last = long(m->items.size() - m->window.size());
        const size_t to = size_t(std::clamp(top, 0L, last));
        if (to != m->top) {
            m->top = to;
            const RowBatch batch(this);
            for (size_t r = 0; r < m->window.size(); ++r)
                setUpAction(*m, m->window[r], m->items[to + r]);
            m->cacheDirty = true;
            update();
        }
        // -2: the last row that can be highlighted, -3: the first.
        if (activeRow == -2)
            activeRow = selectableRow(*m, int(m->window.size()) - 1, -1);
        else if (activeRow == -3)
            activeRow = selectableRow(*m, 0, 1);
        QAction* a = activeRow >= 0 && size_t(activeRow) < m->window.size() ? m->window[size_t(activeRow)].data()
                                                                             : activeAction();
        if (!a)
            return;
        const bool same = activeAction() == a;
        setActiveAction(a);
        if (same)
            onHovered(a);
    }

    QSize sizeHint() const override
    {
        QSize size = QMenu::sizeHint();
        // A window keeps the width of its widest rows so far: it does not
        // jump as the user scrolls.
        if (const Menu* m = menuOf(m_handle); m && m->windowed) {
            m_widest = std::max(m_widest, size.width());
            size.setWidth(m_widest);
        }
        return size;
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        Menu* m = menuOf(m_handle);
        if (!m || !m->windowed || m->window.empty())
            return QMenu::keyPressEvent(e);
        const long rows = long(m->window.size());
        const long top = long(m->top);
        const long count = long(m->items.size());
        const int row = rowOf(*m, activeAction());
        switch (e->key()) {
        case Qt::Key_Down:
            // Past the last row the window moves; past the last item the
            // highlight goes round to the first.
            if (row < 0 || selectableRow(*m, row + 1, 1) >= 0)
                break;
            if (top + rows < count)
                stepWindow(*m, 1);
            else
                scrollWindow(0, selectableRow(*m, 0, 1));
            return;
        case Qt::Key_Up:
            if (row >= 0 && selectableRow(*m, row - 1, -1) >= 0)
                break;
            if (row >= 0 && top > 0)
                stepWindow(*m, -1);
            else
                scrollWindow(count - rows, -2);
            return;
        case Qt::Key_PageDown: scrollWindow(top + rows - 1, row >= 0 ? row : int(rows - 1)); return;
        case Qt::Key_PageUp: scrollWindow(top - (rows - 1), row >= 0 ? row : 0); return;
        case Qt::Key_Home: scrollWindow(0, -3); return;
        case Qt::Key_End: scrollWindow(count - rows, -2); return;
        default: break;
        }
        QMenu::keyPressEvent(e);
    }

    void wheelEvent(QWheelEvent* e) override
    {
        Menu* m = menuOf(m_handle);
        if (!m || !m->windowed)
            return QMenu::wheelEvent(e);
        const int notches = e->angleDelta().y() / 120;
        const long step = notches != 0 ? notches : (e->angleDelta().y() > 0 ? 1 : -1);
        if (e->angleDelta().y() != 0)
            scrollWindow(long(m->top) - step * kWheelRows, -1);
        e->accept();
    }

private:
    static int rowOf(const Menu& m, const QAction* a)
    {
        for (size_t r = 0; a && r < m.window.size(); ++r)
            if (m.window[r] == a)
                return int(r);
        return -1;
    }
    // The first row from `from` on, in the direction `dir`, whose item can
    // be highlighted; -1 when none.
    static int selectableRow(const Menu& m, int from, int dir)
    {
        for (int r = from; r >= 0 && size_t(r) < m.window.size(); r += dir)
            if (const QAction* a = m.window[size_t(r)]; a && !a->isSeparator() && a->isEnabled() && a->isVisible())
                return r;
        return -1;
    }
    // One item further (dir 1) or back (-1), until an item that can be
    // highlighted comes into the last (first) row; the highlight goes there.
    void stepWindow(Menu& m, int dir)
    {
        const int edge = dir > 0 ? int(m.window.size()) - 1 : 0;
        long top = long(m.top);
        const long last = long(m.items.size() - m.window.size());
        do {
            top += dir;
            const Item& it = m.items[size_t(top + edge)];
            if (!(it.type & MFT_SEPARATOR) && !(it.state & MFS_GRAYED))
                break;
        } while (top > 0 && top < last);
        scrollWindow(top, edge);
    }


    void onHovered(QAction* a)
    {
        Menu* m = menuOf(m_handle);
        int pos = positionOf(a);
        if (!m || pos < 0)
            return;
        const Item& it = m->items[size_t(pos)];
        UINT flags = MF_HILITE | (it.state & (MF_CHECKED | MF_GRAYED | MF_DISABLED)) |
                     (it.type & (MF_OWNERDRAW | MF_SEPARATOR));
        UINT idOrPos = it.id;
        if (it.sub) {
            flags |= MF_POPUP;
            idOrPos = UINT(pos);
        }
        if (underMouse())
            flags |= MF_MOUSESELECT;
        MenuMessageEvent ev(MenuMessageEvent::WM_MENUSELECT, MAKELONG(idOrPos, flags), qintptr(m_handle));
        sendToOwner(ev);
    }

    HMENU m_handle;
    int m_rowBatches = 0;
    bool m_rowChanged = false;
    QPointer<QAction> m_lastRowChanged;
    bool m_scrolling = false;
    mutable int m_widest = 0;
    mutable const QStyleOption* m_lastOption = nullptr;
    mutable QPointer<QAction> m_lastAction;
};

// The arrow of an item that opens a submenu, drawn after the owner's
// picture as a system menu draws it: a small triangle at the right end.
void drawSubmenuArrow(const QStyleOption* opt, QPainter* p)
{
    const QRect r = opt->rect;
    const int h = qBound(3, r.height() / 4, 4);
    const int tip = r.right() - 5;
    const int cy = r.center().y();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    const bool enabled = opt->state & QStyle::State_Enabled;
    p->setBrush(opt->palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p->drawPolygon(QPolygon({QPoint(tip - h, cy - h), QPoint(tip, cy), QPoint(tip - h, cy + h)}));
    p->restore();
}

// Owner-drawn items are measured and painted by the owner window's handlers.
class MenuStyle : public QProxyStyle {
    // The owner-drawn item an option stands for, null for any other.
    static const Item* ownerDrawn(const QStyleOption* opt, const QWidget* w)
    {
        auto* v = dynamic_cast<const MenuView*>(w);
        const Item* it = v ? v->itemForOption(opt) : nullptr;
        return it && (it->type & MFT_OWNERDRAW) ? it : nullptr;
    }

public:
    int styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override
    {
        if (hint == SH_Menu_Scrollable)
            if (auto* v = dynamic_cast<const MenuView*>(w))
                return v->scrolling();
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                           const QWidget* w) const override
    {
        if (const Item* it = type == CT_MenuItem ? ownerDrawn(opt, w) : nullptr) {
            const quint64 showing = menuOf(static_cast<const MenuView*>(w)->handle())->showings;
            if (showing != 0 && it->measuredIn == showing)
                return it->measured;
            MEASUREITEMSTRUCT mis;
            mis.itemID = it->id;
            mis.itemData = it->data;
            MenuMessageEvent ev(MenuMessageEvent::WM_MEASUREITEM, 0, reinterpret_cast<qintptr>(&mis));
            // As a menu does, room for a check mark is added to the
            // width the owner asks for.
            if (sendToOwner(ev)) {
                it->measured = QSize(int(mis.itemWidth) + kOwnerDrawCheckRoom, int(mis.itemHeight));
                it->measuredIn = showing;
                return it->measured;
            }
        }
        return QProxyStyle::sizeFromContents(type, opt, size, w);
    }

    void drawControl(ControlElement el, const QStyleOption* opt, QPainter* p,
                     const QWidget* w) const override
    {
        if (const Item* it = el == CE_MenuItem ? ownerDrawn(opt, w) : nullptr) {
            DRAWITEMSTRUCT dis;
            dis.itemID = it->id;
            dis.itemData = it->data;
            dis.hwndItem = static_cast<const MenuView*>(w)->handle();
            dis.rcItem = opt->rect;
            dis.widget = w;
            if (opt->state & State_Selected)
                dis.itemState |= ODS_SELECTED;
            if (it->state & MFS_GRAYED)
                dis.itemState |= ODS_GRAYED | ODS_DISABLED;
            if (it->state & MFS_CHECKED)
                dis.itemState |= ODS_CHECKED;
            if (it->state & MFS_DEFAULT)
                dis.itemState |= ODS_DEFAULT;
            p->save();
            dis.hDC = p;
            MenuMessageEvent ev(MenuMessageEvent::WM_DRAWITEM, 0, reinterpret_cast<qintptr>(&dis));
            bool done = sendToOwner(ev);
            p->restore();
            if (done) {
                if (menuOf(it->sub))
                    drawSubmenuArrow(opt, p);
                return;
            }
        }
        QProxyStyle::drawControl(el, opt, p, w);
    }
};

MenuStyle* menuStyle()
{
    static QPointer<MenuStyle> style;
    if (!style) {
        style = new MenuStyle;
        style->setParent(qApp);
    }
    return style;
}

void ensureView(Menu& m)
{
    if (m.view)
        return;
    m.view = new MenuView(m.handle);
    m.view->setStyle(menuStyle());
    m.cacheDirty = true;
    m.windowed = wantsWindow(m);
    if (m.windowed) {
        m.top = 0;
        fillWindow(m, std::min(m.items.size(), m.windowRows));
        return;
    }
    for (size_t i = 0; i < m.items.size(); ++i) {
        Item& it = m.items[i];
        it.action = new QAction(m.view);
        m.view->addAction(it.action);
        applyItem(m, i);
    }
}

// Makes the action show the item.
void setUpAction(Menu& m, QAction* a, const Item& it)
{
    a->setSeparator(it.type & MFT_SEPARATOR);
    QString text = it.text;
    if (it.type & MFT_OWNERDRAW) {
        // The owner paints the shortcut text itself; the action keeps only
        // the caption so that its mnemonic still works.
        int tab = text.indexOf(QLatin1Char('\t'));
        if (tab >= 0)
            text.truncate(tab);
    }
    a->setText(text);
    a->setEnabled(!(it.state & MFS_GRAYED));
    QMenu* subView = nullptr;
    if (Menu* sub = menuOf(it.sub)) {
        ensureView(*sub);
        subView = sub->view;
    }
    if (a->menu() != subView)
        a->setMenu(subView);
    if (it.state & MFS_DEFAULT)
        m.view->setDefaultAction(a);
    else if (m.view->defaultAction() == a)
        m.view->setDefaultAction(nullptr);
}

// Gives a windowed menu's view `rows` actions showing the items from its
// top on (the top moved back where the items end before the window).
void fillWindow(Menu& m, size_t rows)
{
    rows = std::min(rows, m.items.size());
    m.top = std::min(m.top, m.items.size() - rows);
    const MenuView::RowBatch batch(m.view);
    while (m.window.size() > rows) {
        QAction* a = m.window.back();
        m.window.pop_back();
        if (a) {
            m.view->removeAction(a);
            delete a;
        }
    }
    for (size_t r = 0; r < m.window.size(); ++r)
        setUpAction(m, m.window[r], m.items[m.top + r]);
    while (m.window.size() < rows) {
        auto* a = new QAction(m.view);
        setUpAction(m, a, m.items[m.top + m.window.size()]);
        m.view->addAction(a);
        m.window.push_back(a);
    }
    m.cacheDirty = true;
}

// A menu that has come to hold so many items that it shows a window of
// them, or so few again that it shows each, changes its view's actions.
void syncWindowing(Menu& m)
{
    const bool windowed = wantsWindow(m);
    if (!m.view || m.windowed == windowed)
        return;
    QMenu* view = m.view;
    for (QPointer<QAction>& a : m.window)
        if (a) {
            view->removeAction(a);
            delete a.data();
        }
    m.window.clear();
    for (Item& it : m.items)
        if (it.action) {
            view->removeAction(it.action);
            delete it.action.data();
            it.action = nullptr;
        }
    m.windowed = windowed;
    m.top = 0;
    m.cacheDirty = true;
    if (windowed) {
        fillWindow(m, m.windowRows);
        return;
    }
    for (size_t i = 0; i < m.items.size(); ++i)
        applyItem(m, i);
}

// Brings the shown action of one item in line with the item.
void applyItem(Menu& m, size_t pos)
{
    m.cacheDirty = true;
    m.items[pos].measuredIn = 0;
    if (!m.view)
        return;
    if (m.windowed) {
        if (QAction* a = actionOf(m, pos))
            setUpAction(m, a, m.items[pos]);
        m.view->update();
        return;
    }
    Item& it = m.items[pos];
    // A new action is set up before it joins the menu, so that the menu
    // hears of it once, not once more for each of its properties.
    const bool added = !it.action;
    if (added)
        it.action = new QAction(m.view);
    QAction* a = it.action;
    setUpAction(m, a, it);
    if (added) {
        QAction* before = nullptr;
        for (size_t j = pos + 1; j < m.items.size() && !before; ++j)
            before = m.items[j].action;
        m.view->insertAction(before, a);
    }
    m.view->update();
}

void applyAll(Menu& m)
{
    for (size_t i = 0; i < m.items.size(); ++i)
        applyItem(m, i);
}

void dropAction(Item& it)
{
    if (it.action && QCoreApplication::instance()) {
        if (QWidget* w = qobject_cast<QWidget*>(it.action->parent()))
            w->removeAction(it.action);
        it.action->deleteLater();
        it.action = nullptr;
    }
}

Item makeItem(UINT flags, quintptr idNewItem, const QString& text)
{
    Item it;
    it.serial = reg().nextSerial++;
    // MF_USECHECKBITMAPS has the value of MFT_RADIOCHECK and gives the radio look.
    it.type = flags & (MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW | MFT_SEPARATOR |
                       MFT_RIGHTJUSTIFY | MFT_BITMAP | MFT_RADIOCHECK);
    it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (flags & MF_POPUP) {
        it.sub = HMENU(idNewItem);
        it.id = UINT(idNewItem);
    } else {
        it.id = UINT(idNewItem);
    }
    if (!(flags & MF_SEPARATOR))
        it.text = text;
    return it;
}

bool insertAt(Menu& m, size_t pos, UINT flags, quintptr idNewItem, const QString& text)
{
    if ((flags & MF_POPUP) && !menuOf(HMENU(idNewItem)))
        return false;
    Item it = makeItem(flags, idNewItem, text);
    if (it.sub)
        menuOf(it.sub)->parent = m.handle;
    reg().serialMenu[it.serial] = m.handle;
    pos = std::min(pos, m.items.size());
    m.items.insert(m.items.begin() + long(pos), it);
    if (it.state & MFS_DEFAULT)
        for (size_t j = 0; j < m.items.size(); ++j)
            if (j != pos)
                m.items[j].state &= ~MFS_DEFAULT;
    // The rows from pos on show the next item now; a window not full yet
    // (its menu filled while shown) takes the new item.
    if (m.view && m.windowed
        && (pos < m.top + m.window.size() || m.window.size() < std::min(m.windowRows, m.items.size())))
        fillWindow(m, std::min(m.windowRows, m.items.size()));
    else
        applyItem(m, pos);
    syncWindowing(m);
    return true;
}

void destroyTree(HMENU h, int depth)
{
    auto& menus = reg().menus;
    auto found = menus.find(h);
    if (found == menus.end() || depth > 32)
        return;
    std::unique_ptr<Menu> m = std::move(found->second);
    menus.erase(found);
    ++reg().destroyedMenus;
    // The items' actions are children of the view and go with it (below):
    // taking them out one by one first would search its list for each.
    for (Item& it : m->items) {
        reg().serialMenu.erase(it.serial);
        if (it.sub)
            destroyTree(it.sub, depth + 1);
    }
    // Items elsewhere that still open this menu lose their submenu.
    for (auto& [other, om] : menus)
        for (size_t i = 0; i < om->items.size(); ++i)
            if (QAction* a = om->items[i].sub == h ? actionOf(*om, i) : nullptr; a && QCoreApplication::instance())
                a->setMenu(static_cast<QMenu*>(nullptr));
    if (m->view && QCoreApplication::instance()) {
        m->view->hide();
        m->view->deleteLater();
    }
}

HMENU newMenu(bool popup)
{
    auto m = std::make_unique<Menu>();
    m->handle = reg().nextHandle;
    reg().nextHandle += 4;
    m->popup = popup;
    HMENU h = m->handle;
    reg().menus.emplace(h, std::move(m));
    return h;
}

bool removeItem(HMENU menu, UINT item, UINT flags, bool destroySub)
{
    Found f = findItemF(menu, item, flags);
    if (!f)
        return false;
    Item it = f.item();
    Menu* m = f.menu;
    m->items.erase(m->items.begin() + f.pos);
    m->expected = 0;
    ++m->removals;
    m->cacheDirty = true;
    reg().serialMenu.erase(it.serial);
    dropAction(it);
    if (m->view && m->windowed && size_t(f.pos) < m->top + m->window.size())
        fillWindow(*m, m->window.size());
    syncWindowing(*m);
    if (it.sub) {
        if (destroySub)
            destroyTree(it.sub, 0);
        else if (Menu* sub = menuOf(it.sub); sub && sub->parent == m->handle)
            sub->parent = 0;
    }
    return true;
}

} // namespace

QEvent::Type MenuMessageEvent::eventType()
{
    static const QEvent::Type t = QEvent::Type(QEvent::registerEventType());
    return t;
}

MenuMessageEvent::MenuMessageEvent(UINT message_, quintptr wParam_, qintptr lParam_, HMENU menu_)
    : QEvent(eventType()), message(message_), wParam(wParam_), lParam(lParam_), menu(menu_)
{
}

bool ExpectMenuItems(HMENU menu, int count)
{
    Menu* m = menuOf(menu);
    if (!m || count < 0)
        return false;
    m->expected = size_t(count);
    // Room for the items to come, taken now: growing a list of 100,000
    // items (and the table of every live item) as they come would move
    // the whole of it in one step, holding up the slice that adds the item.
    if (m->expected > m->items.size()) {
        const size_t more = m->expected - m->items.size();
        m->items.reserve(m->expected);
        reg().serialMenu.reserve(reg().serialMenu.size() + more);
    }
    syncWindowing(*m);
    return true;
}

HMENU CreateMenu() { return newMenu(false); }
HMENU CreatePopupMenu() { return newMenu(true); }

bool DestroyMenu(HMENU menu)
{
    if (!menuOf(menu))
        return false;
    destroyTree(menu, 0);
    return true;
}

bool IsMenu(HMENU menu) { return menuOf(menu) != nullptr; }

bool AppendMenuW(HMENU menu, UINT flags, quintptr idNewItem, const QString& text)
{
    Menu* m = menuOf(menu);
    return m && insertAt(*m, m->items.size(), flags, idNewItem, text);
}

bool InsertMenuW(HMENU menu, UINT item, UINT flags, quintptr idNewItem, const QString& text)
{
    Menu* m = menuOf(menu);
    if (!m)
        return false;
    if (flags & MF_BYPOSITION) {
        // A position beyond the end (such as -1) appends.
        size_t pos = item >= m->items.size() ? m->items.size() : size_t(item);
        return insertAt(*m, pos, flags & ~MF_BYPOSITION, idNewItem, text);
    }
    Found f = findByCommand(m, item);
    if (!f)
        return false;
    return insertAt(*f.menu, size_t(f.pos), flags, idNewItem, text);
}

bool DeleteMenu(HMENU menu, UINT item, UINT flags) { return removeItem(menu, item, flags, true); }
bool RemoveMenu(HMENU menu, UINT item, UINT flags) { return removeItem(menu, item, flags, false); }

int GetMenuItemCount(HMENU menu)
{
    Menu* m = menuOf(menu);
    return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int pos)
{
    Found f = findItem(menu, UINT(pos), true);
    if (!f || pos < 0 || f.item().sub)
        return kNoItem;
    return f.item().id;
}

HMENU GetSubMenu(HMENU menu, int pos)
{
    Found f = findItem(menu, UINT(pos), true);
    if (!f || pos < 0)
        return 0;
    return menuOf(f.item().sub) ? f.item().sub : 0;
}

UINT CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
    Found f = findItemF(menu, item, flags);
    if (!f)
        return kNoItem;
    UINT prev = f.item().state & MFS_CHECKED;
    if (flags & MF_CHECKED)
        f.item().state |= MFS_CHECKED;
    else
        f.item().state &= ~MFS_CHECKED;
    applyItem(*f.menu, size_t(f.pos));
    return prev;
}

bool CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
    Menu* m = menuOf(menu);
    if (!m || first > last)
        return false;
    Menu* target = m;
    size_t from, to, chk;
    if (flags & MF_BYPOSITION) {
        if (last >= m->items.size() || check < first || check > last)
            return false;
        from = first;
        to = last;
        chk = check;
    } else {
        Found a = findByCommand(m, first), b = findByCommand(m, last), c = findByCommand(m, check);
        if (!a || !b || !c || a.menu != b.menu || c.menu != a.menu || a.pos > b.pos || c.pos < a.pos ||
            c.pos > b.pos)
            return false;
        target = a.menu;
        from = size_t(a.pos);
        to = size_t(b.pos);
        chk = size_t(c.pos);
    }
    for (size_t i = from; i <= to; ++i) {
        Item& it = target->items[i];
        if (it.type & MFT_SEPARATOR)
            continue;
        if (i == chk) {
            it.type |= MFT_RADIOCHECK;
            it.state |= MFS_CHECKED;
        } else {
            it.state &= ~MFS_CHECKED;
        }
        applyItem(*target, i);
    }
    return true;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    Found f = findItemF(menu, item, flags);
    if (!f)
        return kNoItem;
    UINT prev = f.item().state & (MF_GRAYED | MF_DISABLED);
    f.item().state = (f.item().state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    applyItem(*f.menu, size_t(f.pos));
    return prev;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    Found f = findItemF(menu, item, flags);
    if (!f)
        return kNoItem;
    const Item& it = f.item();
    UINT v = it.state | (it.type & (MF_MENUBARBREAK | MF_MENUBREAK | MF_OWNERDRAW | MF_SEPARATOR | MF_BITMAP |
                                    MFT_RADIOCHECK));
    if (Menu* sub = menuOf(it.sub))
        return (UINT(sub->items.size()) << 8) | (v & 0xFF) | MF_POPUP;
    return v;
}

bool SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition)
{
    Menu* m = menuOf(menu);
    if (!m)
        return false;
    int pos = -1;
    if (item != kNoItem) {
        if (byPosition) {
            if (item >= m->items.size())
                return false;
            pos = int(item);
        } else {
            for (size_t i = 0; i < m->items.size() && pos < 0; ++i)
                if (m->items[i].id == item)
                    pos = int(i);
            if (pos < 0)
                return false;
        }
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        if (int(i) == pos)
            m->items[i].state |= MFS_DEFAULT;
        else
            m->items[i].state &= ~MFS_DEFAULT;
    }
    applyAll(*m);
    return true;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT)
{
    Menu* m = menuOf(menu);
    if (!m)
        return kNoItem;
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].state & MFS_DEFAULT)
            return byPosition ? UINT(i) : m->items[i].id;
    return kNoItem;
}

bool GetMenuItemInfoW(HMENU menu, UINT item, bool byPosition, MENUITEMINFO* info)
{
    Found f = findItem(menu, item, byPosition);
    if (!f || !info)
        return false;
    const Item& it = f.item();
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
        info->fType = it.type;
    if (info->fMask & MIIM_STATE)
        info->fState = it.state;
    if (info->fMask & MIIM_ID)
        info->wID = it.id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = menuOf(it.sub) ? it.sub : 0;
    if (info->fMask & MIIM_DATA)
        info->dwItemData = it.data;
    if (info->fMask & (MIIM_STRING | MIIM_TYPE))
        info->dwTypeData = it.text;
    return true;
}

bool SetMenuItemInfoW(HMENU menu, UINT item, bool byPosition, const MENUITEMINFO& info)
{
    Found f = findItem(menu, item, byPosition);
    if (!f)
        return false;
    Item& it = f.item();
    if (info.fMask & MIIM_SUBMENU) {
        if (info.hSubMenu && !menuOf(info.hSubMenu))
            return false;
        it.sub = info.hSubMenu;
        if (Menu* sub = menuOf(it.sub))
            sub->parent = f.menu->handle;
    }
    if (info.fMask & (MIIM_FTYPE | MIIM_TYPE))
        it.type = info.fType;
    if (info.fMask & (MIIM_STRING | MIIM_TYPE))
        if (!(it.type & MFT_SEPARATOR))
            it.text = info.dwTypeData;
    if (info.fMask & MIIM_STATE) {
        it.state = info.fState;
        if (it.state & MFS_DEFAULT)
            for (size_t j = 0; j < f.menu->items.size(); ++j)
                if (int(j) != f.pos)
                    f.menu->items[j].state &= ~MFS_DEFAULT;
    }
    if (info.fMask & MIIM_ID)
        it.id = info.wID;
    if (info.fMask & MIIM_DATA)
        it.data = info.dwItemData;
    // Only this item's action shows a change: another item losing the
    // default mark loses nothing its action shows, since the view keeps
    // one default action and this item takes or drops it here.
    applyItem(*f.menu, size_t(f.pos));
    return true;
}

int GetMenuStringW(HMENU menu, UINT item, QString* buffer, int maxCount, UINT flags)
{
    Found f = findItemF(menu, item, flags);
    if (!f)
        return 0;
    const QString& text = f.item().text;
    if (!buffer)
        return int(text.size());
    if (maxCount <= 0)
        return 0;
    *buffer = text.left(maxCount - 1);
    return int(buffer->size());
}

bool GetMenuInfo(HMENU menu, MENUINFO* info)
{
    Menu* m = menuOf(menu);
    if (!m || !info)
        return false;
    if (info->fMask & MIM_MENUDATA)
        info->dwMenuData = m->menuData;
    return true;
}

bool SetMenuInfo(HMENU menu, const MENUINFO& info)
{
    Menu* m = menuOf(menu);
    if (!m)
        return false;
    if (info.fMask & MIM_MENUDATA)
        m->menuData = info.dwMenuData;
    return true;
}

quint64 GetMenuItemSerial(HMENU menu, UINT item, bool byPosition)
{
    Found f = findItem(menu, item, byPosition);
    return f ? f.item().serial : 0;
}

bool MenuHoldsItemSerial(HMENU menu, quint64 serial)
{
    if (menu == 0 || serial == 0)
        return false;
    const auto found = reg().serialMenu.find(serial);
    return found != reg().serialMenu.end() && found->second == menu;
}

quint64 MenuRemovalCount(HMENU menu)
{
    const Menu* m = menuOf(menu);
    return m ? m->removals : 0;
}

quint64 DestroyedMenuCount() { return reg().destroyedMenus; }

// ---- templates ----------------------------------------------------------------

namespace {

[[noreturn]] void templateError(int line, const QString& what)
{
    throw AppError(AppError::InvalidProcedureCall,
                   QStringLiteral("菜单模板第 %1 行: %2").arg(line).arg(what));
}

// Splits one line into words; a quoted word keeps its blanks and knows the
// escapes \t, \", \\.
QStringList tokenize(const QString& line, int lineNo)
{
    QStringList out;
    int i = 0;
    const int n = int(line.size());
    while (i < n) {
        QChar c = line[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('#'))
            break;
        if (c == QLatin1Char('"')) {
            QString word = QStringLiteral("\"");
            ++i;
            bool closed = false;
            while (i < n) {
                QChar d = line[i++];
                if (d == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                if (d == QLatin1Char('\\')) {
                    if (i >= n)
                        templateError(lineNo, QStringLiteral("引号内的转义不完整"));
                    QChar e = line[i++];
                    if (e == QLatin1Char('t'))
                        word += QLatin1Char('\t');
                    else if (e == QLatin1Char('"') || e == QLatin1Char('\\'))
                        word += e;
                    else
                        templateError(lineNo, QStringLiteral("未知的转义 \\%1").arg(e));
                } else {
                    word += d;
                }
            }
            if (!closed)
                templateError(lineNo, QStringLiteral("缺少结束引号"));
            out << word;
            continue;
        }
        int start = i;
        while (i < n && !line[i].isSpace())
            ++i;
        out << line.mid(start, i - start);
    }
    return out;
}

UINT flagWord(const QString& w, int lineNo)
{
    static const QHash<QString, UINT> words{
        {QStringLiteral("grayed"), MF_GRAYED},       {QStringLiteral("disabled"), MF_DISABLED},
        {QStringLiteral("checked"), MF_CHECKED},     {QStringLiteral("menubarbreak"), MF_MENUBARBREAK},
        {QStringLiteral("menubreak"), MF_MENUBREAK},
    };
    auto it = words.find(w);
    if (it == words.end())
        templateError(lineNo, QStringLiteral("未知的标志 %1").arg(w));
    return it.value();
}

QString captionOf(const QStringList& t, int idx, int lineNo)
{
    if (idx >= t.size() || !t[idx].startsWith(QLatin1Char('"')))
        templateError(lineNo, QStringLiteral("缺少带引号的标题"));
    return t[idx].mid(1);
}

} // namespace

MenuTemplate ParseMenuTemplate(const QString& text)
{
    MenuTemplate root;
    std::vector<MenuTemplate*> stack{&root};
    std::vector<int> openedAt;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int ln = 0; ln < lines.size(); ++ln) {
        const int lineNo = ln + 1;
        QString line = lines[ln];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringList t = tokenize(line, lineNo);
        if (t.isEmpty())
            continue;
        const QString& kw = t[0];
        MenuTemplateItem item;
        int next = 1;
        if (kw == QLatin1String("item")) {
            bool ok = false;
            uint id = t.size() > 1 ? t[1].toUInt(&ok) : 0;
            if (!ok || id > 0xFFFF)
                templateError(lineNo, QStringLiteral("命令号须为 0 到 65535 的数"));
            item.id = id;
            item.caption = captionOf(t, 2, lineNo);
            next = 3;
        } else if (kw == QLatin1String("separator")) {
            item.flags = MF_SEPARATOR;
        } else if (kw == QLatin1String("popup")) {
            item.flags = MF_POPUP;
            item.caption = captionOf(t, 1, lineNo);
            next = 2;
        } else if (kw == QLatin1String("end")) {
            if (stack.size() < 2)
                templateError(lineNo, QStringLiteral("多余的 end"));
            if (t.size() > 1)
                templateError(lineNo, QStringLiteral("end 后不应有内容"));
            stack.pop_back();
            openedAt.pop_back();
            continue;
        } else {
            templateError(lineNo, QStringLiteral("未知的关键字 %1").arg(kw));
        }
        for (int k = next; k < t.size(); ++k) {
            if (item.flags & MF_SEPARATOR)
                templateError(lineNo, QStringLiteral("分隔线没有其他内容"));
            item.flags |= flagWord(t[k], lineNo);
        }
        stack.back()->append(item);
        if (item.flags & MF_POPUP) {
            stack.push_back(&stack.back()->last().children);
            openedAt.push_back(lineNo);
        }
    }
    if (stack.size() > 1)
        templateError(openedAt.back(), QStringLiteral("popup 缺少对应的 end"));
    return root;
}

namespace {
void fillFromTemplate(HMENU menu, const MenuTemplate& items)
{
    for (const MenuTemplateItem& it : items) {
        if (it.flags & MF_POPUP) {
            HMENU sub = CreatePopupMenu();
            fillFromTemplate(sub, it.children);
            AppendMenuW(menu, it.flags, sub, it.caption);
        } else {
            AppendMenuW(menu, it.flags, it.id, it.caption);
        }
    }
}
} // namespace

HMENU LoadMenuIndirect(const MenuTemplate& tmpl)
{
    HMENU bar = CreateMenu();
    fillFromTemplate(bar, tmpl);
    return bar;
}

// ---- showing ------------------------------------------------------------------

int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, QWidget* owner)
{
    Menu* m = menuOf(menu);
    if (!m)
        return 0;
    if (!reg().owners.empty() && !(flags & TPM_RECURSE))
        return 0;
    ensureView(*m);
    QPointer<MenuView> view = m->view;
    if (view->isVisible())
        return 0;
    const bool notify = !(flags & TPM_NONOTIFY);
    reg().owners.push_back(notify ? QPointer<QWidget>(owner) : QPointer<QWidget>());
    struct PopOwner {
        ~PopOwner() { reg().owners.pop_back(); }
    } popOwner;

    // The owner prepares the menu before its size is known, so that the
    // alignment flags can use the real size.
    if (notify) {
        MenuMessageEvent init(MenuMessageEvent::WM_INITMENUPOPUP, menu, 0);
        sendToOwner(init);
        if (!view || !IsMenu(menu))
            return 0;
        reg().suppressInitFor = menu;
    }
    // Only an aligned menu needs its size before it shows: laying out a
    // large menu costs a measure of every item, and showing it lays it out
    // again anyway.
    QPoint pos(x, y);
    QSize size;
    if (flags & (TPM_RIGHTALIGN | TPM_CENTERALIGN | TPM_BOTTOMALIGN | TPM_VCENTERALIGN)) {
        view->adjustSize();
        size = view->sizeHint();
    }
    if (flags & TPM_RIGHTALIGN)
        pos.rx() -= size.width();
    else if (flags & TPM_CENTERALIGN)
        pos.rx() -= size.width() / 2;
    if (flags & TPM_BOTTOMALIGN)
        pos.ry() -= size.height();
    else if (flags & TPM_VCENTERALIGN)
        pos.ry() -= size.height() / 2;

    QPointer<QAction> chosen = view->exec(pos);
    if (reg().suppressInitFor == menu)
        reg().suppressInitFor = 0;

    UINT id = 0;
    HMENU source = 0;
    if (chosen) {
        if (auto* holder = dynamic_cast<MenuView*>(chosen->parent())) {
            if (const Item* it = holder->itemForAction(chosen)) {
                id = it->id;
                source = holder->handle();
            }
        }
    }
    if (notify) {
        MenuMessageEvent closed(MenuMessageEvent::WM_MENUSELECT, MAKELONG(0, 0xFFFF), 0);
        sendToOwner(closed);
    }
    if (flags & TPM_RETURNCMD)
        return int(id);
    if (id != 0 && notify && owner)
        QCoreApplication::postEvent(owner, new MenuMessageEvent(MenuMessageEvent::WM_COMMAND, id, 0, source));
    return 1;
}

int MenuItemFromPoint(QWidget*, HMENU menu, QPoint screenPoint)
{
    Menu* m = menuOf(menu);
    if (!m || !m->view || !m->view->isVisible())
        return -1;
    QAction* a = m->view->actionAt(m->view->mapFromGlobal(screenPoint));
    return a ? m->view->positionOf(a) : -1;
}

bool EndMenu()
{
    bool any = false;
    for (auto& [h, m] : reg().menus)
        if (m->view && m->view->isVisible()) {
            m->view->close();
            any = true;
        }
    return any;
}

void PostCancelMode(QWidget* owner)
{
    if (!owner)
        return;
    QMetaObject::invokeMethod(owner, [] { EndMenu(); }, Qt::QueuedConnection);
}

QMenu* MenuWidget(HMENU menu)
{
    Menu* m = menuOf(menu);
    if (!m)
        return nullptr;
    ensureView(*m);
    return m->view;
}

QWidget* CurrentMenuOwner() { return ownerNow(); }

QFont MenuFont() { return QApplication::font("QMenu"); }

int MenuLineHeight()
{
    QFontMetrics fm(MenuFont());
    return qMax(19, fm.height() + 5);
}
