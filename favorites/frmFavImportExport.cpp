#include "favorites/frmFavImportExport.h"

#include "app/AppGlobals.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmFavImportExport::frmFavImportExport(bool import, const QString& favoriteFolder, QWidget* owner)
    : QDialog(owner), m_import(import), m_folder(favoriteFolder)
{
    setObjectName(QStringLiteral("frmFavImportExport"));
    setWindowTitle(import ? QStringLiteral("导入收藏夹") : QStringLiteral("导出收藏夹"));
    auto* v = new QVBoxLayout(this);
    auto* intro = new QLabel(import ? QStringLiteral("从书签文件（HTML 格式）导入到收藏夹：\n") + favoriteFolder
                                    : QStringLiteral("将收藏夹导出为书签文件（HTML 格式）：\n") + favoriteFolder,
                             this);
    intro->setWordWrap(true);
    v->addWidget(intro);
    auto* row = new QHBoxLayout;
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("txtFile"));
    if (!import)
        m_file->setText(QDir::homePath() + QStringLiteral("/bookmarks.html"));
    auto* pick = new QPushButton(QStringLiteral("浏览..."), this);
    row->addWidget(m_file, 1);
    row->addWidget(pick);
    v->addLayout(row);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("lblResult"));
    m_result->setWordWrap(true);
    v->addWidget(m_result);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* go = buttons->addButton(import ? QStringLiteral("导入") : QStringLiteral("导出"),
                                         QDialogButtonBox::AcceptRole);
    go->setObjectName(QStringLiteral("cmdRun"));
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    v->addWidget(buttons);
    connect(pick, &QPushButton::clicked, this, &frmFavImportExport::browse);
    connect(go, &QPushButton::clicked, this, [this] { Run(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(460, 180);
}

void frmFavImportExport::browse()
{
    const QString filter = QStringLiteral("书签文件 (*.html *.htm);;所有文件 (*)");
    const QString path = m_import ? QFileDialog::getOpenFileName(this, windowTitle(), m_file->text(), filter)
                                  : QFileDialog::getSaveFileName(this, windowTitle(), m_file->text(), filter);
    if (!path.isEmpty())
        m_file->setText(path);
}

BookmarkResult frmFavImportExport::Run()
{
    const QString file = m_file->text().trimmed();
    BookmarkResult r;
    if (file.isEmpty()) {
        r.Error = QStringLiteral("请选择书签文件。");
    } else {
        r = m_import ? ImportBookmarkFile(file, m_folder)
                     : ExportBookmarkFile(m_folder, file, appGlobals().gFavShowHiddenFile == 1);
    }
    QString text;
    if (m_import)
        text = QStringLiteral("导入了 %1 个文件夹、%2 个链接；%3 个已存在或无效，未导入。")
                   .arg(r.Folders)
                   .arg(r.Links)
                   .arg(r.Skipped);
    else if (r.Ok)
        text = QStringLiteral("导出了 %1 个文件夹、%2 个链接。").arg(r.Folders).arg(r.Links);
    if (!r.Error.isEmpty()) {
        text = r.Error + QLatin1Char('\n') + text;
        appGlobals().gErrorLog.AddLog((m_import ? QStringLiteral("ImportFavorites\t") : QStringLiteral("ExportFavorites\t"))
                                          + r.Error,
                                      true);
    }
    m_result->setText(text.trimmed());
    return r;
}
