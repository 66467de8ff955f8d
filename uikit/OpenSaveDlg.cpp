/*
 * Runs Qt's own file dialog modally, driven by the public fields of the object. Both entry points
 * go through show(), which sets the dialog up from title, flags, filter, folder and name. The
 * chosen path is written back only after the user accepts.
 */
#include "uikit/OpenSaveDlg.h"

#include <QFileDialog>
#include <QFileInfo>

// A last description without a pattern is dropped: "A|*.a;*.b|B" gives just "A (*.a *.b)". An
// empty text gives no filter.
QStringList OpenSaveDlg::Filters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(u'|');
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out << parts[i] + QStringLiteral(" (") + patterns.trimmed() + u')';
    }
    return out;
}

bool OpenSaveDlg::ShowSave(QWidget* hOwner)
{
    return show(hOwner, true);
}

bool OpenSaveDlg::ShowOpen(QWidget* hOwner)
{
    return show(hOwner, false);
}

bool OpenSaveDlg::show(QWidget* owner, bool save)
{
    QFileDialog dlg(owner);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setWindowTitle(!DialogTitle.isEmpty() ? DialogTitle
                                              : save ? QStringLiteral("保存") : QStringLiteral("打开"));
    DialogTitle.clear();
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(!save && (flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so a missing flag has to switch the question off.
    if (save && !(flags & OFN_OVERWRITEPROMPT)) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = Filters(Filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        dlg.selectNameFilter(filters.first());
    }
    if (!InitDir.isEmpty()) dlg.setDirectory(InitDir);
    if (!FileName.isEmpty()) dlg.selectFile(FileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    FileName = dlg.selectedFiles().first();
    FileTitle = QFileInfo(FileName).fileName();
    return true;
}
