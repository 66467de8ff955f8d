/*
 * Keeps the board's tab texts and selection in step with the tabs, and moves the texts to and from
 * their stream. The tab functions change the model first and return what the caller needs to do
 * the same to its tabs. Reading and writing share one stream name, with one text per record.
 */
#include "favorites/mCollectBoard.h"

#include "app/cStorage.h"
#include "favorites/mPageLists.h"
#include "platform/AppError.h"
#include "platform/codepage.h"

#include <QStringDecoder>
#include <cmath>

namespace collectboard {

namespace {
const QString kStream = QStringLiteral("dat");
}

int AddTab(BoardTexts& board, const QString& nStr)
{
    if (board.count() == 0) {
        board.texts = QStringList{nStr};
        board.current = 1;
        return 1;
    }
    // The index is not checked here: a board with tabs must have current between 1 and count.
    if (!board.texts.at(board.current - 1).isEmpty()) {
        board.texts.append(nStr);
        board.current = board.count();
        return board.count();
    }
    board.texts[board.current - 1] = nStr;
    return 0;
}

int RemoveTab(BoardTexts& board, int nIndex)
{
    if (board.count() < 2) {
        if (board.count() == 1)
            board.texts[0].clear();
        return -1;
    }
    if (nIndex < 1 || nIndex > board.count())
        return -1;
    board.texts.removeAt(nIndex - 1);
    // With three tabs and the third selected, removing any one moves current from 3 to 2.
    if (board.current > board.count())
        board.current = board.count();
    return nIndex - 1;
}

int OpacityAlpha(int item)
{
    // 25.5 x (11 - i) in tenths, rounded half to even.
    const int tenths = 255 * (11 - item);
    // Item 2 gives 2295 tenths: 229 rest 5, odd, so 230. Item 4 gives 1785: 178 is even and stays.
    const int whole = tenths / 10;
    const int rest = tenths % 10;
    if (rest > 5 || (rest == 5 && whole % 2 == 1))
        return whole + 1;
    return whole;
}

std::optional<QStringList> ReadBoard(const QString& file, QString* damage)
{
    const std::optional<QList<QStringList>> records = ReadTextRecords(file, kStream, 1, QStringLiteral("text"), damage);
    if (!records)
        return std::nullopt;
    QStringList texts;
    for (const QStringList& r : *records)
        texts.append(r.at(0));
    return texts;
}

bool WriteBoard(const QString& file, const QStringList& texts)
{
    cStorage st;
    if (!st.OpenFile(file, kStream))
        return false;
    st.PutInteger(qint32(texts.size()), 4);
    for (const QString& t : texts)
        st.WriteString(t, 4);
    st.CloseFile();
    return true;
}

QString TextFromFileBytes(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // This decoder takes the byte order from the mark, so one branch serves both orders.
        QStringDecoder utf16(QStringDecoder::Utf16);
        return utf16.decode(bytes);
    }
    // Code page 936 is tried first, so bytes valid in both encodings are read as that; bytes valid
    // in neither also end there.
    if (!codepage::isValidAnsi(bytes)) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return text;
    }
    return codepage::fromAnsi(bytes);
}

} // namespace collectboard
