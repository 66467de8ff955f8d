/*
 * Reads, extends and clears the numbered search words through the cINIFile the caller passes,
 * keeping no copy between calls. The stored count rules it: reading and clearing walk 1 to the
 * count, and appending raises it by one.
 */
#include "app/mSearchWords.h"

#include "app/cINIFile.h"
#include "app/mSettingValues.h"
#include "platform/profile.h"

namespace {

const QString kWordSection = QStringLiteral("SearchWord");
const QString kWordCount = QStringLiteral("SearchWordCount");

QString wordKey(int n) { return QStringLiteral("Word") + QString::number(n); }

} // namespace

QStringList ReadSearchWords(cINIFile& ini)
{
    const int n = ini.ReadInt(kWordSection, kWordCount, 0);
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out.append(ini.ReadKey(kWordSection, wordKey(i), QString()));
    return out;
}

QStringList SearchBoxItems(const QStringList& words)
{
    QStringList out;
    for (const QString& w : words)
        if (!w.trimmed().isEmpty())
            out.append(w);
    // This asks words, not out, so a history of nothing but blank words can still be cleared.
    if (!words.isEmpty())
        out.append(QString::fromUtf16(kClearSearchWordsEntry));
    return out;
}

bool IsNewSearchWord(const QString& text, const QStringList& words)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (const QString& w : words)
        if (w.trimmed() == t)
            return false;
    return true;
}

SaveResult AppendSearchWord(cINIFile& ini, const QString& word)
{
    // The count is read from the file again, not taken from a list in memory: with 3 stored, the
    // word becomes Word4 and the count 4.
    const int n = ini.ReadInt(kWordSection, kWordCount, 0) + 1;
    return ini.WriteEdits({{profile::ProfileEdit::SetKey, kWordSection, kWordCount, NumberWithBlank(n), {}},
                           {profile::ProfileEdit::SetKey, kWordSection, wordKey(n), word, {}}});
}

SaveResult ClearSearchWords(cINIFile& ini)
{
    const int n = ini.ReadInt(kWordSection, kWordCount, 0);
    QList<profile::ProfileEdit> edits;
    for (int i = 1; i <= n; ++i)
        edits.append({profile::ProfileEdit::DeleteKey, kWordSection, wordKey(i), {}, {}});
    // The count key is deleted even when the loop found no words.
    edits.append({profile::ProfileEdit::DeleteKey, kWordSection, kWordCount, {}, {}});
    return ini.WriteEdits(edits);
}
