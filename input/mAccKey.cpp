#include "input/mAccKey.h"

using namespace hook;

namespace {

constexpr unsigned char kPlain = FVIRTKEY | FNOINVERT;          // 0x03
constexpr unsigned char kCtrl = FVIRTKEY | FNOINVERT | FCONTROL; // 0x0B

constexpr std::array<ACCEL, kBrowserAcceleratorCount> kEntries = {{
    {kCtrl, 'B', 1},            // new blank page
    {kCtrl, 'O', 4},            // open a file
    {kCtrl, 'S', 5},            // save the page as
    {kCtrl, 'W', 6},            // close the current page
    {kCtrl, 'P', 87},           // print the page
    {kPlain, 0x7B, 31},         // F12: hide the main window
    {kPlain, 0x7A, 32},         // F11: full screen
    {kCtrl, 'E', 56},           // hide the page's embedded objects
    {kCtrl, 'G', 46},           // collection board
    {kCtrl, 'H', 58},           // clear the page's mouse restrictions
    {kPlain, 0x71, 211},        // F2: previous tab
    {kPlain, 0x72, 212},        // F3: next tab
    {kPlain, 0x70, 402},        // F1: online help
    {kPlain, 0x73, 6},          // F4: close the current page
    {kCtrl, 'D', 34},           // add the page to the favourites
    {0, 0, 0},                  // empty
    {kCtrl, VK_OEM_PLUS, 5002}, // enlarge the page
    {kCtrl, VK_OEM_MINUS, 5001} // reduce the page
}};

} // namespace

const std::array<ACCEL, kBrowserAcceleratorCount>& BrowserAcceleratorEntries() { return kEntries; }

HACCEL CreateBrowserAccelerators() { return CreateAcceleratorTable(kEntries.data(), int(kEntries.size())); }
