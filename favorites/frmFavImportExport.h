// The dialog of the File menu's "导入收藏夹..." and "导出收藏夹...": the user
// picks a bookmark file (the browsers' common HTML format); import makes its
// folders and links in the favourites folder (never overwriting a file),
// export writes the whole favourites folder into it. The outcome is told
// in the dialog; failures also go to Error.Log.
#pragma once
#include "favorites/mBookmarkHtml.h"

#include <QDialog>

class QLabel;
class QLineEdit;

class frmFavImportExport : public QDialog {
    Q_OBJECT
public:
    frmFavImportExport(bool import, const QString& favoriteFolder, QWidget* owner = nullptr);

    QLineEdit* FileBox() const { return m_file; }
    QLabel* ResultLabel() const { return m_result; }
    // Runs the import or export on the file in the box; the result is shown.
    BookmarkResult Run();

private:
    void browse();
    bool m_import;
    QString m_folder;
    QLineEdit* m_file = nullptr;
    QLabel* m_result = nullptr;
};
