// The program-wide list of the new windows refused in this run: the refused
// address, the address of the page that asked for it and its kind. Every
// refusal is a new entry at the end (no limit, no duplicate check); the list
// is never stored.
#pragma once
#include <QList>
#include <QObject>
#include <QStringList>
#include <QString>
#include <memory>

struct BlockedPageEntry {
    QString ParentUrl; // the page that asked for the window
    QString Url;       // the refused address
    int PopType = 0;   // 0 pop-up page, 1 page dialog
    bool operator==(const BlockedPageEntry&) const = default;
};

class cFiltratePages : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Appends an entry; with CanEvent raises eAdd so that an open view of the
    // list can show the row at once.
    void Add(const QString& ParentUrl, const QString& Url, int PopType, bool CanEvent);
    int count() const { return int(m_entries.size()); }
    // Copies entry index (1 = oldest); AppError 9 outside 1..count.
    void item(int index, QString& ParentUrl, QString& Url, int& PopType) const;
    // The refused address of entry index; "" outside 1..count.
    QString GetUrl(int index) const;
    // Index above count: nothing; otherwise the entry goes and the later
    // ones move up. No event.
    void Remove(int index);
    void Clear() { m_entries.clear(); }
    // Replaces the list with positions 1..n of the three 1-based arrays.
    void SetAllPage(const QStringList& ParentUrls, const QStringList& Urls, const QList<int>& PopTypes, int n);
    const QList<BlockedPageEntry>& Entries() const { return m_entries; }

signals:
    void eAdd(const QString& nParentUrl, const QString& nUrl, int nPopType);

private:
    QList<BlockedPageEntry> m_entries;
};

// The program-wide instance; made by the first caller that finds none.
cFiltratePages& gFiltratePages();
// Drops the program-wide instance (tests).
void resetFiltratePages();
