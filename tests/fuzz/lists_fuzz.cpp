// The stored lists of Config.dat ("urlfilter" and "pagerule") over arbitrary
// stream bytes. Contracts: the counts match the arrays; a list that was read
// survives save and load unchanged; a list that could not be read is not
// saved over (the stream keeps its bytes).
#include "FuzzSupport.h"
#include "app/AppGlobals.h"
#include "app/mSettingIO_Lists.h"
#include "platform/AppError.h"
#include "platform/storage.h"

#include <memory>

using namespace storage;

namespace {

constexpr uint32_t kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

void PutStream(const QString& path, const QString& name, const QByteArray& bytes)
{
    QFile::remove(path);
    std::shared_ptr<IStorage> root;
    FUZZ_CHECK(SUCCEEDED(StgCreateDocfile(path, kMode, &root)), "cannot create Config.dat");
    std::shared_ptr<IStream> stream;
    FUZZ_CHECK(SUCCEEDED(root->CreateStream(name, kMode, &stream)), "cannot create a stream");
    uint32_t written = 0;
    FUZZ_CHECK(SUCCEEDED(stream->Write(bytes.constData(), uint32_t(bytes.size()), &written)), "cannot write");
}

QByteArray GetStream(const QString& path, const QString& name)
{
    std::shared_ptr<IStorage> root;
    FUZZ_CHECK(SUCCEEDED(StgOpenStorage(path, kMode, &root)), "cannot open Config.dat");
    std::shared_ptr<IStream> stream;
    FUZZ_CHECK(SUCCEEDED(root->OpenStream(name, kMode, &stream)), "a stream is gone");
    QByteArray out;
    char buffer[4096];
    uint32_t got = 0;
    do {
        FUZZ_CHECK(SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)), "a read failed");
        out.append(buffer, got);
    } while (got > 0);
    return out;
}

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
    PutStream(path, stream, bytes);

    if (!rules) {
        g.gUrlFilterUnread = false;
        LoadUrlFilter();
        FUZZ_CHECK(g.gUrlFilterCount >= 0 && g.gUrlFilters.size() == g.gUrlFilterCount + 1,
                   "the filter count does not match its array");
        const QStringList read = g.gUrlFilters;
        SaveUrlFilter();
        if (g.gUrlFilterUnread) {
            FUZZ_CHECK(GetStream(path, stream) == bytes, "a list that was not read was saved over");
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
    for (qsizetype i = 1; i < g.gPageRules.size(); ++i)
        FUZZ_CHECK(g.gPageRules[i].Patterns.size() == g.gPageRules[i].PatternCount,
                   "a rule's pattern count does not match its patterns");
    const QList<PageRuleEntry> read = g.gPageRules;
    try {
        SavePageRules();
    } catch (const AppError&) {
        FUZZ_CHECK(false, "saving rules that were read failed");
    }
    if (g.gPageRulesUnread) {
        FUZZ_CHECK(GetStream(path, stream) == bytes, "a list that was not read was saved over");
        return 0;
    }
    LoadPageRules();
    FUZZ_CHECK(!g.gPageRulesUnread && SameRules(g.gPageRules, read), "the rules changed in a save and load");
    return 0;
}
