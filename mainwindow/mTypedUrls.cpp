/*
 * Moves the typed addresses between the registry and the list in MainGlobals, and does the list
 * and text work behind the drop-down and completion. The loaded flag decides at saving whether the
 * list is written or the stored one kept. Completion works on a reduced copy, so the history keeps
 * its full addresses.
 */
#include "mainwindow/mTypedUrls.h"

#include "app/mReg.h"
#include "app/mSettingIO.h"
#include "mainstate/MainGlobals.h"
#include "platform/registry.h"

QStringList ReadTypedUrls()
{
    return ReadRegistryTexts(HKEY_CURRENT_USER, QString::fromUtf16(kTypedUrlsKey));
}

SaveResult SaveTypedUrls(const QStringList& history)
{
    const qint32 rc =
        RewriteRegistryTexts(HKEY_CURRENT_USER, QString::fromUtf16(kTypedUrlsKey), QStringLiteral("url"), history);
    if (rc == ERROR_SUCCESS)
        return SaveResult::Ok();
    return SaveResult::Failed(QStringLiteral("地址栏历史：") + RegistryErrorText(rc));
}

void LoadAddressHistory()
{
    MainGlobals& g = mainGlobals();
    // Down until the read returns: should it throw, a later save keeps the stored list.
    g.gAddressHistoryLoaded = false;
    g.gAddressHistory = ReadTypedUrls();
    g.gAddressHistoryLoaded = true;
}

SaveResult SaveAddressHistory()
{
    const MainGlobals& g = mainGlobals();
    if (g.gAddressHistoryLoaded)
        return SaveTypedUrls(g.gAddressHistory);
    return KeepStoredList(QStringLiteral("SaveTypedUrls"));
}

bool AddTypedUrlTo(QStringList& history, QString& address)
{
    address = address.trimmed();
    if (address.isEmpty())
        return false;
    qsizetype match = -1;
    for (qsizetype i = 0; i < history.size(); ++i)
        if (history.at(i).compare(address, Qt::CaseInsensitive) == 0)
            match = i;
    if (match < 0) {
        history.append(address);
        match = history.size() - 1;
    }
    const bool alreadyFirst = match == 0;
    history.move(match, 0);
    // The first address added to an empty history also lands at 0, so position 0 means unchanged
    // only with more than one entry.
    return !(alreadyFirst && history.size() > 1);
}

QStringList CompletionForm(const QStringList& history)
{
    QStringList out;
    out.reserve(history.size());
    for (QString s : history)
        out.append(s.remove(QStringLiteral("http://")));
    return out;
}

int FindCompletion(const QStringList& list, const QString& candidate)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).startsWith(candidate, Qt::CaseInsensitive))
            return int(i);
    return -1;
}

QString CompletionCandidate(const QString& text, int selStart, int selLength, QChar typed)
{
    QString base = text;
    if (selLength > 0) {
        const QString sel = text.mid(selStart, selLength);
        // With the second "ab" of "abab" selected and c typed, both go and the result is "c".
        if (!sel.isEmpty())
            base.remove(sel);
    }
    return base + typed;
}
