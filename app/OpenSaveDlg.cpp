#include "app/OpenSaveDlg.h"
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The dialog's type column: the toolkit's Chinese translations leave the
// word for a folder untranslated, so it is given here.
class FolderTypeInChinese : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isDir())
            return QStringLiteral("文件夹");
        return QFileIconProvider::type(info);
    }
};

// The dialog's date column: the toolkit writes it in the system's locale,
// which is not Chinese on most machines; it is written in Chinese here.
class DatesInChinese : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == kDateColumn)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime modified = files->lastModified(mapToSource(index));
                if (modified.isValid())
                    return QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat);
            }
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kDateColumn = 3;
};

struct FilterEntry {
    QString qtFilter;      // "Description (*.a *.b)"
    QStringList patterns;  // "*.a", "*.b"
};

QList<FilterEntry> parseFilter(const QString& filter)
{
    const QChar separator = filter.contains(QChar(0)) ? QChar(0) : QLatin1Char('|');
    const QStringList parts = filter.split(separator);
    QList<FilterEntry> entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts.at(i + 1).split(QLatin1Char(';'))) {
            if (!p.trimmed().isEmpty())
                patterns << p.trimmed();
        }
        if (patterns.isEmpty())
            continue;
        QString description = parts.at(i).trimmed();
        // "Text (*.txt)": the dialog shows the pattern list itself.
        static const QRegularExpression trailingList(QStringLiteral("\\s*[(（][^()（）]*[)）]$"));
        description.remove(trailingList);
        if (description.isEmpty())
            description = patterns.join(QLatin1Char(' '));
        entries.append({description + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                            + QLatin1Char(')'),
                        patterns});
    }
    return entries;
}

// The extension a filter stands for, when it names exactly one ("*.png").
QString filterExtension(const FilterEntry& entry)
{
    if (entry.patterns.size() != 1)
        return {};
    const QString& p = entry.patterns.first();
    if (!p.startsWith(QLatin1String("*.")))
        return {};
    const QString ext = p.mid(2);
    if (ext.isEmpty() || ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')))
        return {};
    return ext;
}

bool showDialog(QWidget* owner, OpenSaveDlg& dlg, bool open)
{
    const QString title = dlg.DialogTitle.isEmpty()
        ? (open ? QStringLiteral("打开") : QStringLiteral("保存"))
        : dlg.DialogTitle;
    // Every call starts the next one with the default title.
    dlg.DialogTitle.clear();

    QFileDialog dialog(owner, title);
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open && (dlg.flags & OpenSaveDlg::OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                             : QFileDialog::AnyFile);
    if (!open && !(dlg.flags & OpenSaveDlg::OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);

    const QList<FilterEntry> entries = parseFilter(dlg.Filter);
    QStringList qtFilters;
    for (const FilterEntry& e : entries)
        qtFilters << e.qtFilter;
    if (!qtFilters.isEmpty())
        dialog.setNameFilters(qtFilters);

    const QString defaultExt = dlg.DefaultExt;
    auto suffixFor = [&](const QString& qtFilter) {
        for (const FilterEntry& e : entries) {
            if (e.qtFilter == qtFilter && !filterExtension(e).isEmpty())
                return filterExtension(e);
        }
        return defaultExt;
    };
    if (!defaultExt.isEmpty()) {
        dialog.setDefaultSuffix(qtFilters.isEmpty() ? defaultExt : suffixFor(qtFilters.first()));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                         [&](const QString& f) { dialog.setDefaultSuffix(suffixFor(f)); });
    }

    if (!dlg.InitDir.isEmpty())
        dialog.setDirectory(dlg.InitDir);
    if (!dlg.FileName.isEmpty()) {
        const QFileInfo proposed(dlg.FileName);
        if (!proposed.path().isEmpty() && proposed.path() != QLatin1String("."))
            dialog.setDirectory(proposed.path());
        dialog.selectFile(proposed.fileName());
    }

    const int result = dialog.exec();
    // The window the dialog belongs to gets the activation back. A window
    // manager usually does this; without one (or with one that hands it to
    // whatever is under the pointer) the browser would be left inactive.
    if (owner && owner->window()->isVisible())
        owner->window()->activateWindow();
    if (result != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return false;
    // The whole path, however long: the program's own dialogs have no
    // fixed-size buffer to cut it to.
    dlg.FileName = chosen.first();
    dlg.FileTitle = QFileInfo(dlg.FileName).fileName();
    return true;
}

} // namespace

void PrepareFileDialog(QFileDialog& dialog)
{
    // Asked for by dialogs on any thread of their folder model; it holds
    // nothing, so one serves them all for the whole run.
    static FolderTypeInChinese types;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&types);
    dialog.setProxyModel(new DatesInChinese(&dialog));
}

bool OpenSaveDlg::ShowOpen(QWidget* hOwner) { return showDialog(hOwner, *this, true); }

bool OpenSaveDlg::ShowSave(QWidget* hOwner) { return showDialog(hOwner, *this, false); }

QString QtFilterFromPairs(const QString& filter)
{
    QStringList out;
    for (const FilterEntry& e : parseFilter(filter))
        out << e.qtFilter;
    return out.join(QStringLiteral(";;"));
}
