/*
 * Works out the options dialog's answers from plain values, apart from a registry read and a look
 * at the file system for a rule's program. Page rules make a round trip: EditEntryFromRule joins
 * the patterns into one text for editing, and RuleFromEditEntry parses that text back, both
 * copying the flags through one shared table. The checks made before a commit return the index of
 * the first unusable entry, or -1.
 */
#include "options/mOptionDecisions.h"

#include "app/mReg.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>

namespace options {

int PageOfDatum(qint64 datum) { return int(datum & 0xFFFF); }

// Rounds rather than shifts, which gives the tab as long as the page stays below 32768: page 3,
// tab 1 is 65539, and 65539 / 65536 is just over 1, hence 1.
int TabOfDatum(qint64 datum) { return int(std::nearbyint(double(datum) / 65536.0)); }

// The order is that of the tree, not of the page numbers, so a page is found through the datum and
// not by position. A child shares its parent's page and differs in the tab.
const std::array<TreeItem, 16> kTreeItems{{
    {u"通用设置", ItemDatum(General, 0), false},
    {u"过滤设置", ItemDatum(BlockPop, 0), false},
    {u"地址栏", ItemDatum(AddBar, 0), false},
    {u"搜索栏", ItemDatum(SearchBar, 0), false},
    {u"标签栏", ItemDatum(Tab, 0), false},
    {u"安全和隐私", ItemDatum(ClsCache, 0), false},
    {u"外观设置", ItemDatum(Visual, 0), false},
    {u"主题设置", ItemDatum(Theme, 0), false},
    {u"页面属性", ItemDatum(PageRule, 0), false},
    {u"页面规则", ItemDatum(PageRule, 1), true},
    {u"鼠标设置", ItemDatum(Mouse, 0), false},
    {u"鼠标手势", ItemDatum(Mouse, 1), true},
    {u"插件", ItemDatum(Plugin, 0), false},
    {u"拖拽", ItemDatum(DragDrop, 0), false},
    {u"收藏夹", ItemDatum(Favorite, 0), false},
    {u"代理设置", ItemDatum(Proxy, 0), false},
}};

// ---- General page ----------------------------------------------------------

const std::array<const char16_t*, 3> kHomePresets{{
    u"https://123.sogou.com/",
    u"https://www.hao123.com/",
    u"https://hao.360.com/",
}};

const std::array<const char16_t*, 4> kHomeComboItems{{u"网址导航", u"hao123", u"360导航", u"获取IE主页"}};

HomeComboChoice HomePageComboChoice(const QString& indexPage, const QString& ieStartPage)
{
    HomeComboChoice choice;
    if (indexPage.isEmpty())
        return choice;
    for (int i = 0; i < 3; ++i)
        if (indexPage == QString::fromUtf16(kHomePresets[size_t(i)])) {
            choice.index = i;
            return choice;
        }
    // Tested after the presets, so a start page equal to a preset selects the preset's item. An
    // empty start page cannot match, since an empty indexPage has already returned index 0.
    if (indexPage == ieStartPage) {
        choice.index = 3;
        return choice;
    }
    choice.appendFifth = true;
    // The fixed items take 0 to 3, so 4 is valid only once the caller has appended the page.
    choice.index = 4;
    return choice;
}

QString HomePageFromCombo(const QString& comboText, const QString& ieStartPage)
{
    const QString trimmed = comboText.trimmed();
    for (int i = 0; i < 3; ++i)
        if (trimmed == QString::fromUtf16(kHomeComboItems[size_t(i)]))
            return QString::fromUtf16(kHomePresets[size_t(i)]);
    if (trimmed == QString::fromUtf16(kHomeComboItems[3]))
        return ieStartPage;
    // Trimming serves the comparison only; other text comes back as typed, outer blanks included.
    return comboText;
}

QString ReadIEStartPage()
{
    return ReadRegistryString(HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main"),
                              QStringLiteral("Start Page"));
}

// ---- URL filter ------------------------------------------------------------

QString FilterPatternFromText(const QString& typed) { return typed.trimmed().toLower(); }

bool AddFilterPattern(QStringList& list, const QString& typed)
{
    // Normalised before the lookup, which is case-sensitive: " ADS " is refused when "ads" is
    // listed.
    const QString s = FilterPatternFromText(typed);
    if (s.isEmpty() || list.contains(s))
        return false;
    list.append(s);
    return true;
}

// ---- Page rules ------------------------------------------------------------

QString JoinPatterns(const QStringList& patterns, int count)
{
    // The count is stored apart from the list and may exceed it, while at() must not go past the
    // end.
    count = std::min<int>(count, int(patterns.size()));
    QStringList shown;
    for (int i = 0; i < count; ++i)
        shown << patterns.at(i);
    return shown.join(QStringLiteral(";\n"));
}

QStringList ParsePatterns(const QString& urlText)
{
    QString text = urlText.toLower();
    // Line breaks of any form (the box keeps LF; a pasted text may bring
    // CR LF or CR) and blanks are no part of a pattern.
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    // "A.com; b.com;" yields a.com and b.com; the piece after the last semicolon is empty and is
    // dropped.
    QStringList kept;
    for (const QString& piece : text.split(QLatin1Char(';')))
        if (!piece.isEmpty())
            kept << piece;
    return kept;
}

namespace {
// The page-property fields of a rule, in the working copy and in the list.
struct FlagField {
    qint16 PageRuleEditEntry::*edit;
    int16_t PageRuleEntry::*stored;
};
// Serves both directions of the copy, so a flag added here is carried each way. PopupLevel is a
// qint32 and cannot join the qint16 rows, so it is copied separately.
constexpr std::array<FlagField, 9> kFlagFields{{
    {&PageRuleEditEntry::Images, &PageRuleEntry::DlImage},
    {&PageRuleEditEntry::BgSounds, &PageRuleEntry::DlBgSound},
    {&PageRuleEditEntry::Videos, &PageRuleEntry::DlVideo},
    {&PageRuleEditEntry::Scripts, &PageRuleEntry::DlScript},
    {&PageRuleEditEntry::ActiveX, &PageRuleEntry::DlActiveX},
    {&PageRuleEditEntry::JavaApplets, &PageRuleEntry::DlJavaApplet},
    {&PageRuleEditEntry::OpenNew, &PageRuleEntry::OpenNew},
    {&PageRuleEditEntry::Inherit, &PageRuleEntry::Inherit},
    {&PageRuleEditEntry::Force, &PageRuleEntry::Force},
}};
} // namespace

PageRuleEditEntry EditEntryFromRule(const PageRuleEntry& rule)
{
    PageRuleEditEntry e;
    e.Title = rule.Title;
    e.Enabled = rule.Enabled;
    e.Kind = rule.Kind;
    e.UrlText = JoinPatterns(rule.Patterns, rule.PatternCount);
    // A rule of nonzero Kind carries the program and its parameters; its page flags stay at their
    // defaults, and RuleFromEditEntry leaves them out likewise.
    if (rule.Kind != 0) {
        e.ExePath = rule.ExePath;
        e.Params = rule.Params;
        return e;
    }
    for (const FlagField& f : kFlagFields)
        e.*f.edit = rule.*f.stored;
    e.PopupLevel = rule.PopupLevel;
    return e;
}

PageRuleEntry RuleFromEditEntry(const PageRuleEditEntry& e)
{
    PageRuleEntry r;
    r.Title = e.Title;
    r.Enabled = e.Enabled;
    r.Kind = e.Kind;
    r.Patterns = ParsePatterns(e.UrlText);
    r.PatternCount = qint32(r.Patterns.size());
    if (e.Kind != 0) {
        r.ExePath = e.ExePath;
        r.Params = e.Params;
        return r;
    }
    for (const FlagField& f : kFlagFields)
        r.*f.stored = e.*f.edit;
    r.PopupLevel = e.PopupLevel;
    return r;
}

PageRuleEditEntry NewPageRule(const AppGlobals& g)
{
    PageRuleEditEntry e;
    e.Title = QStringLiteral("新建规则");
    e.Enabled = 1;
    e.Kind = 0;
    e.Images = g.gDlctlImage;
    e.BgSounds = g.gDlctlBgSound;
    e.Videos = g.gDlctlVideo;
    e.Scripts = g.gDlctlScript;
    e.ActiveX = g.gDlctlActiveX;
    e.JavaApplets = g.gDlctlJavaApplet;
    e.PopupLevel = g.gPreventPopWindow;
    e.OpenNew = 0;
    e.Inherit = -1;
    e.Force = 0;
    // Matters only if the rule is switched to a nonzero Kind; for Kind 0 RuleFromEditEntry does
    // not store it.
    e.Params = QStringLiteral("%url%");
    return e;
}

bool ProgramIsMissing(const QString& exePath)
{
    const QString path = exePath.trimmed();
    if (path.isEmpty())
        return true;
    if (!path.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(path).isEmpty();
    const QFileInfo info(path);
    // A directory can have the execute permission too, so both tests are needed.
    return !info.isFile() || !info.isExecutable();
}

int FirstRuleWithMissingProgram(const QList<PageRuleEditEntry>& rules)
{
    for (int i = 0; i < rules.size(); ++i)
        if (rules.at(i).Kind != 0 && ProgramIsMissing(rules.at(i).ExePath))
            return i;
    return -1;
}

// ---- Proxies ---------------------------------------------------------------

ProxyEntry NewProxyTemplate()
{
    ProxyEntry p;
    p.Name = QStringLiteral("New Proxy");
    p.ByPass = 0;
    return p;
}

bool IsUsablePort(const QString& port)
{
    const QString t = port.trimmed();
    // Five digits at most keep toInt from overflowing; 65536 to 99999 fall to the range test
    // below, and 00080 passes as 80.
    if (t.isEmpty() || t.size() > 5)
        return false;
    // Rejects a sign, which toInt would accept, and digits outside ASCII.
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const int n = t.toInt();
    return n >= 1 && n <= 65535;
}

int FirstProxyWithBadPort(const QList<ProxyEntry>& proxies)
{
    // An entry without an address is passed over, whatever its port holds.
    for (int i = 0; i < proxies.size(); ++i)
        if (!proxies.at(i).Address.trimmed().isEmpty() && !IsUsablePort(proxies.at(i).Port))
            return i;
    return -1;
}

} // namespace options
