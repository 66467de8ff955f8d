// The page manager's decisions, without a window: which list entry a row
// stands for, the kind text of a refused window, when the first tab's check
// marks are inverted, and where the last-session restore starts without
// saved pages.
#pragma once
#include <QString>

namespace pagemanager {

// The four tabs, in their order.
enum Tab { LastOpened = 0, LastClosed = 1, ClosedNow = 2, BlockedNow = 3 };

// Tab 2 lists the closed pages newest first: row r of n rows is entry n - r.
int ClosedEntryForRow(int rows, int row);
// Tab 3 lists the refused windows oldest first: row r is entry r + 1.
int BlockedEntryForRow(int row);
// "弹出页面" for 0, "网页对话框" for 1, empty for anything else.
QString BlockedKindText(int popType);
// Moving to tab p: true when the first tab's check marks are to be
// inverted now (the first move away from tab 0 after loading).
bool InvertFirstTabOnSwitch(int position, bool invertedBefore);
// The page OpenLastPage opens when no page of the last run is listed: the
// IndexPage setting; an empty one gives the built-in home page, one inside
// the program folder (the folder without its final "/", compared with case)
// is opened as a file address.
QString LastSessionFallback(const QString& indexPage, const QString& programFolder, const QString& builtInHome);

} // namespace pagemanager
