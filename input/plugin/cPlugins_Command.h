// The plug-ins' commands that gestures can run, addressed by position
// (1, 2, ... in the order of registration).
#pragma once
#include "input/plugin/TWPluginLib.h"
#include "input/plugin/mPluginCall.h"

#include <QStringList>

class cPlugins_Command {
public:
    void Remove(tw::ITWUnknown* obj);
    void Add(tw::TWRef<tw::ITWCommandPlugin> obj);
    // The command's answer; false outside 1..count or when it fails.
    bool Run(int index);
    // The command's caption; "" outside 1..count. Throws AppError when the
    // command fails to give it.
    QString GetTitle(int index);
    // sTitles becomes 0..count with the captions in 1..count; the count.
    // Throws AppError when a command fails to give its caption.
    int GetTitles(QStringList& sTitles);
    int Count() const { return m_items.Count(); }

private:
    PluginCollection<tw::ITWCommandPlugin> m_items;
};
