/*
 * Carries the order, width, row breaks and visibility of the six bands between the rebar and the
 * settings file. Saving asks the rebar for each band and writes all entries together. Loading goes
 * in stages whose order matters: it checks all six entries before changing anything, sets the show
 * switches and menu checks, sorts by position, repairs a squeezed tab band and then moves the
 * bands. The rebar must already hold its bands by then, since a missing one rejects the whole
 * layout.
 */
#include "mainwindow/mRebarLayout.h"
#include "mainwindow/mPanelLayout.h"
#include "platform/numbertext.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "platform/cmnctrl_rebar.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace {
const QString kSection = QStringLiteral("Toolbars");

// Returns a reference so that the caller can set the switch. The default case serves the tab band
// 103 but also catches unknown ids, so the menu bar, 200, must be filtered out before the call.
int16_t& showSwitch(qint32 id)
{
    AppGlobals& g = appGlobals();
    switch (id) {
    case 101: return g.gShowMainToolbar;
    case 104: return g.gShowSmallToolbar;
    case 102: return g.gShowAddressbar;
    case 105: return g.gShowSearchbar;
    default: return g.gShowTabsbar;
    }
}
}  // namespace

BandLayoutEntry ParseBandEntry(const QString& text)
{
    // Forgiving on purpose of the format: "3,120" gives position 3, width 120 and both flags
    // false, and text that is no number gives 0. LoadBandLayout therefore calls
    // IsBandEntryWellFormed first.
    QStringList fields = text.split(u',');
    while (fields.size() < 4) fields.append(QString());
    BandLayoutEntry e;
    e.position = RoundHalfEven(numbertext::LeadingDecimal(fields[0]));
    e.width = RoundHalfEven(numbertext::LeadingDecimal(fields[1]));
    e.brk = numbertext::LeadingDecimal(fields[2]) != 0;
    e.hidden = numbertext::LeadingDecimal(fields[3]) != 0;
    return e;
}

bool IsBandEntryWellFormed(const QString& text)
{
    // Blanks around the number, a sign and a fraction are accepted, but digits must come before
    // the point: " -2.5 " passes, ".5" and an empty field do not.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?[0-9]+(\\.[0-9]+)?\\s*$"));
    const QStringList fields = text.split(u',');
    if (fields.size() < 4) return false;
    for (int i = 0; i < 4; ++i)
        if (!number.match(fields[i]).hasMatch()) return false;
    return true;
}

QString FormatBandEntry(const BandLayoutEntry& e)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(e.position)
        .arg(e.width)
        .arg(e.brk ? 1 : 0)
        .arg(e.hidden ? 1 : 0);
}

void SortBandEntries(std::array<BandLayoutEntry, 6>& entries)
{
    // Not a stable sort: with positions 2a, 2b, 1 the first pass swaps 2a with 1, and the result
    // is 1, 2b, 2a.
    for (size_t i = 0; i + 1 < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
            if (entries[j].position < entries[i].position) std::swap(entries[i], entries[j]);
}

bool RepairTabBandEntry(std::array<BandLayoutEntry, 6>& sorted, qint32 leastWidth)
{
    for (size_t k = 0; k < sorted.size(); ++k) {
        BandLayoutEntry& tabs = sorted[k];
        if (tabs.id != 103) continue;
        // A hidden tab band may have any width, and one of at least leastWidth needs no repair.
        if (tabs.hidden || tabs.width >= leastWidth) return false;
        tabs.brk = true;
        tabs.width = 0;
        // Without this break the next band would join the tab band's row and could squeeze it
        // again. When the tab band is last there is nothing to push down.
        if (k + 1 < sorted.size()) sorted[k + 1].brk = true;
        return true;
    }
    return false;
}

void GetBandInfo(CmnRebar& rebar, qint32 id, qint32& position, qint32& width, bool& brk,
                 bool& hidden)
{
    const int index = rebar.IdToIndex(id);
    position = index;
    // Counts the browser's own bands standing before this one. With the order 200, a plug-in's
    // band, 101, band 101 has index 2 but position 1. Index 0 needs no counting, and -1 for a band
    // that was not found is passed on as the position.
    if (index > 0) {
        position = 0;
        for (const BandKey& k : kBandKeys) {
            const int other = rebar.IdToIndex(k.id);
            if (other >= 0 && other < index) ++position;
        }
    }
    CmnRect r;
    rebar.SendRebarMessage(Rb::RB_GETRECT, index, reinterpret_cast<qintptr>(&r));
    width = r.Right - r.Left;
    const int style = rebar.GetBandStyle(index);
    brk = style & Rb::RBBS_BREAK;
    hidden = style & Rb::RBBS_HIDDEN;
}

void ApplyBandLayout(CmnRebar& rebar, const BandLayoutEntry& entry)
{
    const int index = rebar.IdToIndex(entry.id);
    // After the move the band stands at entry.position, so the calls below use that as the index;
    // the old index may now belong to another band. Entries are meant to come in ascending
    // position: a band moved left to position p shifts only bands at p or later, not the ones
    // already placed before it.
    rebar.SendRebarMessage(Rb::RB_MOVEBAND, index, entry.position);
    rebar.SetBandStyle(entry.position, Rb::RBBS_BREAK, entry.brk);
    rebar.ShowBand(entry.position, !entry.hidden, false);
    rebar.SetBandWidth(entry.position, entry.width);
}

void ReadBandEntry(cINIFile& ini, const QString& key, BandLayoutEntry& entry)
{
    const qint32 id = entry.id;
    // The parsed entry replaces the whole struct and carries id 0, which is why the id is put
    // aside first.
    entry = ParseBandEntry(ini.ReadKey(kSection, key, QStringLiteral("0,10,0,0")));
    entry.id = id;
}

qint32 SaveBandLayout(CmnRebar& rebar, cINIFile& ini, bool showTabsbar)
{
    // One write of the file for the whole layout.
    QList<profile::ProfileEdit> edits{{profile::ProfileEdit::SetKey, kSection, QStringLiteral("pDefault"), QStringLiteral("0"), {}}};
    for (const BandKey& k : kBandKeys) {
        BandLayoutEntry e;
        e.id = k.id;
        GetBandInfo(rebar, k.id, e.position, e.width, e.brk, e.hidden);
        // The tab area may sit below the pages, its band hidden here: what
        // counts is whether it is switched on.
        if (k.id == 103) e.hidden = !showTabsbar;
        edits.append({profile::ProfileEdit::SetKey, kSection, QString::fromLatin1(k.key), FormatBandEntry(e), {}});
    }
    // A failed write is logged and nothing more; the function returns 0 either way.
    LogSaveResult(QStringLiteral("SaveBandLayout"), ini.WriteEdits(edits));
    return 0;
}

qint32 LoadBandLayout(CmnRebar& rebar, cINIFile& ini, qint32 leastTabWidth)
{
    // A missing pDefault reads as 1, so the built-in layout stays until SaveBandLayout has written
    // its "0".
    if (ini.ReadInt(kSection, QStringLiteral("pDefault"), 1) == 1) return 0;
    std::array<BandLayoutEntry, 6> entries;
    // A damaged layout would scatter the bars (every damaged entry lands at
    // position 0); it is not applied at all.
    const auto setAside = [](const QString& key, const QString& text, const char* why) {
        appGlobals().gErrorLog.AddLog(QStringLiteral("LoadBandLayout\tthe saved band layout is set aside, the built-in "
                                                     "one stays: ") +
                                          key + QStringLiteral("=\"") + text.left(40) + QStringLiteral("\" ") +
                                          QLatin1String(why),
                                      true);
        return 0;
    };
    QList<qint32> positions;
    // This pass only reads and checks. No switch, menu item or band has been touched when it
    // returns early, so a rejected layout leaves everything as it was.
    for (size_t i = 0; i < kBandKeys.size(); ++i) {
        const QString key = QString::fromLatin1(kBandKeys[i].key);
        const QString text = ini.ReadKey(kSection, key, QString());
        if (!IsBandEntryWellFormed(text)) return setAside(key, text, "is missing or not four numbers");
        entries[i] = ParseBandEntry(text);
        entries[i].id = kBandKeys[i].id;
        if (rebar.IdToIndex(entries[i].id) < 0) return setAside(key, text, "names a band the bars lack");
        if (entries[i].position < 0 || entries[i].position >= rebar.BandCount())
            return setAside(key, text, "places the band outside the bars");
        // Position 2 given to two bands would make the second move push the first away, so
        // duplicates reject the layout.
        if (positions.contains(entries[i].position))
            return setAside(key, text, "places the band where another one stands");
        positions.append(entries[i].position);
    }
    cPopMenu* menu = uikitGlobals().gToolbarsMenu.get();
    // From here on the layout is accepted. entries[i] still belongs to kBandKeys[i], which this
    // loop relies on, so the sort has to wait until after it.
    for (size_t i = 0; i < kBandKeys.size(); ++i) {
        const BandKey& k = kBandKeys[i];
        if (k.id == 200) {
            // The menu bar is never hidden by a saved layout.
            entries[i].hidden = false;
            continue;
        }
        const bool shown = !entries[i].hidden;
        // The show switches are kept as -1 for on and 0 for off.
        showSwitch(k.id) = shown ? -1 : 0;
        if (menu) menu->CheckItem(UINT(k.menuItem), shown, true);
    }
    SortBandEntries(entries);
    // The stored text is fetched for the log line, because the repair overwrites the width in the
    // entry.
    const QString savedTabs = ini.ReadKey(kSection, QStringLiteral("pTabs"), QString());
    // Needs the sorted order, as the band that gets the following row is simply the next element.
    // With a least width of 60, a shown tab band saved with width 20 becomes width 0 with a break.
    if (RepairTabBandEntry(entries, leastTabWidth))
        appGlobals().gErrorLog.AddLog(QStringLiteral("LoadBandLayout\tthe saved tab area pTabs=") + savedTabs +
                                          QStringLiteral(" is too narrow to show a tab: it has a row of its own again"),
                                      true);
    for (const BandLayoutEntry& e : entries) ApplyBandLayout(rebar, e);
    return 0;
}
