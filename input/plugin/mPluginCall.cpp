/*
 * Runs plug-in calls under a guard scope that lasts until the outcome is known, and turns failure
 * codes and exceptions alike into a log line and false.
 */
#include "input/plugin/mPluginCall.h"

#include "app/mSkipStep.h"
#include "app/AppGlobals.h"
#include "input/plugin/mPluginGuard.h"

bool PluginCall(const char* label, const void* object, const std::function<tw::TWResult()>& call)
{
    const QString loading = pluginguard::LoadingNow();
    // During a load the call is charged to the plug-in being loaded; otherwise the owner is looked
    // up from the object.
    const pluginguard::CallScope watched(loading.isEmpty() ? pluginguard::OwnerOf(object) : loading, label);
    QString why;
    try {
        const tw::TWResult r = call();
        if (!tw::TWFailed(r)) return true;
        why = QStringLiteral("failure 0x%1").arg(quint32(r), 8, 16, QLatin1Char('0'));
    } catch (...) {
        why = CurrentFailure().description;
    }
    appGlobals().gErrorLog.AddLog(QString::fromLatin1(label) + QStringLiteral(": ") + why, true);
    return false;
}

QString PluginText(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

tw::TWRef<tw::ITWUnknown> PluginIdentity(tw::ITWUnknown* object)
{
    if (!object) return {};
    tw::TWRef<tw::ITWUnknown> identity;
    // If the query throws, identity stays null, and IndexOf then answers 0.
    SkipOnFailure(QStringLiteral("PluginIdentity"), [&] {
        identity = tw::TWRef<tw::ITWUnknown>::Adopt(static_cast<tw::ITWUnknown*>(object->QueryInterface(tw::IID_ITWUnknown)));
    });
    return identity;
}
