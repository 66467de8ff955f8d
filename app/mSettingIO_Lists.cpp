#include "app/mSettingIO_Lists.h"

#include "app/AppGlobals.h"
#include "app/cStorage.h"
#include "app/mSettingIO.h"
#include "platform/AppError.h"

#include <QDir>

#include <functional>

namespace {

const QString kUrlFilterStream = QStringLiteral("urlfilter");
const QString kPageRuleStream = QStringLiteral("pagerule");

QString configDat() { return ConfigDatPath(); }

void logFailure(const QString& text) { appGlobals().gErrorLog.AddLog(text, true); }

void logError(const char* label, const AppError& e)
{
    logFailure(QStringLiteral("%1 %2 %3").arg(QLatin1String(label)).arg(e.Number).arg(e.Description));
}

[[noreturn]] void damaged(const QString& what)
{
    throw AppError(AppError::InputPastEndOfFile, QStringLiteral("Damaged stream: ") + what);
}

// Readers of a stored list. The record store reads nothing at the end of a
// stream (0, empty text); inside a list that means the stream was cut short,
// and a negative length is damage too, not an empty text.
qint32 readInteger(cStorage& st, int width)
{
    const qint32 before = st.GetPos();
    const qint32 value = st.GetInteger(width);
    if (st.GetPos() - before != width)
        damaged(QStringLiteral("cut short"));
    return value;
}

QString readString(cStorage& st)
{
    const qint32 before = st.GetPos();
    QString text = st.GetString(4);
    if (text.isEmpty()) {
        st.SeekTo(before);
        if (readInteger(st, 4) != 0)
            damaged(QStringLiteral("bad text length"));
    } else if (st.GetPos() - before != 4 + text.size() * 2) {
        damaged(QStringLiteral("bad text length"));
    }
    return text;
}

qint32 readCount(cStorage& st)
{
    // An empty stream (a new Config.dat) holds the empty list.
    const qint32 count = st.GetInteger(4);
    if (count < 0)
        damaged(QStringLiteral("negative count"));
    return count;
}

// How many entries of a list can be written: the count, unless the array
// holds fewer (the stream must hold exactly as many entries as it counts).
qint32 entriesToWrite(qint32 count, qsizetype available)
{
    return count < 0 ? 0 : qint32(std::min<qsizetype>(count, available));
}

// Opens the list's stream and runs read, which fills the list or raises.
// A list that cannot be read is made empty by clear, marked unread and the
// failure logged under label.
void loadList(const char* label, const QString& stream, bool& unread, const std::function<void(cStorage&)>& read,
              const std::function<void()>& clear)
{
    cStorage st;
    if (!st.OpenFile(configDat(), stream)) {
        unread = true;
        logFailure(QStringLiteral("%1: cannot open %2 stream %3").arg(QLatin1String(label), configDat(), stream));
        return;
    }
    try {
        read(st);
        unread = false;
    } catch (const AppError& e) {
        clear();
        unread = true;
        logError(label, e);
    }
    try {
        st.CloseFile(); // writes only when the stream had to be created
    } catch (const AppError& e) {
        logError(label, e);
    }
}

// Opens the list's stream and runs write, unless the stored list was not
// read in this run (it is then kept as it is, and the save is not whole).
// Every failure is logged under label and comes back with its reason.
SaveResult saveList(const char* label, const QString& stream, const QString& listName, bool unread,
                    const std::function<void(cStorage&)>& write)
{
    const QString name = QLatin1String(label);
    if (unread) {
        logFailure(QStringLiteral("%1: the stored list was not read in this run; it is kept (stream %2)").arg(name, stream));
        return SaveResult::Failed(ListNotReadText(listName, configDat()));
    }
    cStorage st;
    if (!st.OpenFile(configDat(), stream)) {
        logFailure(QStringLiteral("%1: cannot open %2 stream %3 (%4)").arg(name, configDat(), stream, st.OpenFailure()));
        return SaveResult::Failed(st.OpenFailure());
    }
    try {
        write(st);
        st.CloseFile();
        return SaveResult::Ok();
    } catch (const AppError& e) {
        logError(label, e);
        return SaveResult::Failed(QStringLiteral("%1 (stream %2): %3").arg(configDat(), stream, e.Description));
    }
}

} // namespace

QString ListNotReadText(const QString& list, const QString& file)
{
    return QStringLiteral("%1在本次启动时没有读取（%2 不能打开、不能读取或已损坏）。为了不覆盖已保存的%1，"
                          "本次运行中不修改也不保存它；请检查这个文件，然后重新启动浏览器。")
        .arg(list, QDir::toNativeSeparators(file));
}

void LoadUrlFilter()
{
    AppGlobals& g = appGlobals();
    loadList(
        "LoadUrlFilter", kUrlFilterStream, g.gUrlFilterUnread,
        [&](cStorage& st) {
            const qint32 count = readCount(st);
            // Entries are added as they are read, so a count that the stream
            // cannot back costs no more memory than the stream itself.
            QStringList list{QString()};
            for (qint32 i = 1; i <= count; ++i)
                list << readString(st);
            g.gUrlFilters = std::move(list);
            g.gUrlFilterCount = count;
        },
        [&] {
            g.gUrlFilters = QStringList{QString()};
            g.gUrlFilterCount = 0;
        });
}

SaveResult SaveUrlFilter()
{
    const AppGlobals& g = appGlobals();
    return saveList(
        "SaveUrlFilter", kUrlFilterStream, QStringLiteral("网址过滤列表"), g.gUrlFilterUnread,
        [&](cStorage& st) {
            const qint32 n = entriesToWrite(g.gUrlFilterCount, g.gUrlFilters.size() - 1);
            st.PutInteger(n, 4);
            for (qint32 i = 1; i <= n; ++i)
                st.WriteString(g.gUrlFilters.at(i), 4);
        });
}

void LoadPageRules()
{
    AppGlobals& g = appGlobals();
    loadList(
        "LoadPageRules", kPageRuleStream, g.gPageRulesUnread,
        [&](cStorage& st) {
            const qint32 count = readCount(st);
            QList<PageRuleEntry> rules{PageRuleEntry{}};
            for (qint32 i = 1; i <= count; ++i) {
                PageRuleEntry r;
                r.Title = readString(st);
                r.Enabled = readInteger(st, 4);
                r.PatternCount = readInteger(st, 4);
                if (r.PatternCount < 0)
                    damaged(QStringLiteral("negative pattern count"));
                for (qint32 k = 0; k < r.PatternCount; ++k)
                    r.Patterns << readString(st);
                r.Kind = readInteger(st, 4);
                if (r.Kind != 0) {
                    r.ExePath = readString(st);
                    r.Params = readString(st);
                } else {
                    r.PopupLevel = readInteger(st, 4);
                    // Stream order: ActiveX before Script.
                    for (qint16* flag : {&r.DlImage, &r.DlBgSound, &r.DlVideo, &r.DlActiveX, &r.DlScript,
                                         &r.DlJavaApplet, &r.OpenNew, &r.Inherit, &r.Force})
                        *flag = readInteger(st, 1) == 1 ? -1 : 0;
                }
                rules << r;
            }
            g.gPageRules = std::move(rules);
            g.gPageRuleCount = count;
        },
        [&] {
            g.gPageRules = QList<PageRuleEntry>{PageRuleEntry{}};
            g.gPageRuleCount = 0;
        });
}

SaveResult SavePageRules()
{
    const AppGlobals& g = appGlobals();
    return saveList(
        "SavePageRules", kPageRuleStream, QStringLiteral("页面规则"), g.gPageRulesUnread,
        [&](cStorage& st) {
            const qint32 n = entriesToWrite(g.gPageRuleCount, g.gPageRules.size() - 1);
            st.PutInteger(n, 4);
            for (qint32 i = 1; i <= n; ++i) {
                const PageRuleEntry& r = g.gPageRules.at(i);
                st.WriteString(r.Title, 4);
                st.PutInteger(r.Enabled, 4);
                // A negative count is kept as it is (it reads back as no patterns).
                const qint32 patterns =
                    r.PatternCount < 0 ? r.PatternCount : entriesToWrite(r.PatternCount, r.Patterns.size());
                st.PutInteger(patterns, 4);
                for (qint32 k = 0; k < patterns; ++k)
                    st.WriteString(r.Patterns.at(k), 4);
                st.PutInteger(r.Kind, 4);
                if (r.Kind != 0) {
                    st.WriteString(r.ExePath, 4);
                    st.WriteString(r.Params, 4);
                } else {
                    st.PutInteger(r.PopupLevel, 4);
                    for (qint16 flag : {r.DlImage, r.DlBgSound, r.DlVideo, r.DlActiveX, r.DlScript,
                                        r.DlJavaApplet, r.OpenNew, r.Inherit, r.Force})
                        st.PutInteger(flag != 0 ? 1 : 0, 1);
                }
            }
        });
}
