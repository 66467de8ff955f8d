#include "uikit/mControlLib.h"

#include "app/AppGlobals.h"
#include "platform/crcom.h"

namespace {
// The control library lives inside the program; its file name stays the one
// the program asks for.
const QString kLibraryName = QStringLiteral("TCmnCtrl32.dll");
}

QObject* CreateControlLibObject(const QString& clsid)
{
    static const bool registered = [] {
        CrComRegisterBuiltin(kLibraryName, [](const QString& id) { return CmnCtrlCreateObject(id); });
        return true;
    }();
    (void)registered;
    QString path = appGlobals().gAppPath;
    if (!path.isEmpty() && !path.endsWith(u'/')) path += u'/';
    return CrComObj2(path + kLibraryName, clsid, 0);
}
