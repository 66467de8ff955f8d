/*
 * Turns a class id into a newly built control by comparing it with the ids in CmnClsid one after
 * another.
 */
#include "platform/cmnctrl.h"

#include "platform/cmnctrl_rebar.h"
#include "platform/cmnctrl_statusbar.h"
#include "platform/cmnctrl_toolbar.h"
#include "platform/cmnctrl_views.h"

QObject* CmnCtrlCreateObject(const QString& clsid)
{
    // The ids in CmnClsid are in upper case, so lower case letters and outer blanks still match.
    const QString id = clsid.trimmed().toUpper();
    if (id == QLatin1String(CmnClsid::Toolbar)) return new CmnToolbar;
    if (id == QLatin1String(CmnClsid::Rebar)) return new CmnRebar;
    if (id == QLatin1String(CmnClsid::StatusBar)) return new CmnStatusBar;
    if (id == QLatin1String(CmnClsid::TreeView)) return new CmnTreeView;
    if (id == QLatin1String(CmnClsid::ListView)) return new CmnListView;
    if (id == QLatin1String(CmnClsid::TabCtrl)) return new CmnTabCtrl;
    return nullptr;
}
