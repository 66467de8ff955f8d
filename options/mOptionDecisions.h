// The decisions of the options dialog that need no window: the page tree and
// its item data, the home page chosen in the general page's combo box, the
// URL filter's pattern editing, the page rules' working copy and its commit,
// and the checks made before a list is committed.
#pragma once
#include "app/AppGlobals.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace options {

// ---- Page tree -------------------------------------------------------------

inline constexpr int kPageCount = 14;

// Page indexes of the frame's page table.
enum Page : int {
    General = 0,
    BlockPop = 1,
    AddBar = 2,
    PageRule = 3,
    Mouse = 4,
    Plugin = 5,
    DragDrop = 6,
    Favorite = 7,
    Proxy = 8,
    ClsCache = 9,
    SearchBar = 10,
    Visual = 11,
    Tab = 12,
    Theme = 13,
};

// An item datum: the page in the low 16 bits, the inner tab above.
constexpr qint32 ItemDatum(int page, int tab) { return qint32(page + tab * 65536); }
int PageOfDatum(qint64 datum);
int TabOfDatum(qint64 datum);

struct TreeItem {
    const char16_t* text;
    qint32 datum;
    bool child;  // under the item before it
};
// The sixteen items in tree order.
extern const std::array<TreeItem, 16> kTreeItems;

// ---- General page ----------------------------------------------------------

// The addresses behind the combo items "网址导航", "hao123" and "360导航".
extern const std::array<const char16_t*, 3> kHomePresets;
// The combo's fixed items.
extern const std::array<const char16_t*, 4> kHomeComboItems;

// Where the combo stands for a home page: the item to select and whether
// the page is appended as a fifth item first.
struct HomeComboChoice {
    int index = 0;
    bool appendFifth = false;
};
HomeComboChoice HomePageComboChoice(const QString& indexPage, const QString& ieStartPage);
// The home page the combo's text stands for; ieStartPage is read at that
// moment by the caller.
QString HomePageFromCombo(const QString& comboText, const QString& ieStartPage);
// The Internet Explorer start page of the registry (empty when missing).
QString ReadIEStartPage();

// ---- URL filter ------------------------------------------------------------

// A typed pattern as the list keeps it: blanks trimmed, lower-cased.
QString FilterPatternFromText(const QString& typed);
// Appends the pattern unless it is empty or already listed; true when
// appended.
bool AddFilterPattern(QStringList& list, const QString& typed);

// ---- Page rules ------------------------------------------------------------

// One rule of the page-rules page's working copy: the patterns are one text.
struct PageRuleEditEntry {
    QString Title;
    qint32 Enabled = 0;
    QString UrlText;
    qint32 Kind = 0;
    qint16 Images = 0;
    qint16 BgSounds = 0;
    qint16 Videos = 0;
    qint16 Scripts = 0;
    qint16 ActiveX = 0;
    qint16 JavaApplets = 0;
    qint32 PopupLevel = 0;
    qint16 OpenNew = 0;
    qint16 Inherit = 0;
    qint16 Force = 0;
    QString ExePath;
    QString Params;
    bool operator==(const PageRuleEditEntry&) const = default;
};

// The patterns as the pattern box shows them: one a line, each but the last
// followed by ";".
QString JoinPatterns(const QStringList& patterns, int count);
// The patterns a pattern text commits: lower-cased, line breaks and blanks
// removed, split at ";", empty pieces dropped.
QStringList ParsePatterns(const QString& urlText);
// A stored rule in the working copy's form, and back.
PageRuleEditEntry EditEntryFromRule(const PageRuleEntry& rule);
PageRuleEntry RuleFromEditEntry(const PageRuleEditEntry& entry);
// The rule "添加" appends, from the program-wide switches.
PageRuleEditEntry NewPageRule(const AppGlobals& g);

// An outside program a rule names that cannot be started: empty, or no
// executable file by that path (a bare name is looked up in the search
// path).
bool ProgramIsMissing(const QString& exePath);
// The first rule (0-based) handing addresses to a program that is missing;
// -1 when none.
int FirstRuleWithMissingProgram(const QList<PageRuleEditEntry>& rules);

// ---- Proxies ---------------------------------------------------------------

// The record every new proxy starts as.
ProxyEntry NewProxyTemplate();
// A port the proxy can be used with: 1 to 65535 in decimal digits.
bool IsUsablePort(const QString& port);
// The first proxy (0-based) with an address whose port is not usable; -1
// when none.
int FirstProxyWithBadPort(const QList<ProxyEntry>& proxies);

} // namespace options
