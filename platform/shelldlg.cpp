#include "platform/shelldlg.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace shelldlg {

QString DoAddToFavDlg(QWidget* owner, const QString& folder, const QString& title)
{
    QDir root(folder);
    if (!root.exists() && !QDir().mkpath(folder))
        return {};

    QDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("添加到收藏夹"));
    auto* name = new QLineEdit(title, &dialog);
    name->setObjectName(QStringLiteral("name"));
    auto* place = new QComboBox(&dialog);
    place->setObjectName(QStringLiteral("folder"));
    place->addItem(root.dirName().isEmpty() ? folder : root.dirName(), root.absolutePath());
    QStringList subFolders;
    QDirIterator it(root.absolutePath(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        subFolders << it.next();
    subFolders.sort(Qt::CaseInsensitive);
    for (const QString& sub : subFolders)
        place->addItem(root.relativeFilePath(sub), sub);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto cleanName = [name] {
        QString n = name->text();
        n.remove(QLatin1Char('/'));
        n.remove(QChar(0));
        return n.trimmed();
    };
    QObject::connect(name, &QLineEdit::textChanged, &dialog, [buttons, cleanName] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(!cleanName().isEmpty());
    });
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!cleanName().isEmpty());

    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("名称(&N):"), name);
    form->addRow(QStringLiteral("创建到(&I):"), place);
    form->addRow(buttons);

    if (dialog.exec() != QDialog::Accepted || cleanName().isEmpty())
        return {};
    return place->currentData().toString() + QLatin1Char('/') + cleanName() + QStringLiteral(".url");
}

} // namespace shelldlg
