// CorvaneIE plug-in interface.
//
// A plug-in is a shared library that exports one function,
//
//     extern "C" tw::ITWUnknown* TWCreateObject(const char* classId);
//
// which returns a new object of the asked class (one reference, which the
// browser releases) or null when the library has no such class. The browser
// finds the library and the class id in a description file in its `plugin`
// folder:
//
//     [General]
//     Flag=TW_Plugin
//     [plugin]
//     FileName=libdemo.so        ; beside the description file
//     name=Demo
//     version=1.0
//     classid={01234567-89AB-CDEF-0123-456789ABCDEF}
//     Description=What it does
//
// and asks the object for ITWPlugin. Its Connect receives the host object
// (ITWInfo), through which the plug-in registers what it offers: menu
// commands (kind 1), side bands shown in the side panel (kind 2), tool bands
// shown in the tool bar area (kind 3) and commands that mouse gestures can
// run (kind 4).
//
// This header is all a plug-in needs; it uses no Qt type. Objects follow the
// rules of reference-counted interfaces: QueryInterface hands out a new
// reference (or null), every reference is given back with Release, and the
// object that QueryInterface(IID_ITWUnknown) answers is its identity. Calls
// arrive on the browser's GUI thread only. Methods answer TW_OK or a failure
// code; a plug-in method should not let a C++ exception out (the browser
// catches one, logs it and treats it as a failure).
//
// Window handles (`TWWindow`) are QWidget pointers: a plug-in that shows
// windows of its own links the same Qt 6 libraries as the browser.
// Strings are UTF-8; a string a plug-in returns stays valid until its next
// call on the same object.
#pragma once
#include <cstdint>

namespace tw {

using TWResult = int32_t;
using TWBool = int16_t;  // true is -1, false 0
using TWWindow = void*;  // a QWidget*
using TWMenu = void*;    // the browser's menu handle; only passed back to it

inline constexpr TWResult TW_OK = 0;
inline constexpr TWResult TW_E_FAIL = int32_t(0x80004005u);
inline constexpr TWResult TW_E_NOINTERFACE = int32_t(0x80004002u);
inline constexpr TWResult TW_E_POINTER = int32_t(0x80004003u);
// AddPlugin or RemovePlugin got an object lacking the interface of its kind.
inline constexpr TWResult TW_E_TYPEMISMATCH = int32_t(0x80020005u);

inline constexpr TWBool TW_TRUE = -1;
inline constexpr TWBool TW_FALSE = 0;

inline bool TWFailed(TWResult r) { return r < 0; }

// Interface ids.
inline constexpr const char* IID_ITWUnknown = "{00000000-0000-0000-C000-000000000046}";
inline constexpr const char* IID_ITWInfo = "{4FA92263-EC09-4CDB-A3B5-E30722486E7D}";
inline constexpr const char* IID_ITWEvent = "{361AC1E3-BBAA-41AA-84BB-636FD3089601}";
inline constexpr const char* IID_ITWPlugin = "{CABD5522-B05D-43D3-B7CC-8205EBBAE190}";
inline constexpr const char* IID_ITWMenuPlugin = "{DAEB7848-8BE6-494D-B835-714324D59FD6}";
inline constexpr const char* IID_ITWSideBand = "{6C47E7A3-352C-4E94-AF8A-C7B85F8A386E}";
inline constexpr const char* IID_ITWToolBand = "{C3820439-F384-40EC-B7D2-971456F8893D}";
inline constexpr const char* IID_ITWCommandPlugin = "{13CC758D-2258-4A80-A6DD-BE9C177B765A}";
// Answered by the browser objects of pages (GetForegroundWebObj, ActiveWindow).
inline constexpr const char* IID_ITWWebBrowser = "{7B0E6C1D-5A4F-4C61-9E2B-3D8F1A6C0B52}";

// Kinds for AddPlugin and RemovePlugin.
enum TWPluginKind : int32_t {
    TW_KIND_MENU = 1,
    TW_KIND_SIDEBAND = 2,
    TW_KIND_TOOLBAND = 3,
    TW_KIND_COMMAND = 4,
};

// Kinds for CreateTCmnCtrl.
enum TWControlKind : int32_t {
    TW_CTRL_TOOLBAR = 1,
    TW_CTRL_TREEVIEW = 2,
    TW_CTRL_LISTVIEW = 3,
    TW_CTRL_TABCONTROL = 4,
    TW_CTRL_STATUSBAR = 5,
    TW_CTRL_REBAR = 6,
};

struct ITWUnknown {
    // A new reference to the interface named by iid, or null.
    virtual void* QueryInterface(const char* iid) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~ITWUnknown() = default;
};

// A 32-bit ARGB picture (rows top to bottom, no padding).
struct TWIcon {
    int32_t width;
    int32_t height;
    const uint32_t* argb;
};

struct TWPoint {
    int32_t x;
    int32_t y;
};

// What a tool band tells about its size. The browser sets dwMask and reads
// ptMinSize when dwMask holds TW_DBIM_MINSIZE.
inline constexpr uint32_t TW_DBIM_MINSIZE = 0x0001;
inline constexpr uint32_t TW_DBIM_MAXSIZE = 0x0002;
inline constexpr uint32_t TW_DBIM_INTEGRAL = 0x0004;
inline constexpr uint32_t TW_DBIM_ACTUAL = 0x0008;
inline constexpr uint32_t TW_DBIM_TITLE = 0x0010;
inline constexpr uint32_t TW_DBIM_MODEFLAGS = 0x0020;
inline constexpr uint32_t TW_DBIM_BKCOLOR = 0x0040;
struct TWBandInfo {
    uint32_t dwMask;
    TWPoint ptMinSize;
    TWPoint ptMaxSize;
    TWPoint ptIntegral;
    TWPoint ptActual;
    char16_t wszTitle[256];
    uint32_t dwModeFlags;
    uint32_t crBkgnd;
};

// The browser object of a page.
struct ITWWebBrowser : ITWUnknown {
    // The page's address and title.
    virtual TWResult LocationURL(const char** url) = 0;
    virtual TWResult LocationName(const char** title) = 0;
    // Loads an address in this page.
    virtual TWResult Navigate(const char* url) = 0;
};

// The host object, handed to ITWPlugin::Connect.
struct ITWInfo : ITWUnknown {
    // The main window (a QWidget*).
    virtual TWResult GetMainWindowObj(TWWindow* window) = 0;
    // The window of the active page (a QWidget*); null with no page.
    virtual TWResult GetActiveWindow(TWWindow* window) = 0;
    // The browser object of the active page (a new reference, ask it for
    // ITWWebBrowser); null with no page.
    virtual TWResult GetForegroundWebObj(ITWUnknown** web) = 0;
    // Does nothing; answers false.
    virtual TWResult ShowPopupWindow(void* form, TWBool* shown) = 0;
    // Opens the address in a new page.
    virtual TWResult NewWebWindow(const char* url) = 0;
    // A new control of the browser's control library by TWControlKind (a
    // QObject*, owned by the caller); null for any other kind.
    virtual TWResult CreateTCmnCtrl(int32_t kind, void** control) = 0;
    // Does nothing; answers 0.
    virtual TWResult SendMessage(int32_t msg, int32_t wParam, int32_t lParam, int32_t* result) = 0;
    // Registers an object by TWPluginKind (the browser keeps a reference)
    // and answers 0 in *result; TW_E_TYPEMISMATCH when the object lacks the
    // kind's interface. Unknown kinds register nothing.
    virtual TWResult AddPlugin(ITWUnknown* object, int32_t kind, int32_t* result) = 0;
    // Unregisters the object registered under that kind (by identity).
    virtual TWResult RemovePlugin(ITWUnknown* object, int32_t kind, int32_t* result) = 0;
};

// Optional: events of the browser.
struct ITWEvent : ITWUnknown {
    // A page became active (its browser object) after another (null when
    // none); active is null when the last page has closed.
    virtual TWResult ActiveWindow(ITWUnknown* active, ITWUnknown* deactivated) = 0;
    virtual TWResult ProgramExit(int32_t value) = 0;
    virtual TWResult SendMessage(int32_t msg, int32_t wParam, int32_t lParam, int32_t* result) = 0;
};

// Every plug-in object.
struct ITWPlugin : ITWUnknown {
    virtual TWResult Connect(ITWInfo* host) = 0;
    // The plug-in's own options dialog.
    virtual TWResult ShowOption() = 0;
    virtual TWResult ShowAbout() = 0;
};

// A menu command (kind 1).
struct ITWMenuPlugin : ITWUnknown {
    virtual TWResult OnClick() = 0;
    virtual TWResult Caption(const char** text) = 0;
    // Its 16 x 16 picture, or null for none.
    virtual TWResult Icon(const TWIcon** icon) = 0;
    // Where the browser put the command's menu item.
    virtual TWResult SetMenuItem(TWMenu menu, int32_t itemId) = 0;
};

// A side band (kind 2): a window shown in the side panel.
struct ITWSideBand : ITWUnknown {
    // The side panel's band area; the band makes its window a child of it.
    virtual TWResult SetParent(TWWindow parent) = 0;
    virtual TWResult Caption(const char** text) = 0;
    virtual TWResult Show(TWBool show) = 0;
    // The band area's rectangle, in pixels.
    virtual TWResult Resize(int32_t x, int32_t y, int32_t cx, int32_t cy) = 0;
};

// A tool band (kind 3): a window shown as a band of the tool bar area.
struct ITWToolBand : ITWUnknown {
    virtual TWResult Caption(const char** text) = 0;
    virtual TWResult Show(TWBool show) = 0;
    virtual TWResult GetBandInfo(int32_t bandId, int32_t viewMode, TWBandInfo* info) = 0;
    virtual TWResult Window(TWWindow* window) = 0;
};

// A command that gestures can run (kind 4).
struct ITWCommandPlugin : ITWUnknown {
    // reserved is always 0.
    virtual TWResult Run(int32_t reserved, TWBool* result) = 0;
    virtual TWResult Caption(const char** text) = 0;
};

// A counted reference: adds nothing on adoption, releases on destruction.
template <typename T> class TWRef {
public:
    TWRef() = default;
    // Takes over a reference the caller owns.
    static TWRef Adopt(T* p)
    {
        TWRef r;
        r.m_p = p;
        return r;
    }
    // Adds a reference of its own.
    static TWRef Share(T* p)
    {
        if (p) p->AddRef();
        return Adopt(p);
    }
    TWRef(const TWRef& o) : m_p(o.m_p)
    {
        if (m_p) m_p->AddRef();
    }
    TWRef(TWRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    TWRef& operator=(TWRef o) noexcept
    {
        T* t = m_p;
        m_p = o.m_p;
        o.m_p = t;
        return *this;
    }
    ~TWRef() { reset(); }
    void reset()
    {
        if (m_p) {
            T* p = m_p;
            m_p = nullptr;
            p->Release();
        }
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Asks for another interface of the same object.
    template <typename U> TWRef<U> As(const char* iid) const
    {
        return m_p ? TWRef<U>::Adopt(static_cast<U*>(m_p->QueryInterface(iid))) : TWRef<U>();
    }

private:
    T* m_p = nullptr;
};

} // namespace tw

extern "C" {
// What a plug-in library exports.
using TWCreateObjectFn = tw::ITWUnknown* (*)(const char* classId);
}
