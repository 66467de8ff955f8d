// The dialog of the File menu's "导入收藏夹..." and "导出收藏夹...": the user
// picks a bookmark file (the browsers' common HTML format); import makes its
// folders and links in the favourites folder (never overwriting a file),
// export writes the whole favourites folder into it. The work runs in a
// thread of its own, at a lower priority than the window's thread, while a
// progress window shows the count and the folder and offers 取消; the
// window's thread only looks at the progress every 100 ms and stays free.
// An export never replaces a file the user did not agree to give up: the
// proposed file is one that does not exist, and an existing one, typed or
// chosen, is asked about first. The outcome is told in the dialog, with the
// links not imported in a list the user can copy (filled a slice at a
// time); failures also go to Error.Log, written by the working thread.
#pragma once
#include "favorites/mBookmarkHtml.h"

#include <QDialog>
#include <QPointer>
#include <QProgressDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

// The file an export proposes in `folder`: bookmarks.html, or the first of
// "bookmarks (1).html", "bookmarks (2).html" … that does not exist, so
// that a user who only presses 导出 replaces nothing.
QString DefaultBookmarkExportFile(const QString& folder);

class frmFavImportExport : public QDialog {
    Q_OBJECT
public:
    frmFavImportExport(bool import, const QString& favoriteFolder, QWidget* owner = nullptr);
    ~frmFavImportExport() override;

    QLineEdit* FileBox() const { return m_file; }
    QLabel* ResultLabel() const { return m_result; }
    // The links not imported, one a line, for copying.
    QPlainTextEdit* SkipList() const { return m_skipped; }
    // The progress window while the work runs, null otherwise.
    QProgressDialog* Progress() const { return m_progressDialog; }
    // From Start until Finished.
    bool Running() const { return m_thread != nullptr || m_filling; }

    // Starts the import or export on the file in the box; Finished tells
    // the result, which the dialog then shows.
    void Start();
    // Starts and waits for the end (the events of the window's thread go
    // on meanwhile); the result.
    BookmarkResult Run();

signals:
    void Finished(const BookmarkResult& result);

protected:
    void reject() override;

private:
    void browse();
    void showProgress();
    void finish();
    void showResult(const BookmarkResult& r, const QString& skipList);
    void fillSkipList();
    void tellFinished();

    bool m_import;
    QString m_folder;
    QLineEdit* m_file = nullptr;
    // The file the user agreed to replace in the save dialog.
    QString m_confirmed;
    QLabel* m_result = nullptr;
    QPlainTextEdit* m_skipped = nullptr;
    QPushButton* m_go = nullptr;
    QPointer<QProgressDialog> m_progressDialog;
    QProgressBar* m_bar = nullptr; // the progress window's bar
    QTimer* m_tick = nullptr;
    QThread* m_thread = nullptr;
    std::shared_ptr<BookmarkProgress> m_progress;
    std::shared_ptr<BookmarkResult> m_outcome;
    // The list of links not imported while it is being filled.
    bool m_filling = false;
    std::shared_ptr<QString> m_skipText = std::make_shared<QString>(); // made by the working thread
    qsizetype m_skipShown = 0;
};
