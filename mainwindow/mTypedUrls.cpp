#include "mainwindow/mTypedUrls.h"

#include "app/mReg.h"
#include "app/mSettingIO.h"
#include "mainstate/MainGlobals.h"
#include "platform/codepage.h"
#include "platform/registry.h"

QStringList ReadTypedUrls()
{
    const QString key = QString::fromUtf16(kTypedUrlsKey);
    QStringList names;
    QList<qint32> types;
    EnumRegistryValues(HKEY_CURRENT_USER, key, names, types);
    QStringList out;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (quint32(types.value(i)) != REG_SZ)
            continue;
        out.append(ReadRegistryValue(HKEY_CURRENT_USER, key, names.at(i)).toString());
    }
    return out;
}

void SaveTypedUrls(const QStringList& history)
{
    const QString key = QString::fromUtf16(kTypedUrlsKey);
    HKEY open = 0;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &open) == ERROR_SUCCESS) {
        RegCloseKey(open);
        SHDeleteKey(HKEY_CURRENT_USER, key);
    }
    HKEY created = 0;
    if (RegCreateKey(HKEY_CURRENT_USER, key, &created) != ERROR_SUCCESS || !created)
        return;
    for (qsizetype i = 0; i < history.size(); ++i) {
        QByteArray data = codepage::toAnsi(history.at(i));
        data.append('\0');
        RegSetValueEx(created, QStringLiteral("url") + QString::number(i + 1), REG_SZ,
                      reinterpret_cast<const quint8*>(data.constData()), quint32(data.size()));
    }
    RegCloseKey(created);
}

void LoadAddressHistory()
{
    MainGlobals& g = mainGlobals();
    g.gAddressHistoryLoaded = false;
    g.gAddressHistory = ReadTypedUrls();
    g.gAddressHistoryLoaded = true;
}

void SaveAddressHistory()
{
    const MainGlobals& g = mainGlobals();
    if (g.gAddressHistoryLoaded)
        SaveTypedUrls(g.gAddressHistory);
    else
        KeepStoredList(QStringLiteral("SaveTypedUrls"));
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
        if (!sel.isEmpty())
            base.remove(sel);
    }
    return base + typed;
}
