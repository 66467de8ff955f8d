// The section names of tarnwick.ini that the settings code reads and writes.
#pragma once
#include <QString>

namespace inisection {
// These spellings are the names stored in users' files, so changing one leaves the values saved
// under the old name unread.
inline const QString kProxy = QStringLiteral("Proxy");
inline const QString kOther = QStringLiteral("Other");
inline const QString kFavorite = QStringLiteral("Favorite");
inline const QString kMouseEvent = QStringLiteral("MouseEvent");
inline const QString kGeneral = QStringLiteral("General");
inline const QString kToolbar = QStringLiteral("Toolbar");
// The blank is part of the stored name.
inline const QString kAddbarKey = QStringLiteral("Addbar Key");
inline const QString kDownloadControl = QStringLiteral("DownloadControl");
// Both bars share this section, under the keys MainTbrButton and SmallTbrButton.
inline const QString kToolbarButton = QStringLiteral("ToolbarButton");
inline const QString kWindowState = QStringLiteral("WindowState");
inline const QString kDragDropEvent = QStringLiteral("DragDropEvent");
inline const QString kWebAutoRun = QStringLiteral("WebAutoRun");
// Its Default key holds gSearchEngine, left unwritten while the engine list is unread.
inline const QString kSearchEngine = QStringLiteral("SearchEngine");
inline const QString kMulSearch = QStringLiteral("MulSearch");
} // namespace inisection
