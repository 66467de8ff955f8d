/*
 * Pure decisions of the page manager: the results depend on the arguments alone, and no state is
 * kept between calls.
 */
#include "favorites/mPageManager.h"

namespace pagemanager {

// With 5 rows, row 0 gives entry 5 and row 4 gives entry 1. The range is not checked, so row has
// to lie in 0..rows - 1.
int ClosedEntryForRow(int rows, int row) { return rows - row; }

int BlockedEntryForRow(int row) { return row + 1; }

QString BlockedKindText(int popType)
{
    switch (popType) {
    case 0: return QStringLiteral("弹出页面");
    case 1: return QStringLiteral("网页对话框");
    default: return QString();
    }
}

bool InvertFirstTabOnSwitch(int position, bool invertedBefore) { return position > 0 && !invertedBefore; }

QString LastSessionFallback(const QString& indexPage, const QString& programFolder, const QString& builtInHome)
{
    if (indexPage.isEmpty())
        return builtInHome;
    QString folder = programFolder;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // Every string starts with an empty one, so without the first test an empty program folder
    // would turn web addresses into file addresses.
    if (!folder.isEmpty() && indexPage.startsWith(folder, Qt::CaseSensitive)) {
        // A file of the program folder: "file:///" and its path (whose own
        // leading "/" the prefix already holds).
        QString path = indexPage;
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        return QStringLiteral("file:///") + path;
    }
    return indexPage;
}

} // namespace pagemanager
