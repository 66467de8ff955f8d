// The browsers' common bookmark file (the Netscape bookmark HTML file) read
// into a tree and written from one, and the names and addresses its links
// take as Internet shortcut files. Plain functions of their input.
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
    QString Title;       // the text of the link or heading; may be empty
    QString Url;         // empty for a folder
    bool Folder = false;
    QList<BookmarkNode> Children;
    bool operator==(const BookmarkNode&) const = default;
};

// The tree of a bookmark file (the root is a folder without a title);
// nothing when the bytes are not a bookmark file. Text is UTF-8, or code
// page 936 when it is not valid UTF-8; titles have their entities decoded
// and their blanks collapsed, addresses are trimmed. Folders nested deeper
// than 64 levels are taken into the 64th. Reading costs time in proportion
// to the size of the bytes, whatever they hold.
std::optional<BookmarkNode> ParseBookmarkHtml(const QByteArray& bytes);
// The bookmark file of a tree (UTF-8). Reading it back gives the same tree
// for any tree ParseBookmarkHtml made.
QByteArray BookmarkHtml(const BookmarkNode& root);

// The longest file name (in bytes of the file system's encoding) an import
// makes, so that " (999)" and ".url" still fit the usual limit of 255.
inline constexpr int kFavoriteNameBytes = 245;

// A title as a file or folder name: "/", "\" and control characters left
// out, outer blanks and dots removed, cut at a character boundary to at
// most maxBytes bytes of the file system's encoding; "未命名" when nothing
// is left.
QString FavoriteFileName(const QString& title, int maxBytes = kFavoriteNameBytes);

// An address as a shortcut file can hold it: line breaks and characters
// code page 936 cannot hold percent-encoded (UTF-8), the rest unchanged.
QString ShortcutAddress(const QString& url);
