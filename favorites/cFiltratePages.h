// The program-wide list of blocked pages: each entry is the blocked address,
// the address of the page that asked for it and its kind. Entries are kept in
// the order of blocking, duplicates included, for the whole run.
#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

struct FiltratePageEntry {
    QString ParentUrl; // the page that opened it
    QString Url;       // the blocked address
    int PopType = 0;   // 0 pop-up page, 1 page dialog
};

class cFiltratePages : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Appends an entry; with CanEvent raises eAdd so that an open view of the
    // list can show the row at once.
    void Add(const QString& ParentUrl, const QString& Url, int PopType, bool CanEvent);

    const QList<FiltratePageEntry>& Entries() const { return m_entries; }
    int Count() const { return int(m_entries.size()); }

signals:
    void eAdd(const FiltratePageEntry& entry);

private:
    QList<FiltratePageEntry> m_entries;
};

// The program-wide instance; made by the first caller that finds none.
cFiltratePages& gFiltratePages();
// Drops the program-wide instance (tests).
void resetFiltratePages();
