/*
 * Runs a numbered browser command or a plug-in command and gives its display and storage texts.
 * Execute passes the stored number to RunBuiltinCommand or RunPlugin according to CommandType.
 * RunBuiltinCommand checks the range and hands the number to the runner set by SetBuiltinRunner,
 * or else to RunBrowserCommand, which acts on the main form or the current page. The same numbers
 * index the text table, so the table, the switch and kBuiltinCount have to change together.
 */
#include "input/cCallByName.h"

#include "app/mSkipStep.h"
#include "app/AppGlobals.h"
#include "favorites/cClosedPages.h"
#include "input/mGlobalInputHook.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/cPlugins_Command.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/frmBrowser.h"
#include "platform/AppError.h"

#include <array>

namespace {

// Indexed by command number, with entry 0 for no command; the size therefore has to stay
// kBuiltinCount + 1.
constexpr std::array<const char16_t*, 15> kBuiltinTexts{
    u"(无)",     u"后退",         u"前进",         u"前一页面",   u"后一页面",
    u"关闭页面(当前页)", u"刷新",   u"隐藏漂浮物",   u"隐藏Object", u"清除右键限制",
    u"关闭所有页面", u"关闭页面(被选择的)", u"向下翻页", u"向上翻页", u"撤销(打开最近关闭)"};

cCallByName::BuiltinRunner& runnerOverride()
{
    static cCallByName::BuiltinRunner runner;
    return runner;
}

} // namespace

void RunBrowserCommand(int32_t number)
{
    MainGlobals& g = mainGlobals();
    IMainForm* main = g.gMainForm;
    // Page and main form may both be null; each case tests the one it uses, and the command then
    // does nothing.
    frmBrowser* page = CurrentPageWindow();
    switch (number) {
    case 1: if (page) page->callGo(-1); break;
    case 2: if (page) page->callGo(1); break;
    case 3: if (main) main->NextLastTab(false); break;
    case 4: if (main) main->NextLastTab(true); break;
    case 5:
        // Page numbers start at 1, so a lower value means there is no active page to unload.
        if (main && g.gActivePage >= 1)
            main->UnloadBrowser(g.gActivePage);
        break;
    case 6: if (page) page->RefreshWeb(); break;
    case 7: if (page) page->NoShowFloat(); break;
    case 8: if (page) page->NoShowObject(); break;
    case 9: if (page) page->ClearMouseLimit(); break;
    case 10: if (main) main->CloseAllTabs(); break;
    case 11: if (main) main->ClosePage(0); break;
    case 12: if (page) page->ScrollPage(true); break;
    case 13: if (page) page->ScrollPage(false); break;
    case 14: {
        cClosedPages& closed = gClosedPages();
        // The last address is asked for only when the list has an entry, so with nothing closed
        // the command has no effect.
        if (main && closed.count() >= 1) {
            QString url = closed.GetLastUrl();
            bool newPage = false;
            main->OpenAddressUrl(newPage, false, url);
        }
        break;
    }
    default: break;
    }
}

void cCallByName::SetBuiltinRunner(BuiltinRunner runner) { runnerOverride() = std::move(runner); }

void cCallByName::SetNone()
{
    CommandType = kNone;
    CmdIdx_mnucmd = 0;
    CmdIdx_plugincmd = 0;
}

QString cCallByName::GetCommandInfoString(const QString& separator) const
{
    if (CommandType == kBuiltin)
        return QStringLiteral("0") + separator + QString::number(CmdIdx_mnucmd);
    if (CommandType == kPlugin)
        return QStringLiteral("1") + separator + QString::number(CmdIdx_plugincmd);
    return QString();
}

void cCallByName::RunBuiltinCommand(int32_t number)
{
    // The range is tested before the runner is chosen, so a runner set by a test also receives
    // nothing but 1..14.
    if (number < 1 || number > kBuiltinCount)
        return;
    if (runnerOverride())
        runnerOverride()(number);
    else
        RunBrowserCommand(number);
}

void cCallByName::Execute()
{
    // RunPlugin reports missing plug-ins by throwing, and that ends here as a log entry. Callers
    // that use RunPlugin or the named methods directly bypass this handler and get the exception
    // themselves.
    try {
        if (CommandType == kBuiltin)
            RunBuiltinCommand(CmdIdx_mnucmd);
        else if (CommandType == kPlugin)
            RunPlugin();
    } catch (...) {
        appGlobals().gErrorLog.AddLog(CurrentFailure().description + QStringLiteral("\tExecute"), true);
    }
}

// These shortcuts pass a fixed number and neither read nor change the stored command, so they work
// on an object set to none as well.
void cCallByName::goback() { RunBuiltinCommand(1); }
void cCallByName::goforward() { RunBuiltinCommand(2); }
void cCallByName::previoustab() { RunBuiltinCommand(3); }
void cCallByName::nexttab() { RunBuiltinCommand(4); }
void cCallByName::closetab() { RunBuiltinCommand(5); }
void cCallByName::refreshTab() { RunBuiltinCommand(6); }
void cCallByName::NoShowFloat() { RunBuiltinCommand(7); }
void cCallByName::NoShowObject() { RunBuiltinCommand(8); }
void cCallByName::ClearMouseLimit() { RunBuiltinCommand(9); }
void cCallByName::CloseAllTab() { RunBuiltinCommand(10); }
void cCallByName::ClosePages() { RunBuiltinCommand(11); }
void cCallByName::ScrollDown() { RunBuiltinCommand(12); }
void cCallByName::ScrollUp() { RunBuiltinCommand(13); }

void cCallByName::RunPlugin()
{
    cPlugins_Command* commands = pluginGlobals().gPluginCommands.get();
    if (!commands)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("no command plug-ins"));
    commands->Run(CmdIdx_plugincmd);
}

QString cCallByName::EventText() const
{
    if (CommandType == kBuiltin)
        return GetEventText(CmdIdx_mnucmd);
    if (CommandType == kPlugin) {
        // A plug-in number below 1 shows the plain text for no command, without the plug-in
        // prefix. If the plug-ins are not loaded, the prefix stands alone with no title; unlike
        // RunPlugin, this does not throw.
        if (CmdIdx_plugincmd < 1)
            return GetEventText(0);
        cPlugins_Command* commands = pluginGlobals().gPluginCommands.get();
        return QStringLiteral("插件:") + (commands ? commands->GetTitle(CmdIdx_plugincmd) : QString());
    }
    return QString();
}

QString cCallByName::GetEventText(int32_t number)
{
    // The number is mapped to 0 before the cast, since a negative one would become a huge index
    // into the table.
    if (number < 1 || number > kBuiltinCount)
        number = 0;
    return QString::fromUtf16(kBuiltinTexts[size_t(number)]);
}
