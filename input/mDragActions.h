// The plain rules of the drag actions: file names of saved text and picture
// copies, the name offered by the save dialog, which items of the action
// menu are enabled, and which outside-program page rule takes a dragged
// address.
#pragma once
#include "app/AppGlobals.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>

namespace dragactions {

// The kinds of dragged thing (cDragDropEvent::DragType).
inline constexpr int kDragLink = 0;
inline constexpr int kDragImage = 1;
inline constexpr int kDragText = 2;

// Every \ / ? * | : " < > replaced by one blank.
QString CleanFileName(const QString& name);

// The path of a new text file in folder for the time now:
// yyyymmdd_hhmmss.txt, or yyyymmdd_hhmmss[n].txt with the smallest n from 1
// whose file does not exist yet.
QString NextAutoSaveTextName(const QString& folder, const QDateTime& now);

// Where a copy of the picture file named fileName goes in folder: the name
// itself, else with "1_" put in front as often as needed to find a name no
// file has.
QString NextImageCopyName(const QString& folder, const QString& fileName);

// The file name the save dialog offers for dragged text: the text before
// its first line break when that lies within the first 20 characters,
// otherwise the first 20 characters; ".txt" added; made fit for a name.
QString SaveTextAsName(const QString& text);

// Enabled state of the 13 positions of the action menu for a kind of drag;
// full: the menu of the options page (nothing and "show menu" enabled).
std::array<bool, 13> ActionMenuEnabling(int dragType, bool full);

// The outside-program rule (1-based) that takes the address (matched in
// lower case), -1 when none does or rules are off.
int OutsideProgramRuleFor(const QString& address, bool rulesEnabled, const QList<PageRuleEntry>& rules,
                          int ruleCount);

} // namespace dragactions
