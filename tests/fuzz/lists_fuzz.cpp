// The stored lists of Config.dat ("urlfilter" and "pagerule") over arbitrary
// stream bytes. Contracts: the counts match the arrays; a list that was read
// survives save and load unchanged; a list that could not be read is not
// saved over (the stream keeps its bytes).
#include "FuzzSupport.h"
#include "app/AppGlobals.h"
#include "app/mSettingIO_Lists.h"
#include "platform/AppError.h"

#include <memory>

namespace {

// Two rule lists match when they have the same length and agree entry by entry, entry 0 included.
// The title, enabled state, patterns and kind are compared for every rule, the remaining fields
// only as far as the rule's kind selects them.
bool SameRules(const QList<PageRuleEntry>& a, const QList<PageRuleEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const PageRuleEntry& x = a[i];
        const PageRuleEntry& y = b[i];
        if (x.Title != y.Title || x.Enabled != y.Enabled || x.PatternCount != y.PatternCount
            || x.Patterns != y.Patterns || x.Kind != y.Kind)
            return false;
        // The kinds are equal by now, so x.Kind picks the group for both sides. Two rules of kind
        // 1 that differ only in DlImage count as the same, while two of kind 0 with that
        // difference do not.
        if (x.Kind != 0 ? (x.ExePath != y.ExePath || x.Params != y.Params)
                        : (x.PopupLevel != y.PopupLevel || x.DlImage != y.DlImage || x.DlBgSound != y.DlBgSound
                           || x.DlVideo != y.DlVideo || x.DlActiveX != y.DlActiveX || x.DlScript != y.DlScript
                           || x.DlJavaApplet != y.DlJavaApplet || x.OpenNew != y.OpenNew
                           || x.Inherit != y.Inherit || x.Force != y.Force))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const bool rules = in.Bool();
    const QByteArray bytes = in.Rest();
    AppGlobals& g = appGlobals();
    g.gAppPath = fuzz::Folder();
    const QString path = g.gAppPath + QStringLiteral("Config.dat");
    const QString stream = rules ? QStringLiteral("pagerule") : QStringLiteral("urlfilter");
    fuzz::PutStream(path, stream, bytes);

    if (!rules) {
        // The globals outlive one call of this function, so a mark left by an earlier input must
        // not decide this one.
        g.gUrlFilterUnread = false;
        LoadUrlFilter();
        // The array has one element more than the count: an empty list has count 0 and size 1.
        FUZZ_CHECK(g.gUrlFilterCount >= 0 && g.gUrlFilters.size() == g.gUrlFilterCount + 1,
                   "the filter count does not match its array");
        // Copied before the second load, which fills the same global again.
        const QStringList read = g.gUrlFilters;
        FUZZ_CHECK(SaveUrlFilter().ok == !g.gUrlFilterUnread, "the save's result does not tell what it wrote");
        if (g.gUrlFilterUnread) {
            FUZZ_CHECK(fuzz::GetStream(path, stream) == bytes, "a list that was not read was saved over");
            return 0;
        }
        LoadUrlFilter();
        FUZZ_CHECK(!g.gUrlFilterUnread && g.gUrlFilters == read, "the filter list changed in a save and load");
        return 0;
    }
    g.gPageRulesUnread = false;
    LoadPageRules();
    FUZZ_CHECK(g.gPageRuleCount >= 0 && g.gPageRules.size() == g.gPageRuleCount + 1,
               "the rule count does not match its array");
    // Starts at 1 because the rules counted by gPageRuleCount follow entry 0.
    for (qsizetype i = 1; i < g.gPageRules.size(); ++i)
        FUZZ_CHECK(g.gPageRules[i].Patterns.size() == g.gPageRules[i].PatternCount,
                   "a rule's pattern count does not match its patterns");
    const QList<PageRuleEntry> read = g.gPageRules;
    // Saving rules can throw as well as return a result; an AppError here is a failed contract,
    // whether or not the list was read.
    try {
        FUZZ_CHECK(SavePageRules().ok == !g.gPageRulesUnread, "the save's result does not tell what it wrote");
    } catch (const AppError&) {
        FUZZ_CHECK(false, "saving rules that were read failed");
    }
    if (g.gPageRulesUnread) {
        FUZZ_CHECK(fuzz::GetStream(path, stream) == bytes, "a list that was not read was saved over");
        return 0;
    }
    LoadPageRules();
    // SameRules leaves out the fields a rule's kind does not use, so a difference there is no
    // failure.
    FUZZ_CHECK(!g.gPageRulesUnread && SameRules(g.gPageRules, read), "the rules changed in a save and load");
    return 0;
}
