/*
 * Builds the dialogs for adding and organising favourites, and carries out the file operations
 * behind them. The add dialog writes no favourite: it makes sure the folder exists, checks the
 * chosen name and hands back a path for the caller to use. The organise dialog shows a file system
 * model in a tree, and its buttons pass the current entry's path to the Organize functions. These
 * report by their return value, where empty text means success, and the dialog sends that text
 * through one place that informs both the caller and the user. Both the add dialog and the folder
 * chooser list the sub-folders with the same sorted walk, and the chooser depends on that order to
 * build its tree.
 */
#include "platform/shelldlg.h"
#include "platform/failurereason.h"

#include "platform/shell.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QTreeView>
#include <QVBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <cerrno>
#include <sys/stat.h>

namespace shelldlg {

namespace {

// Creates the folder and the missing folders above it; false with the
// system's reason when one cannot be made.
bool makeFolderPath(const QString& path, QString& why)
{
    // Made absolute and cleaned first, so that the parent taken below is really one level up: for
    // "/a/b/" the path without its last part would be "/a/b" again, while for "/a/b" it is "/a".
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    // Works from the top down by recursion: with only /a present, a call for /a/b/c first makes
    // /a/b and then /a/b/c. The path of "/" is "/" itself, which ends the recursion.
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makeFolderPath(parent, why))
        return false;
    // The second test accepts a folder that someone else made between the check above and this
    // call. The mode 0777 is narrowed by the process's umask.
    if (::mkdir(QFile::encodeName(clean).constData(), 0777) == 0 || QFileInfo(clean).isDir())
        return true;
    why = QDir::toNativeSeparators(clean) + QStringLiteral("：") + qt_error_string(errno);
    return false;
}

// The folders below `root`, every level, sorted by name as the user reads
// them.
QStringList favoriteSubFolders(const QString& root)
{
    QStringList found;
    // Links are not followed: a link to a folder is listed but not entered, so a link pointing
    // back up the tree cannot make the walk endless.
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    // Whole paths are sorted, and a folder's path is a prefix of the paths below it, so a parent
    // comes before its sub-folders. ChooseFavoriteFolder needs that order to find the parent's
    // item already made.
    found.sort(Qt::CaseInsensitive);
    return found;
}

// 确定 and 取消 for `dialog`, in Chinese whatever translations the toolkit
// has loaded.
QDialogButtonBox* chineseButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // accept() is virtual, so for a CheckedDialog this connection runs its override, and with it
    // the mayClose check.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// A dialog whose 确定 (or Enter) first asks `mayClose`: while it says no
// the dialog stays open.
class CheckedDialog : public QDialog {
public:
    using QDialog::QDialog;
    // Left unset, the dialog closes like a plain QDialog.
    std::function<bool()> mayClose;

    void accept() override
    {
        if (!mayClose || mayClose())
            QDialog::accept();
    }
};

} // namespace

QString AddFavoriteNameRefusal(const QString& path)
{
    const QString problem = shell::InternetShortcutFileProblem(path);
    if (problem.isEmpty())
        return {};
    // Both texts go into one arg() call, which fills the two places in a single pass. With chained
    // calls, a "%2" inside the file name would itself be taken for a place to fill.
    return QStringLiteral("不能用这个名称收藏：\n%1\n\n%2。\n\n请换一个名称或文件夹。")
        .arg(QDir::toNativeSeparators(path), problem);
}

QString FavoriteFolderLabel(const QString& root, const QString& folder)
{
    const QString relative = QDir(root).relativeFilePath(folder);
    return relative == QLatin1String(".") || relative.isEmpty() ? QStringLiteral("收藏夹") : relative;
}

QString DoAddToFavDlg(QWidget* owner, const QString& folder, const QString& title, QString* problem)
{
    QDir root(folder);
    QString why;
    // Must come before the dialog is built, because the list of places is read from this folder on
    // disk.
    if (!makeFolderPath(folder, why)) {
        if (problem)
            *problem = QStringLiteral("无法创建文件夹：") + why;
        return {};
    }

    CheckedDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("添加到收藏夹"));
    auto* name = new QLineEdit(title, &dialog);
    name->setObjectName(QStringLiteral("name"));
    auto* place = new QComboBox(&dialog);
    place->setObjectName(QStringLiteral("folder"));
    // Each entry shows the short label but carries the absolute path as its data, and the result
    // is built from that data. The root comes first and so is the one selected at the start.
    place->addItem(FavoriteFolderLabel(root.absolutePath(), root.absolutePath()), root.absolutePath());
    for (const QString& sub : favoriteSubFolders(root.absolutePath()))
        place->addItem(FavoriteFolderLabel(root.absolutePath(), sub), sub);
    QDialogButtonBox* buttons = chineseButtons(&dialog);
    // What the name field amounts to as a file name: " a/b " gives "ab", and "/ /" gives nothing.
    // The button state, the check on closing and the returned path all use it, so they agree on
    // the name.
    auto cleanName = [name] {
        QString n = name->text();
        n.remove(QLatin1Char('/'));
        n.remove(QChar(0));
        return n.trimmed();
    };
    QObject::connect(name, &QLineEdit::textChanged, &dialog, [buttons, cleanName] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!cleanName().isEmpty());
    });
    // Set once by hand, since the title was put in before the signal was connected: an empty
    // title, or one of slashes only, must start with the button disabled.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!cleanName().isEmpty());

    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("名称(&N):"), name);
    form->addRow(QStringLiteral("创建到(&I):"), place);
    form->addRow(buttons);

    // Reads the fields at the time of the call, so the path that mayClose checks and the path
    // returned after the dialog closes come from the same final input.
    const auto chosen = [place, cleanName] {
        return place->currentData().toString() + QLatin1Char('/') + cleanName() + QStringLiteral(".url");
    };
    // A name under which something stands that is no favourite to replace
    // (a FIFO, a device, a folder, a huge file) is refused here, and the
    // user chooses another.
    dialog.mayClose = [&dialog, name, cleanName, chosen] {
        if (cleanName().isEmpty())
            return false;
        const QString refusal = AddFavoriteNameRefusal(chosen());
        if (refusal.isEmpty())
            return true;
        QMessageBox::warning(&dialog, dialog.windowTitle(), refusal);
        // Puts the cursor back on the refused name, all selected, so that typing replaces it.
        name->setFocus();
        name->selectAll();
        return false;
    };

    if (dialog.exec() != QDialog::Accepted || cleanName().isEmpty())
        return {};
    return chosen();
}

namespace {

bool badName(const QString& name)
{
    // "." and ".." name folders that exist already, a slash would lead into another folder, and a
    // NUL would cut the path short when it reaches the system call.
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QChar(0));
}

} // namespace

QString OrganizeNewFolder(const QString& parent, const QString& name)
{
    const QString n = name.trimmed();
    // Tested after trimming, so a name of blanks only counts as empty.
    if (badName(n))
        return QStringLiteral("文件夹名称无效。");
    const QString path = QDir(parent).filePath(n);
    if (QFileInfo::exists(path))
        return QStringLiteral("已有同名的文件或文件夹：") + n;
    // mkdir makes one level and fails when anything has the name, even a link that points nowhere,
    // which the exists() test above does not see. So nothing is replaced, whatever happens between
    // the two steps.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        return QStringLiteral("无法创建文件夹：") + QDir::toNativeSeparators(path) + QStringLiteral("：")
            + qt_error_string(errno);
    return {};
}

QString OrganizeRename(const QString& path, const QString& newName)
{
    const QFileInfo info(path);
    QString n = newName.trimmed();
    // The ending is put back because the dialog offers the name without it: "News.url" renamed to
    // "Sport" becomes "Sport.url", while "Sport.URL" is left as typed. Folders and other files get
    // no ending.
    if (info.isFile() && info.suffix().compare(QLatin1String("url"), Qt::CaseInsensitive) == 0
        && !n.endsWith(QLatin1String(".url"), Qt::CaseInsensitive))
        n += QStringLiteral(".url");
    // For a favourite, empty input has become ".url" by now, so that has to be refused as well as
    // the plainly bad names.
    if (badName(n) || n.compare(QLatin1String(".url"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("名称无效。");
    const QString target = info.dir().filePath(n);
    // An unchanged name counts as success. Without this the entry would be found as its own
    // obstacle just below.
    if (target == info.filePath())
        return {};
    // exists() follows links and says no for one whose target is gone, so the link itself is asked
    // about too.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return QStringLiteral("已有同名的文件或文件夹：") + n;
    QString why;
    if (!shell::RenameNoReplace(path, target, &why))
        return QStringLiteral("无法重命名：") + QDir::toNativeSeparators(path) + QStringLiteral("：") + why;
    return {};
}

QString OrganizeMove(const QString& path, const QString& target, const QString& root)
{
    // Canonical paths have links and ".." resolved, so the prefix tests below compare real
    // locations. The path is empty for something that does not exist, which the next test relies
    // on.
    const QString from = QFileInfo(path).canonicalFilePath();
    const QString to = QFileInfo(target).canonicalFilePath();
    const QString top = QFileInfo(root).canonicalFilePath();
    if (from.isEmpty() || to.isEmpty() || top.isEmpty() || !QFileInfo(to).isDir())
        return QStringLiteral("目标文件夹不存在。");
    // The added slash keeps the match to whole folder names: with the root /h/fav, /h/fav/news
    // passes and /h/fav2 does not.
    if (to != top && !to.startsWith(top + QLatin1Char('/')))
        return QStringLiteral("只能移动到收藏夹内的文件夹。");
    if (to == from || to.startsWith(from + QLatin1Char('/')))
        return QStringLiteral("不能移动到它自己里面。");
    // Choosing the folder the entry is already in ends here too, because the entry itself is found
    // under that name.
    const QString dest = QDir(to).filePath(QFileInfo(path).fileName());
    if (QFileInfo::exists(dest) || QFileInfo(dest).isSymLink())
        return QStringLiteral("目标文件夹中已有同名的项目。");
    QString why;
    if (!shell::SHFileOperation(shell::FO_MOVE, path, to, &why))
        return QStringLiteral("无法移动：") + why;
    return {};
}

QString OrganizeDelete(const QString& path)
{
    // A link whose target is gone does not "exist" but is still an entry the user can delete.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return QStringLiteral("项目已不存在。");
    QString why;
    if (!shell::SHFileOperation(shell::FO_DELETE, path, QString(), &why))
        return QStringLiteral("无法移到回收站：") + why;
    return {};
}

QString OrganizeDisplayName(const QString& fileName, bool isFolder)
{
    // The length test keeps a file called just ".url" from being shown with no name at all;
    // "a.url" is shown as "a".
    if (isFolder || fileName.size() <= 4 || !fileName.endsWith(QLatin1String(".url"), Qt::CaseInsensitive))
        return fileName;
    return fileName.chopped(4);
}

QString ChooseFavoriteFolder(QWidget* owner, const QString& root, const QString& moving)
{
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("dlgMoveToFolder"));
    dialog.setWindowTitle(QStringLiteral("移至文件夹"));
    auto* layout = new QVBoxLayout(&dialog);
    const QString name = OrganizeDisplayName(QFileInfo(moving).fileName(), QFileInfo(moving).isDir());
    auto* prompt = new QLabel(QStringLiteral("选择要将“%1”移至的文件夹：").arg(name), &dialog);
    // The name comes from the disk; as plain text, a name containing something like <b> is shown
    // as it is and not read as markup.
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto* tree = new QTreeWidget(&dialog);
    tree->setObjectName(QStringLiteral("folders"));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    layout->addWidget(tree, 1);

    // The paths are kept in one absolute form because they are compared as strings and serve as
    // keys of the hash below.
    const QString top = QDir(root).absolutePath();
    const QString moved = QDir::cleanPath(QFileInfo(moving).absoluteFilePath());
    const QString current = QFileInfo(moved).path();
    auto* rootItem = new QTreeWidgetItem(tree, {FavoriteFolderLabel(top, top)});
    rootItem->setData(0, Qt::UserRole, top);
    rootItem->setIcon(0, dialog.style()->standardIcon(QStyle::SP_DirIcon));
    // Maps each folder's path to its item, so that a sub-folder can be hung under its parent. It
    // starts with the root, under which the first level goes.
    QHash<QString, QTreeWidgetItem*> items{{top, rootItem}};
    // Remains the root when the entry lies directly in it; otherwise the loop replaces it with the
    // folder that holds the entry.
    QTreeWidgetItem* selected = rootItem;
    for (const QString& sub : favoriteSubFolders(top)) {
        // A folder never goes into itself.
        if (sub == moved || sub.startsWith(moved + QLatin1Char('/')))
            continue;
        // The sorted list brings parents first, so the parent's item is normally there. A folder
        // whose parent has no item has no place in the tree and is left out.
        QTreeWidgetItem* parent = items.value(QFileInfo(sub).path());
        if (!parent)
            continue;
        auto* item = new QTreeWidgetItem(parent, {QFileInfo(sub).fileName()});
        item->setData(0, Qt::UserRole, sub);
        item->setIcon(0, dialog.style()->standardIcon(QStyle::SP_DirIcon));
        items.insert(sub, item);
        if (sub == current)
            selected = item;
    }
    rootItem->setExpanded(true);
    tree->setCurrentItem(selected);
    tree->scrollToItem(selected);

    QDialogButtonBox* buttons = chineseButtons(&dialog);
    layout->addWidget(buttons);
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    dialog.resize(360, 420);
    if (dialog.exec() != QDialog::Accepted || !tree->currentItem())
        return {};
    return tree->currentItem()->data(0, Qt::UserRole).toString();
}

namespace {

// Shows the favourites by their names, without the .url ending.
class FavoriteNameDelegate : public QStyledItemDelegate {
public:
    FavoriteNameDelegate(QFileSystemModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills in the option, text included, so it has to run before the text is
        // replaced. Only the drawing changes: the model still gives the full file name and path.
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = OrganizeDisplayName(m_model->fileName(index), m_model->isDir(index));
    }

private:
    // Not owned; it has to live as long as the view draws with this delegate. In DoOrganizeFavDlg
    // it belongs to the dialog.
    QFileSystemModel* m_model;
};

} // namespace

void DoOrganizeFavDlg(QWidget* owner, const QString& folder, const std::function<void(const QString&)>& failed)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("frmOrganizeFav"));
    dialog.setWindowTitle(QStringLiteral("整理收藏夹"));
    auto* model = new QFileSystemModel(&dialog);
    // AllDirs exempts folders from the name filter set next, which would otherwise hide those not
    // ending in .url.
    model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    model->setNameFilters({QStringLiteral("*.url")});
    // Files that do not match are hidden instead of being shown greyed out.
    model->setNameFilterDisables(false);
    // Nothing can be renamed or dropped through the view itself, so changes made in this dialog go
    // through the Organize functions and their checks.
    model->setReadOnly(true);
    // The model also watches the folders it has loaded, which is why no button refreshes the tree
    // after a change.
    const QModelIndex rootIndex = model->setRootPath(folder);
    auto* view = new QTreeView(&dialog);
    view->setObjectName(QStringLiteral("tvwFolder"));
    view->setModel(model);
    view->setItemDelegate(new FavoriteNameDelegate(model, view));
    view->setRootIndex(rootIndex);
    for (int c = 1; c < model->columnCount(); ++c)
        view->hideColumn(c);
    view->setHeaderHidden(true);

    auto selected = [view, model]() -> QString {
        const QModelIndex i = view->currentIndex();
        return i.isValid() ? model->filePath(i) : QString();
    };
    // Takes the result of an Organize function, where empty means success and nothing is shown.
    // The callback gets the full text, the message box what failure::UserReason makes of it.
    auto tell = [&dialog, &failed](const QString& error) {
        if (error.isEmpty())
            return;
        if (failed)
            failed(error);
        QMessageBox::warning(&dialog, dialog.windowTitle(), failure::UserReason(error));
    };
    auto* buttons = new QVBoxLayout;
    // The actions capture this function's locals by reference. That holds because exec() below
    // does not return until the dialog is closed, so the locals outlive every click.
    auto add = [&](const QString& text, const QString& name, auto action) {
        auto* b = new QPushButton(text, &dialog);
        b->setObjectName(name);
        buttons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, &dialog, action);
    };
    add(QStringLiteral("创建文件夹(&C)"), QStringLiteral("cmdNewFolder"), [&] {
        // The new folder goes into the selected folder, beside a selected file, or into the top
        // folder when nothing is selected.
        QString parent = selected();
        if (parent.isEmpty())
            parent = folder;
        else if (!QFileInfo(parent).isDir())
            parent = QFileInfo(parent).path();
        bool ok = false;
        const QString name = QInputDialog::getText(&dialog, dialog.windowTitle(), QStringLiteral("文件夹名称:"),
                                                   QLineEdit::Normal, QStringLiteral("新建文件夹"), &ok);
        if (ok)
            tell(OrganizeNewFolder(parent, name));
    });
    add(QStringLiteral("重命名(&R)"), QStringLiteral("cmdRename"), [&] {
        const QString path = selected();
        if (path.isEmpty())
            return;
        // Offered without the .url ending, which OrganizeRename adds again.
        const QString name = OrganizeDisplayName(QFileInfo(path).fileName(), QFileInfo(path).isDir());
        bool ok = false;
        const QString newName = QInputDialog::getText(&dialog, dialog.windowTitle(), QStringLiteral("新名称:"),
                                                      QLineEdit::Normal, name, &ok);
        if (ok)
            tell(OrganizeRename(path, newName));
    });
    add(QStringLiteral("移至文件夹(&M)..."), QStringLiteral("cmdMove"), [&] {
        const QString path = selected();
        if (path.isEmpty())
            return;
        // The same top folder is given to the chooser and to the move, so what the chooser offers
        // lies within the limit OrganizeMove enforces. An empty answer means the user cancelled.
        const QString target = ChooseFavoriteFolder(&dialog, folder, path);
        if (!target.isEmpty())
            tell(OrganizeMove(path, target, folder));
    });
    add(QStringLiteral("删除(&D)"), QStringLiteral("cmdDelete"), [&] {
        const QString path = selected();
        if (path.isEmpty())
            return;
        // Closing the question without an answer counts as no, since only Yes goes on to the
        // deletion.
        if (QMessageBox::question(&dialog, dialog.windowTitle(),
                                  QStringLiteral("将 ")
                                      + OrganizeDisplayName(QFileInfo(path).fileName(), QFileInfo(path).isDir())
                                      + QStringLiteral(" 移到回收站吗?"))
            == QMessageBox::Yes)
            tell(OrganizeDelete(path));
    });
    buttons->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("关闭"), &dialog);
    close->setObjectName(QStringLiteral("cmdClose"));
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(close);
    auto* row = new QHBoxLayout(&dialog);
    row->addWidget(view, 1);
    row->addLayout(buttons);
    dialog.resize(520, 380);
    dialog.exec();
}

} // namespace shelldlg
