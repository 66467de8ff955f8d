#include "favorites/frmFavImportExport.h"

#include "app/AppGlobals.h"
#include "app/OpenSaveDlg.h"
#include "app/mFileUtil.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// What one slice of the list of links not imported may take of the
// window's thread, and the text it adds at least.
constexpr qint64 kSliceMs = 8;
constexpr qsizetype kSliceChars = 16 * 1024;
// The width of the progress window's text, in pixels.
constexpr int kProgressTextWidth = 400;
// How far the working thread stands back: the lowest normal priority. The
// threads of the program share the processor time the system gives the
// program (one scheduling group per session), so a busy working thread of
// normal priority takes it from the window's thread on a loaded machine; at
// 19 it still runs whenever a processor is free.
constexpr int kWorkNice = 19;

// The calling thread gives way to the others of the program when both want
// a processor. Qt's thread priorities change nothing under Linux's normal
// scheduling; the nice value of a thread does.
void giveWayToTheWindow()
{
    if (::setpriority(PRIO_PROCESS, id_t(::gettid()), kWorkNice) != 0)
        appGlobals().gErrorLog.AddLog(QStringLiteral("FavoritesImportExport\tthe working thread keeps its priority: ")
                                          + QString::fromLocal8Bit(std::strerror(errno)),
                                      true);
}

// Error.Log records of an import's or export's failures: what went wrong
// and every link that could not be written. A stop the user asked for is
// no failure, nor a link already there or without an address.
void logOutcome(bool import, const BookmarkResult& r)
{
    const QString label = import ? QStringLiteral("ImportFavorites\t") : QStringLiteral("ExportFavorites\t");
    if (!r.Error.isEmpty() && !r.Cancelled)
        appGlobals().gErrorLog.AddLog(label + r.Error, true);
    if (r.Ok)
        return;
    for (const BookmarkSkip& skip : r.NotImported)
        if (!skip.Reason.startsWith(QStringLiteral("收藏夹中已有")) && skip.Reason != QStringLiteral("没有地址"))
            appGlobals().gErrorLog.AddLog(QStringLiteral("ImportFavorites\t%1\t%2").arg(skip.Url, skip.Reason), true);
}

} // namespace

QString DefaultBookmarkExportFile(const QString& folder)
{
    return UnusedFileName(QDir(folder).filePath(QStringLiteral("bookmarks.html")));
}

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
        m_file->setText(DefaultBookmarkExportFile(QDir::homePath()));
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
    m_tick->setObjectName(QStringLiteral("tmrProgress"));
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
    OpenSaveDlg dlg;
    dlg.Filter = QStringLiteral("书签文件(*.html;*.htm)|*.html;*.htm|所有文件(*.*)|*.*");
    dlg.DialogTitle = windowTitle();
    dlg.FileName = m_file->text().trimmed();
    if (m_import) {
        dlg.flags = OpenSaveDlg::OFN_FILEMUSTEXIST;
        if (!dlg.ShowOpen(this))
            return;
    } else {
        dlg.DefaultExt = QStringLiteral("html");
        if (!dlg.ShowSave(this))
            return;
        // The save dialog asked already when the file exists.
        m_confirmed = dlg.FileName;
    }
    m_file->setText(dlg.FileName);
}

void frmFavImportExport::Start()
{
    if (Running())
        return;
    const QString file = m_file->text().trimmed();
    if (file.isEmpty()) {
        BookmarkResult r;
        r.Error = QStringLiteral("请选择书签文件。");
        logOutcome(m_import, r);
        m_outcome = std::make_shared<BookmarkResult>(r);
        showResult(r, QString());
        return;
    }
    // A file typed into the box (or the one proposed) is replaced only when
    // the user agrees, as one chosen in the save dialog.
    if (!m_import && file != m_confirmed && !ConfirmReplaceFile(this, file))
        return;
    m_confirmed.clear();
    m_go->setEnabled(false);
    m_result->clear();
    m_skipped->clear();
    m_skipped->hide();
    m_progress = std::make_shared<BookmarkProgress>();
    m_outcome = std::make_shared<BookmarkResult>();
    m_skipText = std::make_shared<QString>();
    // The thread holds its own references: nothing it touches belongs to
    // the window's thread.
    const bool import = m_import;
    const QString folder = m_folder;
    const bool hidden = appGlobals().gFavShowHiddenFile == 1;
    std::shared_ptr<BookmarkProgress> progress = m_progress;
    std::shared_ptr<BookmarkResult> outcome = m_outcome;
    std::shared_ptr<QString> skipText = m_skipText;
    m_thread = QThread::create([=] {
        giveWayToTheWindow();
        *outcome = import ? ImportBookmarkFile(file, folder, progress.get())
                          : ExportBookmarkFile(folder, file, hidden, progress.get());
        logOutcome(import, *outcome);
        *skipText = BookmarkSkipList(*outcome);
    });
    connect(m_thread, &QThread::finished, this, &frmFavImportExport::finish);

    m_progressDialog = new QProgressDialog(this);
    m_progressDialog->setObjectName(QStringLiteral("dlgProgress"));
    m_progressDialog->setWindowTitle(windowTitle());
    m_progressDialog->setWindowModality(Qt::WindowModal);
    m_progressDialog->setCancelButtonText(QStringLiteral("取消"));
    // The bar is moved by the progress timer itself: the dialog's own
    // setValue would run the event loop inside the timer's slot.
    m_bar = new QProgressBar(m_progressDialog);
    m_bar->setObjectName(QStringLiteral("barProgress"));
    m_bar->setFormat(m_import ? QStringLiteral("已处理 %v / %m 项") : QStringLiteral("%v"));
    m_bar->setRange(0, 0);
    m_progressDialog->setBar(m_bar);
    m_progressDialog->setMinimumWidth(kProgressTextWidth + 60);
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
    const int count = m_progress->Count();
    const int total = m_progress->Total();
    // Once the number of steps is known the bar counts and the text changes
    // only with the folder; until then the text counts.
    QString text;
    if (total > 0) {
        if (m_bar->maximum() != total)
            m_bar->setRange(0, total);
        m_bar->setValue(std::min(count, total));
    } else {
        text = m_import ? QStringLiteral("已处理 %1 项").arg(count) : QStringLiteral("已读取 %1 个链接").arg(count);
    }
    // A long folder name is cut in its middle: the window keeps its size.
    QString folder;
    if (!m_progress->PeekFolder(&folder))
        return; // the next look tells
    if (!folder.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n"))
              + m_progressDialog->fontMetrics().elidedText(QStringLiteral("当前文件夹：") + folder, Qt::ElideMiddle,
                                                           kProgressTextWidth);
    if (m_progress->Cancelled())
        text += QStringLiteral("\n正在停止…");
    if (text != m_progressDialog->labelText())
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
    m_bar = nullptr;
    showResult(*m_outcome, *m_skipText);
}

void frmFavImportExport::showResult(const BookmarkResult& r, const QString& skipList)
{
    m_result->setText(BookmarkResultText(m_import, r));
    // A long list goes in a slice at a time, the window's thread answering
    // between slices; Finished comes when it is whole.
    *m_skipText = skipList;
    m_skipShown = 0;
    m_skipped->clear();
    m_skipped->setVisible(!skipList.isEmpty());
    m_filling = true;
    if (skipList.isEmpty())
        tellFinished();
    else
        QTimer::singleShot(0, this, &frmFavImportExport::fillSkipList);
}

void frmFavImportExport::fillSkipList()
{
    const QString& list = *m_skipText;
    QElapsedTimer slice;
    slice.start();
    QTextCursor end(m_skipped->document());
    end.movePosition(QTextCursor::End);
    while (m_skipShown < list.size() && slice.elapsed() < kSliceMs) {
        // Some whole lines at a time, the line break after them included.
        const qsizetype cut = list.indexOf(QLatin1Char('\n'), std::min(m_skipShown + kSliceChars, list.size()));
        const qsizetype to = cut < 0 ? list.size() : cut + 1;
        end.insertText(list.mid(m_skipShown, to - m_skipShown));
        m_skipShown = to;
    }
    if (m_skipShown < list.size()) {
        QTimer::singleShot(0, this, &frmFavImportExport::fillSkipList);
        return;
    }
    tellFinished();
}

void frmFavImportExport::tellFinished()
{
    m_skipText->clear();
    m_filling = false;
    m_go->setEnabled(true);
    emit Finished(*m_outcome);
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
    if (Running())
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
