// The main window's bars as data: the buttons of every toolbar (in the
// order they are created, which is also their default display order), the
// bands of the main rebar, and the plain rules the bars are laid out by, so
// that a table of cases can check them without a window.
#pragma once
#include "uikit/cButtonPosInfo.h"

#include <QList>
#include <QString>
#include <QVector>
#include <array>

class CmnToolbar;

// One toolbar button: command id, caption, image cell (a separator's width),
// button style, and the name the customising dialog lists it under.
struct BarButton {
    int id;
    const char16_t* text;
    int image;
    int style;
    const char16_t* description = nullptr; // null: the caption
    QString Text() const { return QString::fromUtf16(text); }
    QString Description() const { return description ? QString::fromUtf16(description) : Text(); }
};

// Button styles of the bars (the Windows toolbar values).
namespace BarStyle {
inline constexpr int Separator = 1;
inline constexpr int DropDown = 8;
inline constexpr int AutoSize = 16;
inline constexpr int Toggle = 18;         // check + auto-size
inline constexpr int Split = 24;          // drop-down + auto-size
inline constexpr int TextAutoSize = 80;   // show text + auto-size
inline constexpr int TextSplit = 88;      // show text + auto-size + drop-down
inline constexpr int WholeDropDown = 144; // whole drop-down + auto-size
// Toolbar styles: tooltips, flat, list, transparent; the menu bar has no
// tooltips. Extended: drop-down arrows drawn, text only where asked for.
inline constexpr int Toolbar = 0x9900;
inline constexpr int MenuBar = 0x9800;
inline constexpr int ToolbarEx = 9;
}  // namespace BarStyle

// The main toolbar's ten buttons.
inline constexpr std::array<BarButton, 10> kMainToolbarButtons{{
    {102, u"后退", 1, BarStyle::Split},
    {103, u"前进", 2, BarStyle::Split},
    {104, u"停止", 3, BarStyle::AutoSize},
    {119, u"主页", 16, BarStyle::AutoSize},
    {105, u"刷新", 4, BarStyle::AutoSize},
    {110, u"最近关闭的页面", 9, BarStyle::Split},
    {121, u"工具", 18, BarStyle::WholeDropDown},
    {122, u"邮件", 19, BarStyle::WholeDropDown},
    {123, u"购物", 20, BarStyle::WholeDropDown},
    {124, u"酷站", 21, BarStyle::WholeDropDown},
}};

// The small toolbar's eight buttons (page window commands).
inline constexpr std::array<BarButton, 8> kSmallToolbarButtons{{
    {101, u"上一窗口", 0, BarStyle::AutoSize},
    {102, u"下一窗口", 1, BarStyle::AutoSize},
    {103, u"最小化|还原", 2, BarStyle::AutoSize},
    {104, u"最大化|还原", 3, BarStyle::Split},
    {105, u"关闭当前页", 4, BarStyle::Split},
    {106, u"", 0, BarStyle::Separator, u"----"},
    {107, u"强制不激活新标签", 5, BarStyle::Toggle, u"不激活新窗口"},
    {108, u"强制在新标签中打开链接", 6, BarStyle::Toggle, u"总在新窗口打开"},
}};

// The side-panel toolbar's five buttons.
inline constexpr std::array<BarButton, 5> kSidebarToolbarButtons{{
    {101, u"添加", 1, BarStyle::TextAutoSize},
    {102, u"整理收藏", 0, BarStyle::TextAutoSize},
    {103, u"", 10, BarStyle::Separator},
    {104, u"float", 3, BarStyle::Toggle},
    {105, u"关闭", 2, BarStyle::AutoSize},
}};

// The address toolbar: the placeholder under the address box and "go".
inline constexpr std::array<BarButton, 2> kAddressToolbarButtons{{
    {101, u"", 100, BarStyle::Separator},
    {102, u"转到", 0, BarStyle::DropDown},
}};

// The search toolbar's buttons: the placeholder under the search box, the
// search button, and the three that [Visual] IsMulSeaVi, IsLightVi and
// IsFindVi switch (1 = present).
QVector<BarButton> SearchToolbarButtons(int isMulSeaVi, int isLightVi, int isFindVi);

// Image resources of the bars ("gif" and "CUSTOM" pictures, magenta masked).
namespace BarImages {
inline constexpr int Search = 101;       // 4 of 16 x 16
inline constexpr int Small = 102;        // 7 of 13 x 13
inline constexpr int Address = 107;      // 2 of 16 x 16
inline constexpr int MenuDef = 108;      // 7 of 16 x 16: favourites tree, menu list "def"
inline constexpr int MenuPlugin = 109;   // 1 of 16 x 16: menu list "plugin"
inline constexpr int Sidebar = 110;      // 4 of 20 x 20
inline constexpr int Main = 510;         // 22 of 24 x 24
inline constexpr int MainDisabled = 511; // 18 of 24 x 24
inline constexpr unsigned Mask = 0xFF00FF;
}  // namespace BarImages

// Bands of the main rebar.
namespace BandId {
inline constexpr int MenuBar = 200;
inline constexpr int Small = 104;
inline constexpr int Main = 101;
inline constexpr int Address = 102;
inline constexpr int Search = 105;
inline constexpr int Tabs = 103;
// The only band of the bottom rebar.
inline constexpr int BottomTabs = 101;
}  // namespace BandId

// Rebar and band styles.
namespace RebarStyle {
// Variable height, band borders, vertical gripper, double-click toggles.
inline constexpr int Rebar = 0xC600;
inline constexpr int Break = 0x1;
inline constexpr int Gripper = 0x80;
inline constexpr int Chevron = 0x200;
}  // namespace RebarStyle

// Widths of the bands whose default width depends on the screen.
struct BandWidths {
    int menuBar;
    int small;
    int address;
    int search;
};
// screenWidth: the primary screen's width; smallRight: the right edge of
// the small toolbar's last button. The fifths are rounded to the nearest
// pixel, halves to even.
BandWidths DefaultBandWidths(int screenWidth, int smallRight);

// The width the placeholder under a box takes so that the box fills its
// band: cx - idealWidth + (placeholder's current width), at least `least`.
int PlaceholderWidth(int cx, int idealWidth, int placeholderWidth, int least = 30);

// The least width of the search box's placeholder: the box (6 pixels
// narrower) keeps room for a few typed words; in a narrow band the buttons
// after it go behind the band's chevron instead.
inline constexpr int kSearchPlaceholderLeast = 146;

// The first menu-bar button the band hides: going from the last button to
// the first, the button after the first one whose right edge is not beyond
// bandWidth; 0 when none fits. rightEdges[i] is button i's right edge.
int FirstHiddenButton(const QVector<int>& rightEdges, int bandWidth);

// The position list of a toolbar: one record per button (o_Pos = its index
// in the table), initialised from the saved values (one per button: a place
// for a shown button, -(place + 1) for a hidden one), sorted by place.
cButtonPosList MakeButtonPositions(const QList<BarButton>& buttons, const QList<int32_t>& saved);
// Moves and shows or hides the toolbar's buttons as the sorted list says:
// the record at index p gives the button shown (or hidden) at position p.
void ArrangeButtons(CmnToolbar& toolbar, const cButtonPosList& sorted);
// The saved form of a list, one value per button in creation order.
QStringList ButtonSaveForms(const cButtonPosList& list);
