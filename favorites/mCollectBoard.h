// The collection board's decisions and its store, without a window: the
// tabs' texts as AddTab and RemoveTab change them, the opacity of each
// menu item, the "dat" stream of cboard.dat, and how a text file's bytes
// become text.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace collectboard {

// One text per tab in tab order; current is the selected tab (1-based, 0
// while there is no tab).
struct BoardTexts {
    QStringList texts;
    int current = 0;
    int count() const { return int(texts.size()); }
    bool operator==(const BoardTexts&) const = default;
};

// AddTab: the first tab when there is none; a new tab at the end, selected,
// when the selected tab holds text; else the selected tab takes the text.
// Returns the number for the new tab's caption ("标签" and it), 0 when no
// tab was made.
int AddTab(BoardTexts& board, const QString& nStr);
// RemoveTab: the only tab is emptied and stays; otherwise tab nIndex goes
// and the selection stays on its number (the last tab when it was beyond).
// Returns the 0-based position of the tab to take out, -1 when none.
int RemoveTab(BoardTexts& board, int nIndex);

// The alpha of opacity item i (1 to 10: 100% down to 10%): (11 - i) x
// 25.5, halves to the even neighbour.
int OpacityAlpha(int item);

// The board as stored: the texts read (a damaged stream gives those read
// whole, and the reason in damage); nothing when the file cannot be opened.
std::optional<QStringList> ReadBoard(const QString& file, QString* damage = nullptr);
// Writes the texts from the stream's start; false when the file cannot be
// opened. A failure while writing raises AppError.
bool WriteBoard(const QString& file, const QStringList& texts);

// The text of a file opened into the board: code page 936, unless the
// bytes carry a Unicode byte-order mark or are not GBK but valid UTF-8.
QString TextFromFileBytes(const QByteArray& bytes);

} // namespace collectboard
