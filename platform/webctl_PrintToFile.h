// A page printed to a PDF file (the print dialog's 打印到文件): the engine
// writes its own PDF of the page (text stays text) into a private folder
// beside the file the user chose, and the file takes the chosen name only
// once the engine reports it written and it is a whole PDF file. A print
// that fails leaves the user's file as it was and nothing of its own behind,
// and is reported through the page save's failure report
// (webctl_PageSave.h). Nothing waits: the outcome comes with the engine's
// answer.
#pragma once
#include <QList>
#include <QObject>
#include <QPageLayout>
#include <QPageRanges>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <functional>

class QWebEnginePage;
class QWidget;
struct SaveResult;

namespace webctl {

// Where the print the dialog set up goes: the PDF file's absolute path when
// the printer writes to a file, else empty (a printer of the system). The
// system's print dialog leaves its 打印到文件(PDF) printer in either output
// format with the file named: the file name decides.
QString PrintTargetFile(const QString& outputFileName);

// The status text after a print to `file`: where it went, or that it did
// not go there (the reason is told over the page's window).
QString PrintedToFileText(const QString& file, bool printed);

// The pages printed: those the dialog names, or every page (empty).
QPageRanges PrintedPages(QPrinter::PrintRange range, const QPageRanges& ranges);

// The resolution a printer of the system gets the page's pictures in: 300
// dots per inch where the printer offers it or says nothing, else the one it
// offers nearest to 300 (the higher of two as near). A page at 1200 dots per
// inch makes pictures sixteen times as large for no better print.
int PrinterResolution(const QList<int>& supported);

class PrintToFile : public QObject {
public:
    // Prints `page` with `layout` (only `pages`, when given) to `target`;
    // returns at once. `done` hears whether the file was written, after a
    // failure was reported (at once when no private folder can be made
    // beside `target`).
    static void Start(QWebEnginePage* page, const QString& target, const QPageLayout& layout,
                      const QPageRanges& pages, QWidget* owner, std::function<void(bool)> done);
    ~PrintToFile() override;

private:
    PrintToFile(QWebEnginePage* page, const QString& target, QWidget* owner, std::function<void(bool)> done);
    void begin(const QPageLayout& layout, const QPageRanges& pages);
    void onPrinted(const QString& file, bool ok);
    // The outcome is known: a failure is reported, the private folder goes
    // and so does this print.
    void finish(const SaveResult& result);
    void removeFolder();

    QPointer<QWebEnginePage> m_page;
    QPointer<QWidget> m_owner;
    QString m_target;
    std::function<void(bool)> m_done;
    bool m_replacing = false;
    QString m_folder;
    QString m_written;
    bool m_finished = false;
};

} // namespace webctl
