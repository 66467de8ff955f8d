// Suggestions under the address box while the user types: paths of the file
// system, the addresses typed before and the pages visited before, in a list
// that drops from the box (a QCompleter on the box's edit field).
#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QCompleter;
class QLineEdit;
class QStringListModel;
class QWidget;

// What Assign's flags switch on.
inline constexpr quint32 SHACF_FILESYSTEM = 0x1;           // paths of the file system
inline constexpr quint32 SHACF_URLHISTORY = 0x2;           // pages visited before
inline constexpr quint32 SHACF_URLMRU = 0x4;               // addresses typed before
inline constexpr quint32 SHACF_USETAB = 0x8;               // Tab moves through the list
inline constexpr quint32 SHACF_AUTOSUGGEST_FORCE_ON = 0x10000000;

// The most suggestions shown at once.
inline constexpr int kMaxSuggestions = 20;

// The suggestions for the text typed so far. Addresses match when they begin
// with the text, also without their "http://", "https://" or "www." (case
// ignored); typed addresses come first, then visited ones, each once. A text
// that names a folder path ("/", "~/" or "file:///") lists that folder's
// entries beginning with the last part (hidden ones only when that part
// begins with "."), folders with a closing "/"; listFolder gives a folder's
// entry names, folders with a closing "/".
QStringList AutoCompleteSuggestions(const QString& text, quint32 flags, const QStringList& typed,
                                    const QStringList& visited,
                                    const std::function<QStringList(const QString& folder)>& listFolder);

// A folder's entries for the suggestions, read from the disk.
QStringList ListFolderForCompletion(const QString& folder);

class cAutoComplete : public QObject {
public:
    explicit cAutoComplete(QObject* parent = nullptr);
    // Where the addresses come from, asked at each keystroke.
    std::function<QStringList()> TypedUrls;
    std::function<QStringList()> VisitedUrls;

    // Attaches the suggestions to the edit field of hWnd (the window itself
    // when it is one); false when it holds none.
    bool Assign(QWidget* hWnd, quint32 flags);
    QCompleter* completer() const { return m_completer; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh(const QString& text);
    QPointer<QLineEdit> m_edit;
    QCompleter* m_completer = nullptr;
    QStringListModel* m_model = nullptr;
    quint32 m_flags = 0;
};
