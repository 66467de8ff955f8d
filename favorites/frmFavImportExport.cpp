#include "favorites/frmFavImportExport.h"

#include "app/AppGlobals.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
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
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->addWidget(m_result);
    m_skipped = new QPlainTextEdit(this);
    m_skipped->setObjectName(QStringLiteral("txtSkipped"));
    m_skipped->setReadOnly(true);
    m_skipped->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_skipped->hide();
    v->addWidget(m_skipped, 1);
    auto* buttons = new QDialogButtonBox(this);
    m_go = buttons->addButton(import ? QStringLiteral("导入") : QStringLiteral("导出"), QDialogButtonBox::AcceptRole);
    m_go->setObjectName(QStringLiteral("cmdRun"));
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    v->addWidget(buttons);
    connect(pick, &QPushButton::clicked, this, &frmFavImportExport::browse);
    connect(m_go, &QPushButton::clicked, this, &frmFavImportExport::Start);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmFavImportExport::reject);
    m_tick = new QTimer(this);
    m_tick->setInterval(100);
    connect(m_tick, &QTimer::timeout, this, &frmFavImportExport::showProgress);
    resize(520, 200);
}

frmFavImportExport::~frmFavImportExport()
{
    // The work stops at its next entry; what it wrote stays.
    if (m_thread) {
        m_progress->Cancel();
        m_thread->wait();
        delete m_thread;
    }
}

void frmFavImportExport::browse()
{
    const QString filter = QStringLiteral("书签文件 (*.html *.htm);;所有文件 (*)");
    const QString path = m_import ? QFileDialog::getOpenFileName(this, windowTitle(), m_file->text(), filter)
                                  : QFileDialog::getSaveFileName(this, windowTitle(), m_file->text(), filter);
    if (!path.isEmpty())
        m_file->setText(path);
}

void frmFavImportExport::Start()
{
    if (m_thread)
        return;
    const QString file = m_file->text().trimmed();
    if (file.isEmpty()) {
        BookmarkResult r;
        r.Error = QStringLiteral("请选择书签文件。");
        showResult(r);
        emit Finished(r);
        return;
    }
    m_go->setEnabled(false);
    m_result->clear();
    m_skipped->clear();
    m_skipped->hide();
    m_progress = std::make_shared<BookmarkProgress>();
    m_outcome = std::make_shared<BookmarkResult>();
    // The thread holds its own references: nothing it touches belongs to
    // the window's thread.
    const bool import = m_import;
    const QString folder = m_folder;
    const bool hidden = appGlobals().gFavShowHiddenFile == 1;
    std::shared_ptr<BookmarkProgress> progress = m_progress;
    std::shared_ptr<BookmarkResult> outcome = m_outcome;
    m_thread = QThread::create([=] {
        *outcome = import ? ImportBookmarkFile(file, folder, progress.get())
                          : ExportBookmarkFile(folder, file, hidden, progress.get());
    });
    connect(m_thread, &QThread::finished, this, &frmFavImportExport::finish);

    m_progressDialog = new QProgressDialog(this);
    m_progressDialog->setObjectName(QStringLiteral("dlgProgress"));
    m_progressDialog->setWindowTitle(windowTitle());
    m_progressDialog->setWindowModality(Qt::WindowModal);
    m_progressDialog->setCancelButtonText(QStringLiteral("取消"));
    m_progressDialog->setRange(0, 0);
    m_progressDialog->setMinimumDuration(0);
    m_progressDialog->setAutoClose(false);
    m_progressDialog->setAutoReset(false);
    connect(m_progressDialog, &QProgressDialog::canceled, this, [progress] { progress->Cancel(); });
    showProgress();
    m_progressDialog->show();
    m_tick->start();
    m_thread->start();
}

void frmFavImportExport::showProgress()
{
    if (!m_progressDialog || !m_progress)
        return;
    const QString count = m_import ? QStringLiteral("已处理 %1 项").arg(m_progress->Count())
                                   : QStringLiteral("已读取 %1 个链接").arg(m_progress->Count());
    const QString folder = m_progress->Folder();
    QString text = count;
    if (!folder.isEmpty())
        text += QStringLiteral("\n当前文件夹：") + folder;
    if (m_progress->Cancelled())
        text += QStringLiteral("\n正在停止…");
    m_progressDialog->setLabelText(text);
}

void frmFavImportExport::finish()
{
    m_tick->stop();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    if (m_progressDialog) {
        m_progressDialog->hide();
        m_progressDialog->deleteLater();
    }
    m_go->setEnabled(true);
    const BookmarkResult r = *m_outcome;
    showResult(r);
    emit Finished(r);
}

void frmFavImportExport::showResult(const BookmarkResult& r)
{
    // A stop the user asked for is no failure.
    if (!r.Error.isEmpty() && !r.Cancelled)
        appGlobals().gErrorLog.AddLog((m_import ? QStringLiteral("ImportFavorites\t") : QStringLiteral("ExportFavorites\t"))
                                          + r.Error,
                                      true);
    for (const BookmarkSkip& skip : r.NotImported)
        if (!r.Ok && !skip.Reason.startsWith(QStringLiteral("收藏夹中已有")) && skip.Reason != QStringLiteral("没有地址"))
            appGlobals().gErrorLog.AddLog(QStringLiteral("ImportFavorites\t%1\t%2").arg(skip.Url, skip.Reason), true);
    m_result->setText(BookmarkResultText(m_import, r));
    const QString list = BookmarkSkipList(r);
    m_skipped->setPlainText(list);
    m_skipped->setVisible(!list.isEmpty());
}

BookmarkResult frmFavImportExport::Run()
{
    BookmarkResult result;
    QEventLoop loop;
    const QMetaObject::Connection done = connect(this, &frmFavImportExport::Finished, &loop,
                                                 [&](const BookmarkResult& r) {
                                                     result = r;
                                                     loop.quit();
                                                 });
    Start();
    if (m_thread)
        loop.exec();
    disconnect(done);
    return result;
}

void frmFavImportExport::reject()
{
    // Closing while the work runs stops it first; what it wrote stays.
    if (m_thread) {
        m_progress->Cancel();
        return;
    }
    QDialog::reject();
}
