// The program's Open and Save As file dialogs. The caller fills the public
// variables, calls ShowOpen or ShowSave and reads the chosen file back from
// them; the object keeps its variables from one call to the next, except the
// title, which every call empties. The save dialog asks before the user's
// choice replaces a file that exists, whatever the flags say: no caller
// replaces a file the user did not agree to give up.
//
// It lives in the application shell rather than beside the other small
// widgets of the toolkit: the shell's own file utilities (ShowFileDialog) use
// it too, and the toolkit builds on the shell, so the shell is the one library
// every user of the dialogs reaches.
#pragma once
#include <QString>
#include <QtGlobal>

class QFileDialog;
class QWidget;

class OpenSaveDlg {
public:
    // The flags the dialogs honour; others are accepted and ignored.
    static constexpr quint32 OFN_OVERWRITEPROMPT = 0x00000002; // save: ask before replacing a file (always done)
    static constexpr quint32 OFN_HIDEREADONLY = 0x00000004;
    static constexpr quint32 OFN_NOCHANGEDIR = 0x00000008;
    static constexpr quint32 OFN_FILEMUSTEXIST = 0x00001000;   // open: only an existing file
    static constexpr quint32 OFN_ENABLESIZING = 0x00800000;

    // Pairs of a description and a pattern ("*.jpg;*.jpeg" for several), all
    // separated by "|" (no trailing "|" needed), or by NUL characters when the
    // text holds one.
    QString Filter;
    quint32 flags = 0;
    QString InitDir;      // the folder shown first; empty: the dialog's own choice
    QString DialogTitle;  // empty: "打开" or "保存"; emptied by every call
    QString FileTitle;    // out: the chosen file's name without its folder
    QString FileName;     // in: the proposed name or path; out: the chosen path
    // Appended (with ".") to a name typed without an extension; a filter that
    // names an extension ("*.png", or "*.htm;*.html": the first) puts its
    // own in while it is selected.
    QString DefaultExt;
    // in: the filter selected first (1 = the first pair); out: the filter
    // selected when the user confirmed. 0 or out of range: the first.
    int FilterIndex = 0;

    // Show the dialog, modal to `hOwner`. True when the user confirmed a file:
    // FileName and FileTitle then hold it. On cancel or failure the result is
    // false and both keep their values.
    bool ShowOpen(QWidget* hOwner);
    bool ShowSave(QWidget* hOwner);
};

// The filter in the form of Qt's file dialogs: "Description (*.a *.b)"
// entries joined by ";;". A description that already ends in a bracketed
// pattern list keeps only its text before that list, so each pattern shows
// once. An empty filter or one without a pattern gives an empty string.
QString QtFilterFromPairs(const QString& filter);

// Asks the user whether the file at `path` may be replaced ("… 已存在。要
// 替换它吗？", 是/否 with 否 the default), with a window modal to `owner`.
// True when nothing is at `path` or the user answered 是. A folder at
// `path` is never offered for replacing: false, after telling the user.
bool ConfirmReplaceFile(QWidget* owner, const QString& path);

// The question ConfirmReplaceFile asks about `path`.
QString ReplaceFileQuestion(const QString& path);

// Makes a file dialog the program's own (never the desktop's) and Chinese in
// every text: its labels and buttons, and the columns of its detail view,
// where the toolkit's translations leave the type of a folder and the dates
// in English (the date column is wide enough for a whole date). Every file
// and folder dialog of the program goes through it.
void PrepareFileDialog(QFileDialog& dialog);
