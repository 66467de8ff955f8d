// The settings variables, stored lists and helpers of the application shell
// (and the key state of the input subsystem) that the page host reads. The
// names and types are those of the shell's own globals; this header gathers
// them in one place so that the page host refers to them through
// shellSettings() alone.
#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// One page rule of the stream "pagerule" of Config.dat.
struct PageRuleEntry {
    QString Title;
    int32_t Enabled = 0;      // 1: the rule is on
    int32_t PatternCount = 0;
    QStringList Patterns;     // 0 .. PatternCount - 1, lower case, "*" as wildcard
    int32_t Kind = 0;         // 0 page properties, 1 outside program
    int16_t DlImage = 0;
    int16_t DlBgSound = 0;
    int16_t DlVideo = 0;
    int16_t DlScript = 0;
    int16_t DlActiveX = 0;
    int16_t DlJavaApplet = 0;
    int32_t PopupLevel = 0;
    int16_t OpenNew = 0;
    int16_t Inherit = 0;
    int16_t Force = 0;
    QString ExePath;
    QString Params;           // "%url%" stands for the address
};

// The program's error log as the page host uses it: one line per failure.
class PageHostLog {
public:
    void AddLog(const QString& nLog, bool AddTime = false) noexcept;
};

struct ShellSettings {
    // The program title: caption of the page's message boxes.
    QString gAppTitle = QStringLiteral("澜钧浏览器");

    // [DownloadControl]: the switches every new page starts with (-1 true).
    int16_t gDlctlImage = -1;
    int16_t gDlctlBgSound = -1;
    int16_t gDlctlVideo = -1;
    int16_t gDlctlScript = -1;
    int16_t gDlctlActiveX = -1;
    int16_t gDlctlJavaApplet = -1;
    int16_t gDlctlDlActiveX = 0;

    // [WebAutoRun]
    int32_t gCmdNoFloat = 0;
    int32_t gCmdNoObject = 0;
    int32_t gCmdNoMouseLimit = 0;

    // [Other]
    int32_t gLockPresentWeb = 0;
    int32_t gPreventPopWindow = 2;
    int32_t gBlockWebDialog = 1;
    int32_t gEnableUrlFilter = 1;
    int32_t gEnablePageRule = 1;

    // [Favorite]
    int32_t gFavUseDefaultPath = 1;
    QString gFavCustomPath;

    // [MouseEvent]
    int32_t gEnableDragLink = 1;

    // Stream "urlfilter": entries 1 .. gUrlFilterCount, entry 0 empty.
    QStringList gUrlFilters{QString()};
    int32_t gUrlFilterCount = 0;
    // Stream "pagerule": entries 1 .. gPageRuleCount, entry 0 empty.
    QList<PageRuleEntry> gPageRules{PageRuleEntry{}};
    int32_t gPageRuleCount = 0;

    PageHostLog gErrorLog;
};

ShellSettings& shellSettings();
void resetShellSettings();

namespace shellshim {
// Whether `text` matches `pattern`, "*" standing for any run of characters,
// letters compared without regard to case; the first piece is anchored at the
// start, the last at the end unless the pattern ends with "*"; a pattern
// without "*" is a prefix test.
bool MatchStarPattern(const QString& pattern, const QString& text);

// Whether a key or mouse button (virtual-key code) is held now: the mouse
// buttons 1, 2, 4, Shift 16, Ctrl 17, Alt 18; other keys read as not held.
bool IsKeyDown(int vk);
} // namespace shellshim
