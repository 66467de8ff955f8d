/*
 * Keeps the registered commands in a collection counted from 1 and runs or names them by position.
 */
#include "input/plugin/cPlugins_Command.h"

#include "input/plugin/mPluginCaption.h"

void cPlugins_Command::Add(tw::TWRef<tw::ITWCommandPlugin> obj)
{
    if (obj) m_items.Append(std::move(obj));
}

void cPlugins_Command::Remove(tw::ITWUnknown* obj)
{
    const int at = m_items.IndexOf(obj);
    // An unknown object changes nothing; removing a known one moves later commands down by one
    // position.
    if (at > 0) m_items.RemoveAt(at);
}

bool cPlugins_Command::Run(int index)
{
    tw::ITWCommandPlugin* command = m_items.At(index);
    if (!command) return false;
    tw::TWBool result = tw::TW_FALSE;
    // A failed call counts as false, whatever the command wrote to result.
    if (!PluginCall("Plugin Run", command, [&] { return command->Run(0, &result); })) return false;
    return result != tw::TW_FALSE;
}

QString cPlugins_Command::GetTitle(int index)
{
    tw::ITWCommandPlugin* command = m_items.At(index);
    return command ? PluginCaption(command) : QString();
}

int cPlugins_Command::GetTitles(QStringList& sTitles)
{
    // Entry 0 stays blank so that list indexes equal positions.
    sTitles = QStringList{QString()};
    for (int p = 1; p <= m_items.Count(); ++p) sTitles.append(PluginCaption(m_items.At(p)));
    return m_items.Count();
}
