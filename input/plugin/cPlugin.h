// One plug-in of the plug-in list: its description file, the plug-in object
// made from the library it names, and the events passed on to it.
#pragma once
#include "input/plugin/TWPluginLib.h"
#include "platform/SaveResult.h"

#include <QString>

class cPlugin {
public:
    QString name;
    QString storedPath;   // the description's path, "%app%" for the program folder
    QString resolvedPath; // storedPath with "%app%" replaced
    QString version;
    QString description;
    QString icon;
    QString dllFile;
    QString classId;

    // Reading loads an enabled plug-in that is not loaded.
    bool Enabled();
    // Writing drops the plug-in object (nothing is said to the plug-in).
    void setEnabled(bool enabled);

    // "* name" when enabled, "- name" when disabled.
    QString GetTitle2();
    QString GetPluginInfo() const;
    QString GetIniName() const { return storedPath; }

    // Makes and connects the plug-in object of an enabled plug-in.
    void LoadPluginDLL();
    // Reads the description at iniName (or at the stored path when empty).
    void ReadData(const QString& iniName);
    // The plug-in's own options dialog.
    void ShowOption();

    // Events, passed on to the plug-in's own event interface when it has one.
    void ActiveWindow(tw::ITWUnknown* active, tw::ITWUnknown* deactivated);
    void ProgramExit(int32_t value);
    int32_t SendMessage(int32_t msg, int32_t wParam, int32_t lParam);

    bool IsLoaded() const { return bool(m_plugin); }
    tw::ITWPlugin* PluginObject() const { return m_plugin.get(); }

private:
    tw::TWRef<tw::ITWEvent> eventSink() const;

    bool m_enabled = true;
    tw::TWRef<tw::ITWPlugin> m_plugin;
};

// The stored form of a description path: the program folder's first
// occurrence, ignoring case, becomes "%app%".
QString PluginStoredPath(const QString& path, const QString& appPath);
// The other way: every "%app%", ignoring case, becomes the program folder.
QString PluginResolvedPath(const QString& storedPath, const QString& appPath);

// Rewrites section Plugin of tarnwick.ini from the plug-in list, in one
// replacement of the file.
[[nodiscard]] SaveResult SavePluginList();
// Reads section Plugin back and loads the plug-ins it lists, in order
// (start-up; the list is empty before).
void LoadPluginList();
// Tells every plug-in which page became active (null: none is), with the
// page deactivated last, then forgets that one.
void NotifyPluginsActiveWindow(tw::ITWUnknown* activeWeb);
// Drops every plug-in record and with it its object (the end of the run).
void ReleasePlugins();
