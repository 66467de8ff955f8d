// A sample plug-in of one kind (SAMPLE_KIND), or a broken library, for the
// plug-in tests. Everything it is asked is appended to a log the tests read
// through the exported TWSampleLog.
#include "input/plugin/TWPluginLib.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

using namespace tw;

namespace {

// Built on first use and shared by every object of this library, so entries from before and after
// an object's life end up in the same string.
std::string& sampleLog()
{
    static std::string log;
    return log;
}
// Entries run together with ";" after each, so creating and then connecting gives
// "Create(id);Connect;" at the start.
void note(const std::string& s) { sampleLog() += s + ";"; }

// A null on either side compares unequal, so an unset environment variable or a null id matches
// nothing instead of reaching strcmp.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// 16 is a menu plug-in that crashes in the call that the environment
// variable SAMPLE_PLUGIN_CRASH_IN names ("ActiveWindow", "OnClick" ...).
constexpr int kKind = SAMPLE_KIND == 16 ? 1 : SAMPLE_KIND;
// Kind 16 has become 1 in kKind, so that every kind test treats it as a menu plug-in; this flag
// alone keeps the difference.
constexpr bool kCrashesInCall = SAMPLE_KIND == 16;

// Called before note() in the calls that use both, so a call that crashes leaves no entry of its
// own in the log.
void crashIn(const char* call)
{
    if (kCrashesInCall && same(std::getenv("SAMPLE_PLUGIN_CRASH_IN"), call)) {
        // Both volatiles matter: without them the compiler may drop the write through a null
        // pointer, and nothing would crash.
        static volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
}

// One object answering the plug-in interface and the interface of its kind.
class Sample final : public ITWPlugin,
                     public ITWEvent,
                     public ITWMenuPlugin,
                     public ITWSideBand,
                     public ITWToolBand,
                     public ITWCommandPlugin {
public:
    // Answers only for the interfaces of the built kind. Each cast selects the base whose address
    // the caller will use, since the void* result has lost its type and the bases lie at different
    // addresses. Kind 11 still answers for IID_ITWUnknown but denies being an ITWPlugin; kind 12
    // passes as a command plug-in.
    void* QueryInterface(const char* iid) override
    {
        void* p = nullptr;
        if (same(iid, IID_ITWUnknown)) p = static_cast<ITWPlugin*>(this);
        else if (same(iid, IID_ITWPlugin) && kKind != 11) p = static_cast<ITWPlugin*>(this);
        else if (same(iid, IID_ITWEvent) && kKind == 1) p = static_cast<ITWEvent*>(this);
        else if (same(iid, IID_ITWMenuPlugin) && kKind == 1) p = static_cast<ITWMenuPlugin*>(this);
        else if (same(iid, IID_ITWSideBand) && kKind == 2) p = static_cast<ITWSideBand*>(this);
        else if (same(iid, IID_ITWToolBand) && kKind == 3) p = static_cast<ITWToolBand*>(this);
        else if (same(iid, IID_ITWCommandPlugin) && (kKind == 4 || kKind == 12)) p = static_cast<ITWCommandPlugin*>(this);
        // Each successful answer carries a reference that the caller must release; a refused one
        // leaves the count alone.
        if (p) ++m_refs;
        return p;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        // The new count is kept in a local because m_refs is gone once the object has deleted
        // itself.
        const uint32_t left = --m_refs;
        if (left == 0) {
            note("Release");
            delete this;
        }
        return left;
    }

    Sample()
    {
        if (kKind == 14) {
            // A plug-in with a fault in its constructor: a write to nowhere.
            static volatile int* volatile nowhere = nullptr;
            *nowhere = 1;
        }
    }

    // ITWPlugin
    TWResult Connect(ITWInfo* host) override
    {
        crashIn("Connect");
        note("Connect");
        // "Connect" is already in the log here, so a test can tell a call that hangs from one that
        // never came.
        while (kKind == 15) // a plug-in that never answers
            std::this_thread::sleep_for(std::chrono::seconds(1));
        // Thrown before the host is stored or AddPlugin is called, so m_host stays null.
        if (kKind == 12) throw std::runtime_error("sample plug-in refuses to connect");
        // Stored before AddPlugin, so a call coming back from inside it already finds the host.
        // The pointer is neither counted nor freed here.
        m_host = host;
        int32_t answer = 0;
        // Kinds other than 1, 2 and 3 register as commands: 11 does, for example, while 16 arrives
        // here as 1 and registers as a menu.
        const int32_t kind = kKind == 1 ? TW_KIND_MENU : kKind == 2 ? TW_KIND_SIDEBAND : kKind == 3 ? TW_KIND_TOOLBAND : TW_KIND_COMMAND;
        const TWResult r = host->AddPlugin(static_cast<ITWPlugin*>(this), kind, &answer);
        // The host's answer is only logged; Connect reports success even when AddPlugin did not.
        note("AddPlugin=" + std::to_string(r));
        return TW_OK;
    }
    TWResult ShowOption() override
    {
        crashIn("ShowOption");
        note("ShowOption");
        return TW_OK;
    }
    TWResult ShowAbout() override { return TW_OK; }

    // ITWEvent
    TWResult ActiveWindow(ITWUnknown* active, ITWUnknown* deactivated) override
    {
        crashIn("ActiveWindow");
        std::string text = "ActiveWindow(";
        text += describe(active) + "," + describe(deactivated) + ")";
        note(text);
        return TW_OK;
    }
    TWResult ProgramExit(int32_t) override
    {
        crashIn("ProgramExit");
        return TW_OK;
    }
    TWResult SendMessage(int32_t, int32_t, int32_t, int32_t* result) override
    {
        if (result) *result = 0;
        return TW_OK;
    }

    // ITWMenuPlugin
    TWResult OnClick() override
    {
        crashIn("OnClick");
        // Logged before the page opens, so that whatever the host reports during NewWebWindow
        // follows it in the log.
        note("OnClick");
        // Opens a page, as a real menu command might.
        if (m_host) m_host->NewWebWindow("about:blank#sample-menu");
        return TW_OK;
    }
    TWResult Caption(const char** text) override
    {
        crashIn("Caption");
        if (kKind == 12) throw std::runtime_error("no caption");
        // Static, because the caller reads the text after the return. Kinds outside 1 to 4 use
        // entry 0.
        static const char* captions[] = {"", "示例菜单命令", "示例侧边栏", "示例工具栏", "示例命令"};
        *text = captions[kKind >= 1 && kKind <= 4 ? kKind : 0];
        return TW_OK;
    }
    TWResult Icon(const TWIcon** icon) override
    {
        // The host receives a pointer to these pixels, not a copy, so they must outlive the call.
        static uint32_t pixels[16 * 16];
        for (uint32_t& p : pixels) p = 0xFFCC2222u;
        static const TWIcon picture{16, 16, pixels};
        *icon = &picture;
        return TW_OK;
    }
    TWResult SetMenuItem(TWMenu, int32_t itemId) override
    {
        note("SetMenuItem(" + std::to_string(itemId) + ")");
        return TW_OK;
    }

    // ITWSideBand
    TWResult SetParent(TWWindow parent) override
    {
        note(parent ? "SetParent(window)" : "SetParent(null)");
        // Qt hides a widget when its parent changes, so the band needs a Show call after this one
        // to be seen.
        band()->setParent(static_cast<QWidget*>(parent));
        return TW_OK;
    }
    TWResult Show(TWBool show) override
    {
        note("Show(" + std::to_string(show) + ")");
        band()->setVisible(show != TW_FALSE);
        return TW_OK;
    }
    TWResult Resize(int32_t x, int32_t y, int32_t cx, int32_t cy) override
    {
        note("Resize(" + std::to_string(cx) + "x" + std::to_string(cy) + ")");
        band()->setGeometry(x, y, cx, cy);
        return TW_OK;
    }

    // ITWToolBand
    TWResult GetBandInfo(int32_t bandId, int32_t, TWBandInfo* info) override
    {
        note("GetBandInfo(" + std::to_string(bandId) + ")");
        // The size is filled in only when the mask asks for it; other fields stay as the host set
        // them.
        if (info->dwMask & TW_DBIM_MINSIZE) info->ptMinSize = {120, 22};
        return TW_OK;
    }
    TWResult Window(TWWindow* window) override
    {
        *window = band();
        return TW_OK;
    }

    // ITWCommandPlugin
    TWResult Run(int32_t reserved, TWBool* result) override
    {
        // Thrown before the note, so a failed run leaves no "Run" entry.
        if (kKind == 12) throw std::runtime_error("command failed");
        note("Run(" + std::to_string(reserved) + ")");
        *result = TW_TRUE;
        return TW_OK;
    }

private:
    // Private, so that Release is the only way to destroy the object. If a Qt parent has already
    // deleted the band, the QPointer is null and the delete does nothing.
    ~Sample() { delete m_band; }

    // Made on first request, so kinds without a band create no widget. After a parent has deleted
    // the label, the next call makes a new one.
    QWidget* band()
    {
        if (!m_band) {
            m_band = new QLabel(QString::fromUtf8(kKind == 2 ? "示例侧边栏" : "示例工具栏"));
            m_band->setObjectName(QStringLiteral("sampleBand"));
        }
        return m_band;
    }

    // Gives "null" for no page, "?" for an object without the browser interface and "gone" when no
    // address can be had.
    static std::string describe(ITWUnknown* web)
    {
        if (!web) return "null";
        auto* browser = static_cast<ITWWebBrowser*>(web->QueryInterface(IID_ITWWebBrowser));
        if (!browser) return "?";
        const char* url = nullptr;
        // Copied into a string before Release, so url is not read once the browser's reference has
        // been given back.
        const std::string text = browser->LocationURL(&url) == TW_OK && url ? url : "gone";
        browser->Release();
        return text;
    }

    // Starts at 0; TWCreateObject adds the first reference.
    uint32_t m_refs = 0;
    ITWInfo* m_host = nullptr;
    QPointer<QWidget> m_band;
};

} // namespace

// The pointer holds only until the log next changes or is cleared; a reader that needs the text
// longer must copy it.
extern "C" __attribute__((visibility("default"))) const char* TWSampleLog() { return sampleLog().c_str(); }
extern "C" __attribute__((visibility("default"))) void TWSampleClearLog() { sampleLog().clear(); }

#if SAMPLE_KIND != 13
// Kind 13 is built without this entry point, whereas kind 10 has it, logs the request and returns
// no object.
extern "C" __attribute__((visibility("default"))) ITWUnknown* TWCreateObject(const char* classId)
{
    note(std::string("Create(") + (classId ? classId : "") + ")");
    if (kKind == 10) return nullptr;
    auto* object = new Sample;
    // Raises the count from 0 to 1; that reference belongs to the caller, whose last Release
    // deletes the object.
    object->AddRef();
    return static_cast<ITWPlugin*>(object);
}
#endif
