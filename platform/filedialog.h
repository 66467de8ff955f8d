// The open and save dialogs of the program, filled in the Windows way: a
// filter of description and pattern pairs, a default extension and flags.
#pragma once
#include <QString>
#include <QtGlobal>

class QWidget;

namespace filedialog {

enum : quint32 {
    OFN_OVERWRITEPROMPT = 0x00000002,
    OFN_HIDEREADONLY = 0x00000004,
    OFN_NOCHANGEDIR = 0x00000008,
    OFN_FILEMUSTEXIST = 0x00001000,
    OFN_ENABLESIZING = 0x00800000,
};

struct OPENFILENAME {
    // Pairs of a description and a pattern ("*.jpg;*.jpeg" for several),
    // all separated by NUL characters or, when the text holds no NUL, by "|".
    QString Filter;
    QString File;         // in: the proposed name or path; out: the chosen path
    QString InitialDir;   // empty: the dialog's own choice
    QString Title;        // empty: the dialog's default title
    QString DefExt;       // appended (with ".") to a name typed without extension
    quint32 Flags = 0;    // OFN_OVERWRITEPROMPT, OFN_FILEMUSTEXIST are honoured
};

// Shows the open dialog (GetOpenFileName) or the save dialog
// (GetSaveFileName), modal to `owner`. When the user confirms a file, `File`
// holds its full path and the result is true; on cancel `File` is unchanged
// and the result is false.
bool GetOpenFileName(QWidget* owner, OPENFILENAME& ofn);
bool GetSaveFileName(QWidget* owner, OPENFILENAME& ofn);

// The filter in the form of the Qt file dialogs: "Description (*.a *.b)"
// entries joined by ";;". A description that already ends in a bracketed
// pattern list keeps only its text before that list. An empty filter or one
// without a pattern gives an empty string.
QString QtFilterFromPairs(const QString& filter);

} // namespace filedialog
