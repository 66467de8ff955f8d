/*
 * Hands the browser control its callbacks for the save dialog, the error log and the record
 * folder, then clears what an ended run left in that folder.
 */
#include "app/mDownloads.h"
#include "app/AppGlobals.h"
#include "app/OpenSaveDlg.h"
#include "app/mRunState.h"
#include "platform/webctl_Download.h"

void InstallDownloadServices()
{
    webctl::DownloadServices services;
    services.chooseSavePath = [](QWidget* owner, const QString& proposed) {
        OpenSaveDlg dlg;
        dlg.DialogTitle = QStringLiteral("另存为");
        dlg.Filter = QStringLiteral("所有文件|*");
        dlg.flags = OpenSaveDlg::OFN_OVERWRITEPROMPT | OpenSaveDlg::OFN_HIDEREADONLY | OpenSaveDlg::OFN_NOCHANGEDIR;
        dlg.FileName = proposed;
        // A cancelled dialog is reported as an empty path.
        return dlg.ShowSave(owner) ? dlg.FileName : QString();
    };
    services.log = [](const QString& line) { appGlobals().gErrorLog.AddLog(line, true); };
    // Asked again at each call, not fixed at installation.
    services.recordFolder = [] { return runstate::Folder(); };
    webctl::SetDownloadServices(std::move(services));
    // What a run that ended without its close left of its downloads goes.
    webctl::Downloads::RemoveLeftBehind(runstate::Folder());
}
