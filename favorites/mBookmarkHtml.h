// The browsers' common bookmark file (the Netscape bookmark HTML file):
// reading one into the favourites folder and writing the favourites folder
// out as one.
//
//   <!DOCTYPE NETSCAPE-Bookmark-file-1>
//   <DL><p>
//     <DT><H3>folder</H3>
//     <DL><p> <DT><A HREF="address">title</A> ... </DL><p>
//   </DL><p>
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct BookmarkNode {
    QString Title;
    QString Url;         // empty for a folder
    bool Folder = false;
    QList<BookmarkNode> Children;
};

// The tree of a bookmark file (the root is a folder without a title);
// nothing when the bytes are not a bookmark file. Text is UTF-8, or code
// page 936 when it is not valid UTF-8. Folders nested deeper than 64 levels
// are taken into the 64th.
std::optional<BookmarkNode> ParseBookmarkHtml(const QByteArray& bytes);
// The bookmark file of a tree (UTF-8).
QByteArray BookmarkHtml(const BookmarkNode& root);

// The favourites folder as a tree: subfolders and .url files in the order
// the menus list them; a folder met again through a link (a loop) and
// anything deeper than 64 levels is left out.
BookmarkNode ReadFavoriteTree(const QString& folder, bool showHidden);

struct BookmarkResult {
    bool Ok = false;
    int Folders = 0;  // folders made (import) or written (export)
    int Links = 0;    // .url files made or links written
    int Skipped = 0;  // import: links already there with the same address
    QString Error;    // what went wrong, for the user
};

// Makes the folders and .url files of a bookmark file under `root`. An
// existing folder is used as it is; an existing file is never written:
// the same address is skipped, another one gets the name with " (2)",
// " (3)" ... Names lose the characters a file name cannot hold.
BookmarkResult ImportBookmarkFile(const QString& file, const QString& root);
BookmarkResult ExportBookmarkFile(const QString& root, const QString& file, bool showHidden);

// A title as a file or folder name: "/", "\" and control characters left
// out, outer blanks and dots removed, at most 120 characters; "未命名" when
// nothing is left.
QString FavoriteFileName(const QString& title);
