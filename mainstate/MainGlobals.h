// Program-wide state of the main window: the page table and the switches
// the page windows read. One object, so that a test can start afresh.
#pragma once
#include <array>
#include <memory>
#include <QList>
#include <QString>
#include <QStringList>

class IMainForm;
class cLBrowser;

inline constexpr int kMaxPages = 60;

// One search address of the go menu: "{keyword}" in Url stands for the
// address box text.
struct SearchUrlEntry {
    QString Title;
    QString Url;
};
// Made of strings only: its bytes may be moved (the options' list editor
// exchanges two of them byte by byte).
Q_DECLARE_TYPEINFO(SearchUrlEntry, Q_RELOCATABLE_TYPE);

// The go menu's search addresses (section "Search Url" of tarnwick.ini).
struct SearchUrlList {
    // 1 while the list has never been stored.
    int FirstLoad = 0;
    // Entries 1..Count (index 0 holds nothing).
    QList<SearchUrlEntry> Entries{SearchUrlEntry{}};
    int Count() const { return int(Entries.size()) - 1; }
};

struct MainGlobals {
    // The one main window; the page host reaches it only through this.
    IMainForm* gMainForm = nullptr;
    // The page table, slots 1..60 (slot 0 never holds a page; an empty slot
    // holds null). A page's slot is its tagIndex.
    std::array<std::shared_ptr<cLBrowser>, kMaxPages + 1> gPages{};
    int gPageCount = 0;
    int gActivePage = 0;
    bool gClosingPage = false;
    bool gIsExiting = false;
    bool gNoPageActivate = false;
    // The user is typing into the address box for the page in slot
    // gAddressEditingPage: the pages' addresses leave the box alone until
    // the typing ends or another page becomes current.
    bool gAddressEditing = false;
    int gAddressEditingPage = 0;
    // Where the keyboard focus is: 1 address box, 2 search box, 101 a page.
    int gFocusState = 0;
    int gIsTabCloseVisible = 0;

    // Natural width of one tab in twips (always 2400).
    int gTabWidth = 2400;
    // Tabs selected with Shift and the left button.
    int gSelectedTabCount = 0;
    // [Tab] CloseIndex: which page follows a closed current page (0..2).
    int gTabCloseIndex = 0;
    // Full-screen mode: the caption is only remembered while it is on.
    bool gFullScreen = false;
    // The typed-address history, newest first; its count is its size.
    QStringList gAddressHistory;
    // The search addresses of the go menu; the options edit them in place.
    SearchUrlList gSearchUrls;
    // Each list above has been read whole in this run (or the user set it):
    // until then its save keeps the stored list (KeepStoredList).
    bool gAddressHistoryLoaded = false;
    bool gSearchUrlsLoaded = false;
};

MainGlobals& mainGlobals();
void resetMainGlobals();
