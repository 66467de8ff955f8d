/*
 * Decides where a numeric window command goes, without carrying it out. RouteCommand first settles
 * whether the command came from a menu, then picks a target by that menu's mark or handle. What
 * matches no menu goes to the main menu, whose ids MainMenuCommandFor translates into a command
 * and a flag for needing a page. Both functions keep no state, so the result depends on the
 * arguments alone.
 */
#include "mainwindow/mCommandRouting.h"

CommandRoute RouteCommand(quintptr wParam, HMENU lastMenuSelect, quintptr menuMark, int pageCount,
                          const PopupMenuHandles& menus)
{
    const int id = int(LOWORD(wParam));
    // Equal only when nothing is set above the low word. 0x22 is id 34 from lastMenuSelect, while
    // 0x10022 is also id 34 but gets menu 0 and so skips all menu routing below.
    const HMENU menu = quintptr(id) == wParam ? lastMenuSelect : 0;
    if (menu != 0) {
        // The mark is tested before any handle, so a favourites menu keeps its small or reused ids
        // to itself. Id 34 is let through, so that it can reach AddToFavorites in the main table.
        if ((menuMark == kMarkFavFolder || menuMark == kMarkFavorites) && id != kAddToFavoritesId)
            return {CommandTarget::Favorites, id, menu};
        // With no page open there is nothing to apply an encoding to, and the command falls
        // through to the handle comparison and, without a match there, to MainMenu.
        if (menuMark == kMarkEncoding && pageCount > 0)
            return {CommandTarget::Encoding, id, menu};
        const std::pair<HMENU, CommandTarget> popups[] = {
            {menus.dlctl, CommandTarget::DownloadControl}, {menus.toolbars, CommandTarget::Toolbars},
            {menus.sidebar, CommandTarget::Sidebar},       {menus.textSize, CommandTarget::TextSize},
            {menus.recentVisit, CommandTarget::RecentVisit}, {menus.recentClosed, CommandTarget::RecentClosed},
            {menus.proxy, CommandTarget::Proxy},           {menus.window, CommandTarget::Window},
            {menus.siteTools, CommandTarget::SiteTools},   {menus.siteMails, CommandTarget::SiteMails},
            {menus.siteShops, CommandTarget::SiteShops},   {menus.siteCools, CommandTarget::SiteCools},
            {menus.plugins, CommandTarget::PluginMenu},
        };
        // The first equal handle wins, so the order of the table counts if two entries ever hold
        // the same menu.
        for (const auto& [handle, target] : popups)
            if (handle != 0 && handle == menu)
                return {target, id, menu};
    }
    return {CommandTarget::MainMenu, id, menu};
}

// The ranges are tested before the switch and share no id with its cases; a new id must keep it
// so, or its case is never reached. needsPage is only reported, and the caller has to act on it.
MainMenuEntry MainMenuCommandFor(int id)
{
    using C = MainCommand;
    if ((id >= 14 && id <= 21) || id == 506)
        return {C::ToolbarsMenu, false};
    if (id >= 22 && id <= 26)
        return {C::TextSizeMenu, false};
    if (id >= 40 && id <= 42)
        return {C::ProxyMenu, false};
    if ((id >= 48 && id <= 55) || id == 85)
        return {C::DownloadControlMenu, false};
    if (id >= 61 && id <= 68)
        return {C::PageZoom, false};
    if (id >= 72 && id <= 76)
        return {C::WindowMenu, false};
    // The gap leaves 211 and 212 to the switch, where they are PreviousTab and NextTab.
    if ((id >= 200 && id <= 210) || (id >= 213 && id <= 299))
        return {C::OpenRecentVisit, false};
    if (id >= 300 && id <= 349)
        return {C::OpenRecentClosed, false};
    switch (id) {
    case 1: return {C::NewBlankPage, false};
    case 2: return {C::NewCurrentPage, true};
    case 3: return {C::OpenClipboardUrl, false};
    case 4: return {C::OpenLocalFile, false};
    case 5: return {C::SavePage, true};
    case 90: return {C::SavePageAsPicture, false};
    case 6: return {C::ClosePage, true};
    case 7: return {C::CloseAllTabs, false};
    case 86: return {C::PageSetup, true};
    case 87: return {C::Print, true};
    case 88: return {C::PrintPreview, true};
    case 8: return {C::ImportFavorites, false};
    case 9: return {C::ExportFavorites, false};
    case 10: return {C::SavePageGroupTmp, false};
    case 11: return {C::OpenPageGroupTmp, false};
    case 12: return {C::WorkOffline, false};
    case 13: return {C::Exit, false};
    case 84: return {C::SidebarMenu, false};
    case 29: return {C::ViewSource, true};
    case 31: return {C::Hide, false};
    case 32: return {C::FullScreen, false};
    case 33: return {C::PageManager, false};
    case 406: return {C::FindInPage, false};
    case 34: return {C::AddToFavorites, false};
    case 35:
    case 36: return {C::RecentVisitMenu, false};
    case 37:
    case 38: return {C::RecentClosedMenu, false};
    case 43: return {C::OrganizeFavorites, false};
    case 404: return {C::SetDefaultBrowser, false};
    case 44: return {C::Options, false};
    case 45: return {C::InternetOptions, false};
    case 46: return {C::CollectBoard, false};
    case 56: return {C::NoShowObject, true};
    case 57: return {C::NoShowFloat, true};
    case 58: return {C::ClearMouseLimit, true};
    case 59: return {C::AddToUrlFilter, true};
    case 402: return {C::OnlineHelp, false};
    case 403: return {C::Update, false};
    case 78: return {C::HomeSite, false};
    case 408: return {C::NavigationSite, false};
    case 83: return {C::Feedback, false};
    case 79: return {C::About, false};
    case 80: return {C::ErrorLog, false};
    case 211: return {C::PreviousTab, false};
    case 212: return {C::NextTab, false};
    case 5001: return {C::ZoomOut, false};
    case 5002: return {C::ZoomIn, false};
    // Unassigned ids such as 27 end here as None.
    default: return {C::None, false};
    }
}
