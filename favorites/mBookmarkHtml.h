// Bookmark import and export: a bookmark file (see mBookmarkParse.h) read
// into the favourites folder, and the favourites folder written out as one.
#pragma once
#include "favorites/mBookmarkParse.h"

#include <QMutex>
#include <QString>
#include <atomic>

// How far an import or export running in another thread has come, and the
// user's wish to stop it. The window's thread reads it and may cancel; the
// working thread counts, names the folder it is in and, once it knows it,
// the number of steps in all (0 while unknown).
class BookmarkProgress {
public:
    void Cancel() { m_cancel.store(true); }
    bool Cancelled() const { return m_cancel.load(); }
    int Count() const { return m_count.load(); }
    int Total() const { return m_total.load(); }
    // The folder, unless the working thread is naming another one this
    // very moment: the window's thread never waits for it (a working thread
    // of lower priority may lose its processor while it holds the lock).
    bool PeekFolder(QString* folder) const
    {
        if (!m_mutex.tryLock())
            return false;
        *folder = m_folder;
        m_mutex.unlock();
        return true;
    }
    void Step() { m_count.fetch_add(1); }
    void SetTotal(int total) { m_total.store(total); }
    void SetFolder(const QString& folder)
    {
        QMutexLocker lock(&m_mutex);
        m_folder = folder;
    }

private:
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_count{0};
    std::atomic<int> m_total{0};
    mutable QMutex m_mutex;
    QString m_folder;
};

// The favourites folder as a tree: subfolders and .url files in the order
// the menus list them; a folder met again through a link (a loop) and
// anything deeper than 64 levels is left out. A link's title is the one
// its file keeps (an import keeps a title the file name could not hold),
// else its file name. Stops early (a part of the tree) once cancelled.
BookmarkNode ReadFavoriteTree(const QString& folder, bool showHidden, BookmarkProgress* progress = nullptr);

// One link of a bookmark file that an import did not make, and why.
struct BookmarkSkip {
    QString Where; // its folders in the bookmark file, "/" between them
    QString Title;
    QString Url;
    QString Reason;
};

struct BookmarkResult {
    bool Ok = false;
    bool Cancelled = false; // stopped by the user; what was done stays
    int Folders = 0;  // folders made (import) or written (export)
    int Links = 0;    // .url files made or links written
    int Renamed = 0;  // import: folders and links whose file name is not their title
    QList<BookmarkSkip> NotImported; // import: every link not made, with the reason
    QString Error;    // what went wrong, for the user
};

// Makes the folders and .url files of a bookmark file under `root`. An
// existing folder is used as it is; an existing file is never written:
// the same address under the same name is not imported again, another one
// gets the name with " (2)", " (3)" ... A file name is the title without
// the characters a file name cannot hold, cut at a character boundary to
// what the file system takes; the file keeps the whole title when its name
// is not the title. Addresses (bookmarklets included) are kept, with the
// characters a shortcut file cannot hold percent-encoded. Every link not
// made is named in the result with its reason. With progress, it tells the
// number of entries (folders and links) once the file is read, counts each
// entry and stops when cancelled, keeping what it wrote.
BookmarkResult ImportBookmarkFile(const QString& file, const QString& root, BookmarkProgress* progress = nullptr);
// Writes the favourites folder as a bookmark file, replacing `file` once;
// cancelled, the file is left as it was.
BookmarkResult ExportBookmarkFile(const QString& root, const QString& file, bool showHidden,
                                  BookmarkProgress* progress = nullptr);

// What the import or export did, for the user (several lines): counts,
// renamed names, links not imported, a stop by the user.
QString BookmarkResultText(bool import, const BookmarkResult& r);
// One line per link not imported: where, title, address, reason (tabs
// between), for the user to copy.
QString BookmarkSkipList(const BookmarkResult& r);

