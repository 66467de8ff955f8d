// Where a command goes: by the menu it came from (its mark, then the
// program-wide pop-ups), else by id to the main-menu table; and what the
// table does with an id.
#include "mainwindow/mCommandRouting.h"

#include <gtest/gtest.h>

namespace {

// Distinct handles for the program-wide pop-ups, and a few other menus.
PopupMenuHandles handles()
{
    PopupMenuHandles h;
    h.dlctl = 11;
    h.toolbars = 12;
    h.sidebar = 13;
    h.textSize = 14;
    h.recentVisit = 15;
    h.recentClosed = 16;
    h.proxy = 17;
    h.window = 18;
    h.siteTools = 19;
    h.siteMails = 20;
    h.siteShops = 21;
    h.siteCools = 22;
    return h;
}
constexpr HMENU kFileMenu = 30;     // a top-level pop-up (mark 1)
constexpr HMENU kFavMenu = 31;      // the Favourites pop-up (mark 3)
constexpr HMENU kFavFolder = 32;    // a favourites folder (mark 2)
constexpr HMENU kEncoding = 33;     // the encoding menu (mark 101)
constexpr quintptr kAccel = 0x10000; // high word 1: an accelerator key

struct RouteCase {
    const char* what;
    quintptr wParam;
    HMENU last;
    quintptr mark;
    int pages;
    CommandTarget target;
    HMENU menu;
};

class Routing : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routing, GoesToItsHandler)
{
    const RouteCase& c = GetParam();
    const CommandRoute r = RouteCommand(c.wParam, c.last, c.mark, c.pages, handles());
    EXPECT_EQ(r.target, c.target) << c.what;
    EXPECT_EQ(r.id, int(c.wParam & 0xFFFF)) << c.what;
    EXPECT_EQ(r.menu, c.menu) << c.what;
}

using T = CommandTarget;
INSTANTIATE_TEST_SUITE_P(
    Cases, Routing,
    ::testing::Values(
        // An accelerator never uses the last menu: F4 closes the current
        // page even right after the Window menu was open.
        RouteCase{"F4 after the Window menu", kAccel | 6, 18, 0, 3, T::MainMenu, 0},
        RouteCase{"window menu page item", 201, 18, 0, 3, T::Window, 18},
        RouteCase{"window menu item 6 by menu", 6, 18, 0, 3, T::Window, 18},
        // 211 and 212: entries 11 and 12 of the recently visited menu, or
        // the previous and next tab from F2 and F3.
        RouteCase{"211 from recently visited", 211, 15, 0, 1, T::RecentVisit, 15},
        RouteCase{"212 from recently visited", 212, 15, 0, 1, T::RecentVisit, 15},
        RouteCase{"F2", kAccel | 211, 15, 0, 1, T::MainMenu, 0},
        RouteCase{"F3", kAccel | 212, 15, 0, 1, T::MainMenu, 0},
        // Small ids shared by the site menus and the main menu.
        RouteCase{"tool site 1", 1, 19, 0, 1, T::SiteTools, 19},
        RouteCase{"mail site 1", 1, 20, 0, 1, T::SiteMails, 20},
        RouteCase{"shop site 5", 5, 21, 0, 1, T::SiteShops, 21},
        RouteCase{"cool site 6", 6, 22, 0, 1, T::SiteCools, 22},
        RouteCase{"new blank page from File", 1, kFileMenu, 1, 1, T::MainMenu, kFileMenu},
        RouteCase{"Ctrl+B", kAccel | 1, 0, 0, 1, T::MainMenu, 0},
        // 200 and up: recently visited, recently closed, proxies, pages.
        RouteCase{"recently closed 301", 301, 16, 0, 1, T::RecentClosed, 16},
        RouteCase{"proxy 201", 201, 17, 0, 1, T::Proxy, 17},
        RouteCase{"toolbars 14", 14, 12, 0, 1, T::Toolbars, 12},
        RouteCase{"download control 48", 48, 11, 0, 1, T::DownloadControl, 11},
        RouteCase{"side bar 84", 84, 13, 0, 1, T::Sidebar, 13},
        RouteCase{"text size 22", 22, 14, 0, 1, T::TextSize, 14},
        // Favourites: every id but 34 goes to the favourites handler.
        RouteCase{"favourite link", 10003, kFavFolder, 2, 1, T::Favorites, kFavFolder},
        RouteCase{"organise in Favourites", 43, kFavMenu, 3, 1, T::Favorites, kFavMenu},
        RouteCase{"add to favourites in Favourites", 34, kFavMenu, 3, 1, T::MainMenu, kFavMenu},
        RouteCase{"add to favourites in a folder", 34, kFavFolder, 2, 1, T::MainMenu, kFavFolder},
        // The encoding menu goes to the page, but only while there is one.
        RouteCase{"encoding with a page", 1234, kEncoding, 101, 1, T::Encoding, kEncoding},
        RouteCase{"encoding without a page", 1234, kEncoding, 101, 0, T::MainMenu, kEncoding},
        // A menu that is none of the pop-ups: the table.
        RouteCase{"no menu seen yet", 7, 0, 0, 1, T::MainMenu, 0},
        RouteCase{"unknown menu", 13, 99, 0, 1, T::MainMenu, 99}));

TEST(Routing, MissingPopupsMatchNothing)
{
    // Before the main menu is built every handle is 0: a command that came
    // from no menu (0) must not match them.
    const CommandRoute r = RouteCommand(201, 0, 0, 1, PopupMenuHandles{});
    EXPECT_EQ(r.target, CommandTarget::MainMenu);
}

struct TableCase {
    int id;
    MainCommand command;
    bool needsPage;
};

class MainMenuTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(MainMenuTable, IdRunsItsCommand)
{
    const TableCase& c = GetParam();
    EXPECT_EQ(MainMenuCommandFor(c.id), (MainMenuEntry{c.command, c.needsPage})) << "id " << c.id;
}

using C = MainCommand;
INSTANTIATE_TEST_SUITE_P(
    Cases, MainMenuTable,
    ::testing::Values(TableCase{1, C::NewBlankPage, false}, TableCase{2, C::NewCurrentPage, true},
                      TableCase{5, C::SavePage, true}, TableCase{6, C::ClosePage, true},
                      TableCase{7, C::CloseAllTabs, false}, TableCase{13, C::Exit, false},
                      TableCase{87, C::Print, true}, TableCase{88, C::PrintPreview, true},
                      TableCase{14, C::ToolbarsMenu, false}, TableCase{21, C::ToolbarsMenu, false},
                      TableCase{506, C::ToolbarsMenu, false}, TableCase{22, C::TextSizeMenu, false},
                      TableCase{26, C::TextSizeMenu, false}, TableCase{27, C::None, false},
                      TableCase{34, C::AddToFavorites, false}, TableCase{56, C::NoShowObject, true},
                      TableCase{59, C::AddToUrlFilter, true}, TableCase{60, C::None, false},
                      TableCase{61, C::PageZoom, false}, TableCase{68, C::PageZoom, false},
                      TableCase{69, C::None, false}, TableCase{79, C::About, false},
                      TableCase{80, C::ErrorLog, false}, TableCase{85, C::DownloadControlMenu, false},
                      TableCase{200, C::OpenRecentVisit, false}, TableCase{210, C::OpenRecentVisit, false},
                      TableCase{211, C::PreviousTab, false}, TableCase{212, C::NextTab, false},
                      TableCase{213, C::OpenRecentVisit, false}, TableCase{299, C::OpenRecentVisit, false},
                      TableCase{300, C::OpenRecentClosed, false}, TableCase{349, C::OpenRecentClosed, false},
                      TableCase{350, C::None, false}, TableCase{406, C::FindInPage, false},
                      TableCase{5001, C::ZoomOut, false}, TableCase{5002, C::ZoomIn, false},
                      TableCase{10001, C::None, false}, TableCase{0, C::None, false}));

} // namespace
