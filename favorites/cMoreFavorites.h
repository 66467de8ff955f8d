// The frequently visited favourites: a scored list of the favourites the
// user opens, shown best first in the "最近访问" menu. A favourite seen for
// the first time enters with 20 points, a known one gains points by its
// score band, every other entry loses one point per visit, and an entry
// below 0 is dead (never shown, matched or saved). Between runs the list
// lives in the stream "morefav" of Config.dat:
//   N (4 bytes, signed), then N records best first:
//   Score (4), Title (4-byte byte length + UTF-16LE), Url (the same).
#pragma once
#include <QList>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

class cPopMenu;

struct MoreFavEntry {
    int32_t Score = 0;
    QString Url;
    QString Title;
    bool operator==(const MoreFavEntry&) const = default;
};

inline constexpr const char* kMoreFavStream = "morefav";
inline constexpr int kMoreFavIdBase = 200;
inline constexpr int kMoreFavClearId = 36;
inline constexpr int kMoreFavEmptyId = 35;

class cMoreFavorites {
public:
    // Records a visit (the address trimmed; the title is kept from the first
    // visit).
    void ClickFavorite(const QString& nTitle, const QString& nUrl);
    // Removes record lIndex (1..count); the others keep their order. False
    // for any other index.
    bool DelMoreFavorite(int lIndex);
    void Clear();

    // The bonus of a visit to a known entry with that score.
    static int Bonus(int32_t score);

    // Records 1..count in record order (menu id 200 + index), dead ones
    // included.
    int Count() const { return int(mMoreFav.size()); }
    const MoreFavEntry& Record(int index) const { return mMoreFav.at(index - 1); }
    MoreFavEntry& Record(int index) { return mMoreFav[index - 1]; }
    // Record indexes, best first (places 1..count).
    const QVector<int>& Order() const { return mMoreFavOrder; }
    // The live entries best first: what the menu shows and a save writes.
    QList<MoreFavEntry> LiveBestFirst() const;
    // Replaces the list by entries given best first (as a load does).
    void SetEntries(const QList<MoreFavEntry>& bestFirst);

    // Rebuilds the menu in place of all it held: one item per live entry
    // best first (its title cut to 30 bytes with " ...", id 200 + record
    // index, the link icon), "(空)" greyed (id 35) when no entry is shown,
    // then a separator and "清空" (36).
    // Returns the number of entries shown.
    int RefreshMenu(cPopMenu& menu) const;

    // Writes the live entries into the stream; false when the stream cannot
    // be opened (nothing written; *why, when given, says why). A write that
    // fails half-way throws AppError.
    bool Save(const QString& configFile, QString* why = nullptr) const;
    // Reads the stream: true with the list replaced when it was read (a
    // missing file or stream reads as an empty list); false when it is
    // damaged (the records read whole are kept) or cannot be opened.
    bool Load(const QString& configFile);

private:
    QList<MoreFavEntry> mMoreFav;
    QVector<int> mMoreFavOrder;
};

// Reads the records of a "morefav" stream's bytes (tests and the loader):
// records cut short end the list; a negative N counts as 0. `complete` tells
// whether all N records were there.
QList<MoreFavEntry> ParseMoreFavStream(const QByteArray& bytes, bool* complete = nullptr);
QByteArray MoreFavStreamBytes(const QList<MoreFavEntry>& bestFirst);
// The stream of the compound file read whole and parsed as above (complete
// as there); nothing when the file or the stream cannot be opened.
std::optional<QList<MoreFavEntry>> ReadMoreFavStream(const QString& configFile, bool* complete = nullptr);
// Writes the entries from the stream's start; false when the stream cannot be
// opened (nothing written; *why, when given, says why). A write that fails
// half-way throws AppError.
bool WriteMoreFavStream(const QString& configFile, const QList<MoreFavEntry>& bestFirst, QString* why = nullptr);
