// One owner-drawn menu item: takes over an item of a menu (by position or
// by command id), then measures and paints it with an icon from an image
// list or the site icon of the web site it stands for.
#pragma once
#include "platform/menu.h"
#include <QColor>
#include <QString>
#include <memory>

class cImageList;
class QPainter;

class ClsSMenu {
public:
    HMENU m_hMenu = 0;
    UINT m_MenuItemID = 0;
    std::shared_ptr<cImageList> IconList;
    int m_IcoIndex = 0;
    int m_IcoSelIndex = 0;
    int m_IcoDisableIndex = 0;

    // Takes the item over; false (nothing changed) when it cannot be read.
    bool IniMe(HMENU hMenu, int MenuID, int IcoIndex, int IcoSelIndex, int IcoDisIndex, int ByPosition,
               const QString& menuUrl);
    // Turns the item back into a plain text item with caption Text.
    void restore();

    QString Tag() const { return m_Tag; }
    void setTag(const QString& v) { m_Tag = v; }
    QString Key() const { return m_Key; }
    void setKey(const QString& v) { m_Key = v; }
    QString Text() const { return m_Text; }
    void setText(const QString& v) { m_Text = v; }
    bool Check() const { return m_Check; }
    void setCheck(bool v);
    bool Radio() const { return m_Radio; }
    void setRadio(bool v);
    bool Enabled() const { return m_Enabled; }
    void setEnabled(bool v);
    bool Visible() const { return m_Visible; }
    void setVisible(bool v) { m_Visible = v; }
    bool MenuSelect() const { return m_MenuSelect; }
    bool IsSeparator() const { return m_IsSeparator; }
    bool HasSubMenu() const { return m_HasSubMenu; }
    QString menuUrl() const { return m_menuUrl; }

    void SetSize(MEASUREITEMSTRUCT* lParam);
    void MeDraw(DRAWITEMSTRUCT* lParam);
    // Sets a regular pattern of pixels in the rectangle (inclusive bounds):
    // Mode 0 a checkerboard, negative a sparse and positive a dense pattern.
    static void FillWG(QPainter* hdc, int X1, int y1, int x2, int y2, int Mode, const QColor& c);

    // Whether the menu item this object took over still exists.
    bool stillInMenu() const;
    // The icon index the item draws in the given state.
    int iconIndexFor(bool enabled, bool selected) const;

private:
    void drawIcon(QPainter* p, const QRect& box, int index) const;
    bool changeItem(UINT clearState, UINT setState, UINT clearType, UINT setType);

    QString m_Key;
    QString m_Text;
    bool m_Check = false;
    bool m_Radio = false;
    bool m_Enabled = true;
    bool m_Visible = true;
    bool m_MenuSelect = false;
    bool m_IsSeparator = false;
    bool m_HasSubMenu = false;
    QString m_menuUrl;
    QString m_Tag;
    quint64 m_serial = 0;
};
