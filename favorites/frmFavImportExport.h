// The dialog of the File menu's "导入收藏夹..." and "导出收藏夹...": the user
// picks a bookmark file (the browsers' common HTML format); import makes its
// folders and links in the favourites folder (never overwriting a file),
// export writes the whole favourites folder into it. The work runs in a
// thread of its own while a progress window shows the count and the folder
// and offers 取消; the window's thread stays free. The outcome is told in
// the dialog, with the links not imported in a list the user can copy;
// failures also go to Error.Log.
#pragma once
#include "favorites/mBookmarkHtml.h"

#include <QDialog>
#include <QPointer>
#include <QProgressDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QThread;
class QTimer;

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
    bool Running() const { return m_thread != nullptr; }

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
    void showResult(const BookmarkResult& r);

    bool m_import;
    QString m_folder;
    QLineEdit* m_file = nullptr;
    QLabel* m_result = nullptr;
    QPlainTextEdit* m_skipped = nullptr;
    QPushButton* m_go = nullptr;
    QPointer<QProgressDialog> m_progressDialog;
    QTimer* m_tick = nullptr;
    QThread* m_thread = nullptr;
    std::shared_ptr<BookmarkProgress> m_progress;
    std::shared_ptr<BookmarkResult> m_outcome;
};
