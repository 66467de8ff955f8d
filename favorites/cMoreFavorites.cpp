#include "favorites/cMoreFavorites.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/cStorage.h"
#include "app/mStringUtil.h"
#include "platform/AppError.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"
#include "uikit/cPopMenu.h"

#include <QtEndian>
#include <functional>
#include <utility>

namespace {

const QString kGroup = QStringLiteral("mfa");

void putInt(QByteArray& out, qint32 v)
{
    char b[4];
    qToLittleEndian<qint32>(v, b);
    out.append(b, 4);
}

void putText(QByteArray& out, const QString& text)
{
    putInt(out, qint32(text.size() * 2));
    for (QChar c : text) {
        char b[2];
        qToLittleEndian<quint16>(c.unicode(), b);
        out.append(b, 2);
    }
}

} // namespace

int cMoreFavorites::Bonus(int32_t score)
{
    if (score >= 60)
        return 1;
    if (score >= 50)
        return 2;
    if (score >= 30)
        return 3;
    return 4;
}

void cMoreFavorites::ClickFavorite(const QString& nTitle, const QString& nUrl)
{
    const QString u = nUrl.trimmed();
    int place = -1;
    for (int j = 0; j < m_order.size(); ++j) {
        const MoreFavEntry& e = m_records.at(m_order.at(j) - 1);
        if (e.Score >= 0 && e.Url == u) {
            place = j;
            break;
        }
    }
    if (place < 0) {
        m_records.append(MoreFavEntry{20, u, nTitle});
        m_order.append(int(m_records.size()));
        bool moving = true;
        for (int j = int(m_order.size()) - 2; j >= 0; --j) {
            MoreFavEntry& e = m_records[m_order.at(j) - 1];
            if (e.Score >= 0)
                --e.Score;
            if (!moving)
                continue;
            if (e.Score <= 20)
                std::swap(m_order[j], m_order[j + 1]);
            else
                moving = false;
        }
        return;
    }
    const int visited = m_order.at(place);
    MoreFavEntry& v = m_records[visited - 1];
    v.Score += Bonus(v.Score);
    for (int j = 0; j < m_order.size(); ++j) {
        if (j == place)
            continue;
        MoreFavEntry& e = m_records[m_order.at(j) - 1];
        if (e.Score >= 0)
            --e.Score;
    }
    for (int j = place; j > 0; --j) {
        if (m_records.at(m_order.at(j - 1) - 1).Score >= v.Score)
            break;
        std::swap(m_order[j], m_order[j - 1]);
    }
}

bool cMoreFavorites::DelMoreFavorite(int lIndex)
{
    if (lIndex < 1 || lIndex > m_records.size())
        return false;
    m_records.removeAt(lIndex - 1);
    m_order.removeAll(lIndex);
    for (int& r : m_order)
        if (r > lIndex)
            --r;
    return true;
}

void cMoreFavorites::Clear()
{
    m_records.clear();
    m_order.clear();
}

QList<MoreFavEntry> cMoreFavorites::LiveBestFirst() const
{
    QList<MoreFavEntry> out;
    for (int r : m_order)
        if (m_records.at(r - 1).Score >= 0)
            out.append(m_records.at(r - 1));
    return out;
}

void cMoreFavorites::SetEntries(const QList<MoreFavEntry>& bestFirst)
{
    m_records = bestFirst;
    m_order.clear();
    for (int i = 1; i <= m_records.size(); ++i)
        m_order.append(i);
}

int cMoreFavorites::RefreshMenu(cPopMenu& menu) const
{
    cODMenus* od = uikitGlobals().gODMenus.get();
    const QString step = QStringLiteral("RefreshMoreFavMenu");
    int shown = 0;
    SkipOnFailure(step, [&] {
        if (od)
            od->RemoveMulODMenu(kGroup, false);
        menu.ClearItems();
    });
    for (int r : m_order) {
        const MoreFavEntry& e = m_records.at(r - 1);
        if (e.Score < 0)
            continue;
        SkipOnFailure(step, [&] {
            menu.Add(LeftBytesGbk(e.Title, 1, 30, QStringLiteral(" ...")), MF_STRING, quintptr(kMoreFavIdBase + r));
            ++shown;
            if (od)
                od->RstMenu(menu.hwnd(), shown - 1, QString(), 6, -1, -1, 1, kGroup, QStringLiteral("def"), QString());
        });
    }
    SkipOnFailure(step, [&] {
        if (m_records.isEmpty())
            menu.Add(QStringLiteral("空"), MF_GRAYED | MF_DISABLED, 0);
        menu.Add(QString(), MF_SEPARATOR, 0);
        menu.Add(QStringLiteral("清空"), MF_STRING, kMoreFavClearId);
        if (od)
            for (int pos = shown; pos < menu.GetItemCount(); ++pos)
                od->RstMenu(menu.hwnd(), pos, QString(), -1, -1, -1, 1, QString(), QStringLiteral("def"), QString());
    });
    return shown;
}

QByteArray MoreFavStreamBytes(const QList<MoreFavEntry>& bestFirst)
{
    QByteArray out;
    putInt(out, qint32(bestFirst.size()));
    for (const MoreFavEntry& e : bestFirst) {
        putInt(out, e.Score);
        putText(out, e.Title);
        putText(out, e.Url);
    }
    return out;
}

QList<MoreFavEntry> ParseMoreFavStream(const QByteArray& bytes, bool* complete)
{
    QList<MoreFavEntry> out;
    qsizetype at = 0;
    auto readInt = [&](qint32& v) {
        if (bytes.size() - at < 4)
            return false;
        v = qFromLittleEndian<qint32>(bytes.constData() + at);
        at += 4;
        return true;
    };
    auto readText = [&](QString& s) {
        qint32 len = 0;
        if (!readInt(len) || len < 0 || bytes.size() - at < len)
            return false;
        s.resize(len / 2);
        for (qint32 i = 0; i < len / 2; ++i)
            s[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + at + 2 * i));
        at += len;
        return true;
    };
    qint32 n = 0;
    bool whole = readInt(n);
    for (qint32 i = 0; whole && i < n; ++i) {
        MoreFavEntry e;
        whole = readInt(e.Score) && readText(e.Title) && readText(e.Url);
        if (whole)
            out.append(e);
    }
    if (complete)
        *complete = whole || bytes.isEmpty();
    return out;
}

bool cMoreFavorites::Save(const QString& configFile) const
{
    cStorage store;
    if (!store.OpenFile(configFile, QString::fromLatin1(kMoreFavStream)))
        return false;
    const QByteArray bytes = MoreFavStreamBytes(LiveBestFirst());
    store.StmWrite(bytes.constData(), qint32(bytes.size()));
    store.CloseFile();
    return true;
}

bool cMoreFavorites::Load(const QString& configFile)
{
    cStorage store;
    if (!store.OpenFile(configFile, QString::fromLatin1(kMoreFavStream)))
        return false;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const qint32 n = store.StmRead(buffer, qint32(sizeof buffer));
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    store.CloseFile();
    bool complete = true;
    SetEntries(ParseMoreFavStream(bytes, &complete));
    return complete;
}
