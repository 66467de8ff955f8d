// The program-wide list of the pages closed in this run: title and address,
// oldest first, at most 50. It fills the Favourites submenu 最近关闭 (the
// newest 20, then "更多") and keeps the undo cursor through which reopening
// the last closed page walks back through the list. The main window, its
// menus and the "closepages" stream all read this one list.
#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

struct ClosedPageEntry {
    QString Title; // trimmed
    QString Url;   // trimmed, its case as given
    bool operator==(const ClosedPageEntry&) const = default;
};

// One item of the 最近关闭 submenu: its command id and text (a separator
// has id 0 and no text).
struct ClosedMenuItem {
    int id = 0;
    QString text;
    bool operator==(const ClosedMenuItem&) const = default;
};

class cClosedPages : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 50;
    static constexpr int kMenuEntries = 20;
    // The submenu's "更多" item: shows the page manager.
    static constexpr int kMoreId = 38;
    // An entry's item id is this plus its position (1 = the oldest).
    static constexpr int kFirstId = 300;

    using QObject::QObject;

    // Records a closed page, its address as given: an empty address or
    // "about:blank" changes nothing; the same title with the same address
    // (in any case) replaces that entry at the newest place; the 51st entry
    // pushes the oldest out. The submenu is rebuilt, the cursor put back on
    // the newest entry and eChange raised (canEvent is accepted and not
    // used).
    void Add(const QString& nTitle, const QString& nUrl, bool canEvent);
    int count() const { return int(m_entries.size()); }
    // Entry index (1 = oldest); "" outside 1..count.
    QString GetUrl(int index) const;
    QString GetTitle(int index) const;
    // One step of the undo cursor: the newest address first, then older
    // ones, after the oldest the newest again; "" when the list is empty.
    QString GetLastUrl();
    // Copies entry index; AppError 9 outside 1..count.
    void item(int index, QString& title, QString& url) const;
    // The addresses and titles, positions 0..count (0 empty), and the count.
    void GetClosePages(QStringList& urls, QStringList& titles, int& n) const;
    // Empties the list (the menu keeps its items) and raises eChange.
    void Clear();
    // Replaces the list as given (1-based arrays, positions 1..nCount), with
    // no trimming and no limit; the cursor goes to the newest; no event.
    void SetAllPage(const QStringList& nTitle, const QStringList& nUrl, int nCount);
    const QList<ClosedPageEntry>& Entries() const { return m_entries; }

    // The 最近关闭 submenu for a list (oldest first): the newest 20 entries,
    // newest first, each with the id 300 + its position and its title cut
    // to 30 GBK bytes and "..."; then a separator and "更多" (38).
    static QList<ClosedMenuItem> MenuItems(const QList<ClosedPageEntry>& entries);

signals:
    void eChange();

private:
    void RebuildMenu();

    QList<ClosedPageEntry> m_entries;
    int m_cursor = 0;
};

// The program-wide instance; made by the first caller that finds none.
cClosedPages& gClosedPages();
// Drops the program-wide instance (tests).
void resetClosedPages();
