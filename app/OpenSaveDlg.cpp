#include "app/OpenSaveDlg.h"
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTreeView>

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
    static constexpr int kDateColumn = 3;

    static QString DateText(const QDateTime& modified)
    {
        return QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == kDateColumn)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime modified = files->lastModified(mapToSource(index));
                if (modified.isValid())
                    return DateText(modified);
            }
        return QIdentityProxyModel::data(index, role);
    }
};

// The dialog's date column as wide as the widest date it can show: the
// toolkit sizes it for a shorter English date, and cut dates read "2026/1…".
void fitDateColumn(QFileDialog& dialog)
{
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree)
        return;
    const QString widest = DatesInChinese::DateText(QDateTime(QDate(2088, 12, 28), QTime(20, 58)));
    // The text's own margins in a cell, both sides, and some air.
    const int needed = tree->fontMetrics().horizontalAdvance(widest) + 24;
    QHeaderView* header = tree->header();
    if (header->count() > DatesInChinese::kDateColumn && header->sectionSize(DatesInChinese::kDateColumn) < needed)
        header->resizeSection(DatesInChinese::kDateColumn, needed);
}

// The program's file dialog: in save mode it asks before the chosen name
// replaces a file that exists (the toolkit's own question is switched off).
class ProgramFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        if (acceptMode() == AcceptSave) {
            const QStringList files = selectedFiles();
            if (!files.isEmpty() && !files.first().isEmpty()) {
                const QFileInfo target(files.first());
                // A folder is opened by the dialog itself.
                if (!target.isDir() && (target.exists() || target.isSymLink())
                    && !ConfirmReplaceFile(this, target.absoluteFilePath()))
                    return;
            }
        }
        QFileDialog::accept();
    }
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

// The extension of one pattern ("*.png": "png"); empty for a pattern that
// names none ("*.*", "a*").
QString patternExtension(const QString& p)
{
    if (!p.startsWith(QLatin1String("*.")))
        return {};
    const QString ext = p.mid(2);
    if (ext.isEmpty() || ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')))
        return {};
    return ext;
}

// The extension a filter stands for: that of its first pattern ("*.htm"
// of "*.htm;*.html").
QString filterExtension(const FilterEntry& entry)
{
    return entry.patterns.isEmpty() ? QString() : patternExtension(entry.patterns.first());
}

bool showDialog(QWidget* owner, OpenSaveDlg& dlg, bool open)
{
    const QString title = dlg.DialogTitle.isEmpty()
        ? (open ? QStringLiteral("打开") : QStringLiteral("保存"))
        : dlg.DialogTitle;
    // Every call starts the next one with the default title.
    dlg.DialogTitle.clear();

    ProgramFileDialog dialog(owner, title);
    PrepareFileDialog(dialog);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open && (dlg.flags & OpenSaveDlg::OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                             : QFileDialog::AnyFile);
    // The dialog asks in its own words (ProgramFileDialog::accept).
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setLabelText(QFileDialog::Accept, open ? QStringLiteral("打开(&O)") : QStringLiteral("保存(&S)"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog.setLabelText(QFileDialog::FileType, open ? QStringLiteral("文件类型：") : QStringLiteral("保存类型："));

    const QList<FilterEntry> entries = parseFilter(dlg.Filter);
    QStringList qtFilters;
    for (const FilterEntry& e : entries)
        qtFilters << e.qtFilter;
    const int firstFilter = dlg.FilterIndex >= 1 && dlg.FilterIndex <= qtFilters.size() ? dlg.FilterIndex - 1 : 0;
    if (!qtFilters.isEmpty()) {
        dialog.setNameFilters(qtFilters);
        dialog.selectNameFilter(qtFilters.at(firstFilter));
    }

    const QString defaultExt = dlg.DefaultExt;
    auto suffixFor = [&](const QString& qtFilter) {
        for (const FilterEntry& e : entries) {
            if (e.qtFilter == qtFilter && !filterExtension(e).isEmpty())
                return filterExtension(e);
        }
        return defaultExt;
    };
    if (!defaultExt.isEmpty()) {
        dialog.setDefaultSuffix(qtFilters.isEmpty() ? defaultExt : suffixFor(qtFilters.at(firstFilter)));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& f) {
            const QString suffix = suffixFor(f);
            dialog.setDefaultSuffix(suffix);
            // A name in the box that carries another filter's extension
            // takes the chosen one's.
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (open || !edit || suffix.isEmpty())
                return;
            const QString name = edit->text();
            for (const FilterEntry& e : entries)
                for (const QString& p : e.patterns) {
                    const QString ext = patternExtension(p);
                    if (!ext.isEmpty() && name.endsWith(QLatin1Char('.') + ext, Qt::CaseInsensitive)
                        && name.size() > ext.size() + 1) {
                        edit->setText(name.left(name.size() - ext.size()) + suffix);
                        return;
                    }
                }
        });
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
    const qsizetype selected = qtFilters.indexOf(dialog.selectedNameFilter());
    dlg.FilterIndex = selected < 0 ? firstFilter + 1 : int(selected) + 1;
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
    fitDateColumn(dialog);
    // Chinese also where the toolkit's translations are not installed.
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名(&N)："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("确定"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
}

QString ReplaceFileQuestion(const QString& path)
{
    return QDir::toNativeSeparators(path) + QStringLiteral(" 已存在。\n要替换它吗？");
}

bool ConfirmReplaceFile(QWidget* owner, const QString& path)
{
    const QFileInfo target(path);
    if (!target.exists() && !target.isSymLink())
        return true;
    if (target.isDir()) {
        QMessageBox told(QMessageBox::Warning, QStringLiteral("确认另存为"),
                         QDir::toNativeSeparators(path) + QStringLiteral(" 是一个文件夹，不能用文件替换它。"),
                         QMessageBox::Ok, owner);
        told.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        told.exec();
        return false;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("确认另存为"), ReplaceFileQuestion(path),
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setObjectName(QStringLiteral("dlgConfirmReplace"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    // A stray Enter keeps the file.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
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
