// The page window's text tools and address menus as plain functions: the
// word a highlight or a search works with, where a search across the page's
// frames goes on, the encodings the encoding menu offers, and the higher
// levels of an address that the go-up menu lists.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace pagehost {

// ---- Highlighting and find in page --------------------------------------

// The word a highlight works with: every CR LF pair removed, blanks trimmed
// at both ends (empty: nothing to do).
QString HighlightWord(const QString& text);

// Where a search across the frames stands between two calls: the word, the
// frame being searched (its path as the frame agent gives it, "" for the page
// itself; frameSet false when the next search takes the first frame) and the
// offset of the last match in that frame's text (-1: its top).
struct FindState {
    QString mFindWord;
    bool frameSet = false;
    QString mFindFrame;
    int mFindBookmark = -1;
};

// A new word starts again at the top of the first frame; the same word goes
// on from where the last search stopped.
void BeginFind(FindState& state, const QString& word);

// The frames still to search, in order, given every frame of the page in
// frame-walk order: the stored frame and those after it; none when the stored
// frame is no longer in the page (the search then reports its end).
QStringList FramesToSearch(const FindState& state, const QStringList& frames);

// The matches of the word in one frame: the frame's path and the offsets of
// the matches in its text, in order.
struct FrameMatches {
    QString frame;
    QList<int> offsets;
};

// Picks the next match after the one the state stands on, the frames given in
// frame-walk order: in the stored frame the first match that starts after the
// previous match's start, else the first match of a later frame. Found: the
// state moves onto it and true. Not found: the search has run through to its
// end; the state is cleared (word included) so that the next call starts at
// the top, and false.
bool NextMatch(FindState& state, const QList<FrameMatches>& frames);

// ---- Encodings ----------------------------------------------------------

// One item of the encoding menu: its command id, caption and the encoding
// name the engine knows it by.
struct EncodingItem {
    int id;
    QString caption;
    QString codec;
};
// The item that stands for "more encodings"; it is always shown greyed.
inline constexpr int kEncodingMoreId = 3699;
const QList<EncodingItem>& EncodingItems();
// The encoding of a command id; empty when the id is not one of the menu's.
QString EncodingForCommand(int id);

// ---- Go-up menu ---------------------------------------------------------

// The parent of a path: "/a/b/c.html" → "/a/b/", "/a/b/" → "/a/"; false for
// "/" and for a path without any "/".
bool GetUpperPath(const QString& path, QString& parent);

// Whether an address (its location's pathname, hostname and protocol, the
// protocol with its ":") has anything above it.
bool CanGoUp(const QString& pathname, const QString& hostname, const QString& protocol);

// The addresses the go-up menu lists for an address, in menu order: every
// parent folder of the path, then the site's www host when the host does not
// begin with "www" and has a dot. `host` is the location's host (with port).
QStringList GoUpAddresses(const QString& protocol, const QString& host, const QString& pathname);
// The go-up menu of an address: none when nothing is above it (no host, or
// the root of a plain http address whose host begins with www: the menu
// shows "(空)"); otherwise its addresses, which at the root of another www
// address are none at all (a menu without items).
std::optional<QStringList> GoUpMenuItems(const QUrl& url);

} // namespace pagehost
