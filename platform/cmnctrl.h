// The common controls of the browser's bars and views: toolbar, rebar,
// status bar, tree view, list view with check boxes and tab control. They
// keep the operations, style bits and state values of the Windows common
// controls their callers were written against; events are Qt signals named
// after the control events.
//
// An object is made by class id (CmnCtrlCreateObject) and has no parent
// until its Create operation gives it one; an object never created must be
// deleted by its holder.
#pragma once
#include <QObject>
#include <QString>
#include <any>
#include <map>

// A rectangle as the controls report it: right and bottom are exclusive,
// so width = Right - Left.
struct CmnRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const CmnRect&) const = default;
};

// Class ids of the controls.
namespace CmnClsid {
inline constexpr const char* Toolbar = "{124F39D6-BEC5-4EF7-97FF-2DF7D4ADE7E4}";
inline constexpr const char* Rebar = "{64874762-4A0E-4ECD-ADCF-9DC5DDA46740}";
inline constexpr const char* StatusBar = "{024AB8AD-99CC-43C0-96B4-5C32CC26CDC0}";
inline constexpr const char* TreeView = "{3A5E9FAD-36E7-49E6-A344-DDBE0FE2ECB2}";
inline constexpr const char* ListView = "{5640DAF3-B3D9-4210-BA9A-33A3B124D682}";
inline constexpr const char* TabCtrl = "{ED9024E8-15AA-409D-A890-F813E3D2DB1F}";
}  // namespace CmnClsid

// Toolbar styles, button styles and button states.
namespace Tb {
inline constexpr int TBSTYLE_TOOLTIPS = 0x100;
inline constexpr int TBSTYLE_FLAT = 0x800;
inline constexpr int TBSTYLE_LIST = 0x1000;
inline constexpr int TBSTYLE_TRANSPARENT = 0x8000;
inline constexpr int TBSTYLE_EX_DRAWDDARROWS = 0x1;
inline constexpr int TBSTYLE_EX_MIXEDBUTTONS = 0x8;
inline constexpr int BTNS_SEP = 0x1;
inline constexpr int BTNS_CHECK = 0x2;
inline constexpr int BTNS_DROPDOWN = 0x8;
inline constexpr int BTNS_AUTOSIZE = 0x10;
inline constexpr int BTNS_SHOWTEXT = 0x40;
inline constexpr int BTNS_WHOLEDROPDOWN = 0x80;
inline constexpr int TBSTATE_CHECKED = 0x1;
inline constexpr int TBSTATE_PRESSED = 0x2;
inline constexpr int TBSTATE_ENABLED = 0x4;
inline constexpr int TBSTATE_HIDDEN = 0x8;
inline constexpr int I_IMAGENONE = -2;
// Image list kinds of SetImageList.
inline constexpr int ImgNormal = 0;
inline constexpr int ImgHot = 1;
inline constexpr int ImgDisabled = 2;
}  // namespace Tb

// Rebar band styles and messages.
namespace Rb {
inline constexpr int RBBS_BREAK = 0x1;
inline constexpr int RBBS_HIDDEN = 0x8;
inline constexpr int RBBS_GRIPPERALWAYS = 0x80;
inline constexpr int RBBS_USECHEVRON = 0x200;
inline constexpr int RB_SETBANDINFOA = 0x406;
inline constexpr int RB_GETRECT = 0x409;
inline constexpr int RBBIM_CHILD = 0x10;
inline constexpr int RBBIM_ID = 0x100;
inline constexpr int RB_GETBANDCOUNT = 0x40C;
inline constexpr int RB_MOVEBAND = 0x427;
inline constexpr int RBN_CHILDSIZE = -839;
}  // namespace Rb

// The keyed object store every control carries ("Tags"): any value under a
// text key. Keys compare exactly.
class CmnTags {
public:
    void Add(const QString& key, std::any value) { m_items[key] = std::move(value); }
    void Remove(const QString& key) { m_items.erase(key); }
    bool Exists(const QString& key) const { return m_items.count(key) != 0; }
    // The value under key, or an empty any.
    std::any Item(const QString& key) const {
        auto it = m_items.find(key);
        return it == m_items.end() ? std::any() : it->second;
    }
    // The value under key as T, or a default T when missing or of another type.
    template <class T>
    T ItemAs(const QString& key) const {
        auto it = m_items.find(key);
        if (it == m_items.end()) return T();
        if (const T* p = std::any_cast<T>(&it->second)) return *p;
        return T();
    }
    int Count() const { return int(m_items.size()); }

private:
    std::map<QString, std::any> m_items;
};

// Makes the control of that class id, or null for an unknown id.
QObject* CmnCtrlCreateObject(const QString& clsid);
