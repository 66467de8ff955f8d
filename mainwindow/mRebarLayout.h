// The arrangement of the main rebar's six bands across runs: section
// [Toolbars] of tarnwick.ini, written at shut-down and applied right after
// the bands are built.
#pragma once
#include <QString>
#include <array>

class CmnRebar;
class cINIFile;

struct BandLayoutEntry {
    qint32 id = 0;
    qint32 position = 0;
    qint32 width = 0;
    bool brk = false;
    bool hidden = false;
};

// The bands in the order they are read and written: id and key.
struct BandKey {
    qint32 id;
    const char* key;
    // The View > Toolbars item of the band, 0 for none.
    qint32 menuItem;
};
inline constexpr std::array<BandKey, 6> kBandKeys{{{200, "pMainMenu", 0},
                                                   {101, "pMain", 14},
                                                   {104, "pSmall", 18},
                                                   {102, "pAddress", 15},
                                                   {105, "pSearch", 16},
                                                   {103, "pTabs", 17}}};

// One band entry from its stored text "position,width,break,hidden": four
// fields (missing ones empty, further ones ignored), each its leading number
// or 0; position and width rounded half to even.
BandLayoutEntry ParseBandEntry(const QString& text);
// Whether a stored entry is four numbers (further fields are ignored).
bool IsBandEntryWellFormed(const QString& text);
// The stored text of an entry.
QString FormatBandEntry(const BandLayoutEntry& e);
// Ascending by position with the exchange sort of the stored layout (entries
// with equal positions end in the order that sort leaves them).
void SortBandEntries(std::array<BandLayoutEntry, 6>& entries);

// A saved tab band too narrow to show a tab (shown, narrower than
// leastWidth; a plug-in's band in its row once squeezed it so, and the width
// was saved) gets its row back: it begins a row with the built-in width 0, and
// the band saved after it begins the next row, so that the tab area is alone
// in its row. The entries are sorted by position. Answers whether it repaired.
bool RepairTabBandEntry(std::array<BandLayoutEntry, 6>& sorted, qint32 leastWidth);

// Position, width, break and hidden of the band with that id as the rebar
// holds it now. The position counts the browser's own six bands only: a
// plug-in's band placed among them does not move the others' saved places.
void GetBandInfo(CmnRebar& rebar, qint32 id, qint32& position, qint32& width, bool& brk,
                 bool& hidden);
// Moves the band to the entry's position, then sets break, visibility and
// width of the band standing there.
void ApplyBandLayout(CmnRebar& rebar, const BandLayoutEntry& entry);
// Reads one entry from [Toolbars] (default "0,10,0,0"); the id is kept.
void ReadBandEntry(cINIFile& ini, const QString& key, BandLayoutEntry& entry);

// Writes [Toolbars]: pDefault "0" and the six band entries; pTabs records the
// tab area as hidden exactly when showTabsbar is false. Returns 0.
qint32 SaveBandLayout(CmnRebar& rebar, cINIFile& ini, bool showTabsbar);
// Reads [Toolbars] and, unless pDefault is 1 or missing, sets the show
// switches and the View > Toolbars check marks from the saved hidden flags
// and applies the six entries in ascending position. A damaged layout (a
// band key missing or not four numbers, a position outside the rebar's
// bands, two bands at one position) changes nothing: the built-in layout
// stays, and Error.Log says why. A tab band saved too narrow to show a tab
// (below leastTabWidth) is repaired first (RepairTabBandEntry), with a line
// in Error.Log. Returns 0.
qint32 LoadBandLayout(CmnRebar& rebar, cINIFile& ini, qint32 leastTabWidth);
