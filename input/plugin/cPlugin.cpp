/*
 * Keeps one plug-in's record and the list of them all. At start-up LoadPluginList reads the stored
 * entries, and each record then takes in its description, receives its enabled flag, makes the
 * object from the library and connects it to the host. Events go through eventSink and PluginCall,
 * so a plug-in without the event interface is passed over. The list in pluginGlobals() is counted
 * from 1, and its loops skip empty slots.
 */
#include "input/plugin/cPlugin.h"

#include "app/mSkipStep.h"
#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/cOutPortInfo.h"
#include "input/plugin/mPluginFiles.h"
#include "input/plugin/mPluginGuard.h"
#include "input/plugin/mPluginCall.h"
#include "input/plugin/mPluginWeb.h"
#include "pagehost/PagehostGlobals.h"
#include "platform/crcom.h"
#include "platform/webctl_WebBrowserControl.h"

#include <QFileInfo>

namespace {
const QString kAppMark = QStringLiteral("%app%");
} // namespace

QString PluginStoredPath(const QString& path, const QString& appPath)
{
    // An empty search text would match at position 0 and put the mark in front of every path.
    if (appPath.isEmpty()) return path;
    QString out = path;
    // With the program folder "C:\App", "c:\app\plugin\a.ini" becomes "%app%\plugin\a.ini"; a path
    // outside the folder stays as it is.
    const int at = out.indexOf(appPath, 0, Qt::CaseInsensitive);
    if (at >= 0) out.replace(at, appPath.size(), kAppMark);
    return out;
}

QString PluginResolvedPath(const QString& storedPath, const QString& appPath)
{
    QString out = storedPath;
    return out.replace(kAppMark, appPath, Qt::CaseInsensitive);
}

bool cPlugin::Enabled()
{
    // A failed load does not clear m_enabled. The result is therefore the user's setting, not
    // proof of a loaded object, and the next call tries to load again.
    if (!m_plugin) LoadPluginDLL();
    return m_enabled;
}

void cPlugin::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // The object goes even when enabling, so the next Enabled() or LoadPluginDLL() makes and
    // connects a new one.
    m_plugin.reset();
}

QString cPlugin::GetTitle2() { return (Enabled() ? QStringLiteral("* ") : QStringLiteral("- ")) + name; }

QString cPlugin::GetPluginInfo() const
{
    const QString crlf = QStringLiteral("\r\n");
    // The options dialog shows it as it is: labels in the interface's language.
    return QStringLiteral("名称：\t") + name + crlf + QStringLiteral("版本：\t") + version + crlf
        + QStringLiteral("说明：\t") + description + crlf + crlf + QStringLiteral("路径：\t") + storedPath;
}

void cPlugin::ReadData(const QString& iniName)
{
    if (!iniName.isEmpty()) storedPath = iniName;
    resolvedPath = PluginResolvedPath(storedPath, appGlobals().gAppPath);
    const std::optional<PluginDescription> d = ReadPluginDescription(resolvedPath);
    // Without a readable description the paths are already updated, but the other fields keep
    // their former values.
    if (!d)
        return;
    dllFile = d->dllFile;
    name = d->name;
    version = d->version;
    classId = d->classId;
    icon = d->icon;
    description = d->description;
}

void cPlugin::LoadPluginDLL()
{
    if (!m_enabled) return;
    // The library is looked for beside the description: "/p/x/x.ini" with dllFile "x.dll" gives
    // "/p/x/x.dll".
    const QString dllPath = QFileInfo(resolvedPath).path() + QLatin1Char('/') + dllFile;
    // Until the plug-in is made and connected the settings say which one
    // is loading: a start after a run that ended here disables it.
    const pluginguard::LoadingScope loading(storedPath);
    QString why;
    tw::TWRef<tw::ITWPlugin> plugin;
    if (tw::ITWUnknown* made = CrComPluginObject(dllPath, classId, &why)) {
        tw::TWRef<tw::ITWUnknown> object = tw::TWRef<tw::ITWUnknown>::Adopt(made);
        try {
            // The query runs code of the plug-in and may throw. That ends in the same log entry as
            // an object lacking the interface.
            plugin = object.As<tw::ITWPlugin>(tw::IID_ITWPlugin);
        } catch (...) {
            plugin.reset(); // logged below with the library's name
        }
        if (!plugin) why = QStringLiteral("no plug-in interface");
    }
    if (!plugin) {
        // The fixed text first, then what went wrong, so that a user can tell
        // which library failed.
        appGlobals().gErrorLog.AddLog(QStringLiteral("LoadPluginDLL,some error... ") + dllPath + QStringLiteral(" (")
                                          + why + QLatin1Char(')'),
                                      true);
        return;
    }
    // Stored before Connect, because the plug-in can call back into the program from there; an
    // Enabled() during that time would otherwise start a second load.
    m_plugin = plugin;
    pluginguard::NoteLibrary(dllPath, storedPath);
    // A failing Connect leaves the object with the record.
    cOutPortInfo* host = pluginGlobals().gOutPortInfo.get();
    PluginCall("Plugin Connect", m_plugin.get(), [&] { return m_plugin->Connect(host); });
}

void cPlugin::ShowOption()
{
    if (m_plugin) PluginCall("Plugin ShowOption", m_plugin.get(), [&] { return m_plugin->ShowOption(); });
}

tw::TWRef<tw::ITWEvent> cPlugin::eventSink() const
{
    if (!m_plugin) return {};
    tw::TWRef<tw::ITWEvent> sink;
    // The interface is asked for anew at each event, and a failing query counts as having none.
    SkipOnFailure(QStringLiteral("Plugin ITWEvent"), [&] { sink = m_plugin.As<tw::ITWEvent>(tw::IID_ITWEvent); });
    return sink;
}

void cPlugin::ActiveWindow(tw::ITWUnknown* active, tw::ITWUnknown* deactivated)
{
    // The local sink holds its own reference, so the interface outlives the call even if the
    // record drops its object meanwhile.
    if (auto sink = eventSink()) PluginCall("Plugin ActiveWindow", sink.get(), [&] { return sink->ActiveWindow(active, deactivated); });
}

void cPlugin::ProgramExit(int32_t value)
{
    if (auto sink = eventSink()) PluginCall("Plugin ProgramExit", sink.get(), [&] { return sink->ProgramExit(value); });
}

int32_t cPlugin::SendMessage(int32_t msg, int32_t wParam, int32_t lParam)
{
    int32_t answer = 0;
    // A plug-in may write an answer and then fail; such an answer is replaced by 0.
    if (auto sink = eventSink())
        if (!PluginCall("Plugin SendMessage", sink.get(), [&] { return sink->SendMessage(msg, wParam, lParam, &answer); }))
            answer = 0;
    return answer;
}

// ---- The list -----------------------------------------------------------------

SaveResult SavePluginList()
{
    PluginGlobals& g = pluginGlobals();
    QList<PluginListEntry> entries;
    // Enabled() can load a plug-in that is enabled but not loaded, so saving the list may run
    // plug-in code.
    for (int i = 1; i <= g.gPluginCount; ++i)
        if (cPlugin* p = g.gPlugins[size_t(i)].get())
            entries.append({p->GetIniName(), p->Enabled()});
    return WritePluginListSection(TarnwickIniPath(), entries);
}

void LoadPluginList()
{
    PluginGlobals& g = pluginGlobals();
    const PluginListSection stored = ReadPluginListSection(TarnwickIniPath());
    for (int missing : stored.missing)
        appGlobals().gErrorLog.AddLog(QStringLiteral("LoadPluginList: entry %1 of %2 is missing").arg(missing).arg(stored.count), true);
    for (const PluginListEntry& entry : stored.entries) {
        auto plugin = std::make_shared<cPlugin>();
        // The order matters: the description supplies the paths for loading, and the flag must be
        // set before LoadPluginDLL because a new record starts out enabled.
        plugin->ReadData(entry.storedPath);
        // Where the list could not be written, a plug-in disabled at this
        // start is still not loaded.
        plugin->setEnabled(entry.enabled && !pluginguard::DisabledAtStart(entry.storedPath));
        plugin->LoadPluginDLL();
        // A plug-in that failed to load keeps its place, so the next save still lists it. Slot 0
        // is not a plug-in, hence the count is the size less one.
        g.gPlugins.push_back(plugin);
        g.gPluginCount = int(g.gPlugins.size()) - 1;
    }
}

void NotifyPluginsActiveWindow(tw::ITWUnknown* activeWeb)
{
    PluginGlobals& g = pluginGlobals();
    // Held through the loop, so that all plug-ins are given the same live object.
    tw::TWRef<tw::ITWUnknown> previous = PluginWebObject(pagehostGlobals().gPrevActiveWeb.data());
    for (int i = 1; i <= g.gPluginCount; ++i)
        if (cPlugin* p = g.gPlugins[size_t(i)].get()) p->ActiveWindow(activeWeb, previous.get());
    pagehostGlobals().gPrevActiveWeb = nullptr;
}

void ReleasePlugins()
{
    PluginGlobals& g = pluginGlobals();
    // Slots are emptied but not removed, so positions and count stay. ProgramExit has to be sent
    // before this, as no record is left to pass it on.
    for (int i = 1; i <= g.gPluginCount && i < int(g.gPlugins.size()); ++i) g.gPlugins[size_t(i)].reset();
}
