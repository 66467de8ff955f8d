/*
 * Offers suggestions under a line edit while the user types. Assign ties a completer's popup to
 * the box; each edit by the user then runs refresh, which has AutoCompleteSuggestions build the
 * list, as the flags allow, from a folder's entries or from typed and visited addresses. While the
 * popup is open its keys reach eventFilter first, which leaves them to the list, accepts an entry
 * or passes them to the box, where changed text starts the next refresh.
 */
#include "app/cAutoComplete.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>

namespace {

// The text without a leading "http://", "https://" or "www.".
QString bareAddress(const QString& s)
{
    QString out = s;
    for (const char* scheme : {"http://", "https://"})
        if (out.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) {
            out = out.mid(int(qstrlen(scheme)));
            break;
        }
    if (out.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        out = out.mid(4);
    return out;
}

bool addressMatches(const QString& entry, const QString& text)
{
    return entry.startsWith(text, Qt::CaseInsensitive) || bareAddress(entry).startsWith(text, Qt::CaseInsensitive)
        || bareAddress(entry).startsWith(bareAddress(text), Qt::CaseInsensitive);
}

} // namespace

QStringList AutoCompleteSuggestions(const QString& text, quint32 flags, const QStringList& typed,
                                    const QStringList& visited,
                                    const std::function<QStringList(const QString& folder)>& listFolder)
{
    QStringList out;
    // An empty text is a prefix of every entry and would match them all.
    if (text.trimmed().isEmpty())
        return out;
    // Keeps the first of equal entries and stops at the limit, so sources added earlier take the
    // places first.
    const auto add = [&out](const QString& s) {
        if (out.size() < kMaxSuggestions && !s.isEmpty() && !out.contains(s))
            out.append(s);
    };
    if (flags & SHACF_FILESYSTEM) {
        QString path = text;
        QString shown; // what the suggestions begin with, as typed
        if (path.startsWith(QLatin1String("file:///")))
            path = path.mid(7);
        if (path.startsWith(QLatin1String("~/")))
            path = QDir::homePath() + path.mid(1);
        if (path.startsWith(QLatin1Char('/')) && listFolder) {
            // The folder is read from the expanded path, but the suggestion keeps the user's
            // spelling, cut after its last slash. With home "/home/u", "~/Doc" lists "/home/u/",
            // matches "Doc" and can offer "~/Documents/".
            const int cut = int(text.lastIndexOf(QLatin1Char('/'))) + 1;
            const QString folder = path.left(int(path.lastIndexOf(QLatin1Char('/'))) + 1);
            const QString part = path.mid(folder.size());
            QStringList names = listFolder(folder);
            names.sort(Qt::CaseInsensitive);
            for (const QString& name : names) {
                // The match is case-sensitive, unlike that of addresses, and dot names appear only
                // once a dot is typed.
                if (!name.startsWith(part) || (name.startsWith(QLatin1Char('.')) && !part.startsWith(QLatin1Char('.'))))
                    continue;
                add(text.left(cut) + name);
            }
            // A path ends here even without a match, so addresses are not searched for it.
            return out;
        }
    }
    if (flags & SHACF_URLMRU)
        for (const QString& s : typed)
            if (addressMatches(s, text))
                add(s);
    if (flags & SHACF_URLHISTORY)
        for (const QString& s : visited)
            if (addressMatches(s, text))
                add(s);
    return out;
}

QStringList ListFolderForCompletion(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    if (!dir.exists())
        return out;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    // Stops after 2000 entries to bound the work per keystroke. The "/" after a folder lets typing
    // go on inside it.
    for (int i = 0; i < entries.size() && i < 2000; ++i)
        out.append(entries.at(i).fileName() + (entries.at(i).isDir() ? QStringLiteral("/") : QString()));
    return out;
}

cAutoComplete::cAutoComplete(QObject* parent) : QObject(parent) {}

bool cAutoComplete::Assign(QWidget* hWnd, quint32 flags)
{
    if (!hWnd)
        return false;
    QLineEdit* edit = qobject_cast<QLineEdit*>(hWnd);
    // Also takes a widget that contains a line edit, such as an editable combo box.
    if (!edit)
        edit = hWnd->findChild<QLineEdit*>();
    if (!edit)
        return false;
    m_edit = edit;
    m_flags = flags;
    m_model = new QStringListModel(this);
    m_completer = new QCompleter(m_model, this);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setMaxVisibleItems(kMaxSuggestions);
    m_completer->setWidget(edit);
    // textEdited fires for the user's edits but not for setText, so showing an entry in the box
    // does not rebuild the list being walked through.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) { refresh(text); });
    QObject::connect(m_completer, qOverload<const QString&>(&QCompleter::activated), edit,
                     [edit](const QString& chosen) { edit->setText(chosen); });
    // Installed after the completer's own filter on the popup, so this one runs first.
    m_completer->popup()->installEventFilter(this);
    return true;
}

void cAutoComplete::refresh(const QString& text)
{
    if (!m_edit || !m_completer)
        return;
    const QStringList list = AutoCompleteSuggestions(text, m_flags, TypedUrls ? TypedUrls() : QStringList(),
                                                     VisitedUrls ? VisitedUrls() : QStringList(),
                                                     ListFolderForCompletion);
    m_model->setStringList(list);
    if (list.isEmpty()) {
        m_completer->popup()->hide();
        return;
    }
    // The list is already matched; an empty prefix keeps the completer from matching again.
    m_completer->setCompletionPrefix(QString());
    m_completer->complete();
}

bool cAutoComplete::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_completer || watched != m_completer->popup() || e->type() != QEvent::KeyPress || !m_edit)
        return QObject::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    QAbstractItemView* view = m_completer->popup();
    switch (k->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape:
        return false; // the list's own keys
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        if (!(m_flags & SHACF_USETAB))
            break;
        // Tab and Shift+Tab move through the list, the box showing the entry.
        const int n = view->model()->rowCount();
        if (n > 0) {
            const int step = k->key() == Qt::Key_Tab ? 1 : -1;
            // Adding n keeps the sum from going negative, so both ends wrap: with 5 rows, Tab on
            // row 4 gives 0 and Shift+Tab on row 0 gives 4.
            const int row = view->currentIndex().isValid() ? (view->currentIndex().row() + step + n) % n
                                                           : (step > 0 ? 0 : n - 1);
            view->setCurrentIndex(view->model()->index(row, 0));
            m_edit->setText(view->model()->index(row, 0).data().toString());
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The chosen entry goes into the box; Enter then does there what it
        // does with typed text.
        if (view->currentIndex().isValid())
            m_edit->setText(view->currentIndex().data().toString());
        view->hide();
        break;
    default:
        break;
    }
    // Every other key is the box's, through its own handling.
    QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), ushort(k->count()));
    QCoreApplication::sendEvent(m_edit, &copy);
    // Handled here, so the popup does not process the key a second time.
    return true;
}
