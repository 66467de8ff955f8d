// The address box: Enter with its modes, the go menu's commands, the
// clipboard opener, the text pages write into the box, and the typed-address
// list with completion.
#include "mainwindow/MDIFrmMain.h"
#include "platform/addresstext.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mTypedUrls.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "pagehost/mDragDecisions.h"
#include "platform/dataobject.h"
#include "platform/shell.h"
#include "uikit/cButton.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <memory>
#include <optional>
#include <QTimer>
#include "platform/cmnctrl_toolbar.h"
#include "uikit/cPopMenu.h"

namespace {

// Enter with Ctrl and Alt held in the go menu: the menu closes choosing
// nothing, and the keys held are kept for the address box.
class EnterInMenuFilter : public QObject {
public:
    EnterInMenuFilter(QMenu* menu, std::optional<int>& shift) : m_menu(menu), m_shift(shift)
    {
        m_menu->installEventFilter(this);
    }
    ~EnterInMenuFilter() override
    {
        if (m_menu)
            m_menu->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers held = k->modifiers();
        if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || !(held & Qt::ControlModifier)
            || !(held & Qt::AltModifier))
            return false;
        m_shift = kCtrlBit | kAltBit | ((held & Qt::ShiftModifier) ? kShiftBit : 0);
        m_menu->close();
        return true;
    }

private:
    QPointer<QMenu> m_menu;
    std::optional<int>& m_shift;
};

} // namespace

QList<EngineRef> MDIFrmMain::engines() const
{
    const AppGlobals& a = appGlobals();
    QList<EngineRef> out;
    for (int i = 1; i <= a.gSearchEngineCount && i < a.gSearchEngines.size(); ++i)
        out.append(EngineRef{a.gSearchEngines.at(i).Name, a.gSearchEngines.at(i).Url});
    return out;
}

void MDIFrmMain::OpenAddressUrl(bool& newtab, bool AddList, QString& url)
{
    MainGlobals& g = mainGlobals();
    g.gAddressEditing = false;
    QString address = url.isEmpty() ? m_cmbAdd->currentText() : url;
    if (AddList) {
        AddTypedUrl(address);
        if (!url.isEmpty())
            url = address;
    }
    if (g.gPageCount < 1 || appGlobals().gIsNew == 1)
        newtab = true;
    if (IsSearchText(address))
        address = SearchWithDefaultEngine(address);
    switch (KindOfTypedAddress(address)) {
    case TypedAddressKind::Mail:
        if (!shell::ShellExecute(QString(), address.trimmed()))
            ChangeStatusText(RefusedAddressText(address), 0);
        return;
    case TypedAddressKind::Refused:
        ChangeStatusText(RefusedAddressText(address), 0);
        return;
    case TypedAddressKind::Page:
        break;
    }
    frmBrowser* current = pageForm(g.gActivePage);
    if (!newtab) {
        if (current)
            current->Navigate(address, false, QString());
        return;
    }
    bool back = false;
    if (g.gPageCount < 1 || !current) {
        NewWebbrowser(address, nullptr, back, false, -1, false);
        return;
    }
    if (current->GetWebUrl() == QStringLiteral("about:blank")) {
        current->Navigate(address, false, QString());
        return;
    }
    NewWebbrowser(address, nullptr, back, false, PositionOfSlot(g.gActivePage) + 1, false);
}

void MDIFrmMain::OpenAddressByMode(int mode)
{
    QString address = AddressForMode(mode, m_cmbAdd->currentText(), engines());
    bool newtab = false;
    OpenAddressUrl(newtab, false, address);
}

QString MDIFrmMain::SearchWithDefaultEngine(const QString& text)
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const int choice = ini.ReadInt(QStringLiteral("General"), QStringLiteral("gDefaultSearchEgn"), 0);
    return SearchWithEngines(engines(), choice, text);
}

void MDIFrmMain::cmbAdd_KeyDown(int KeyCode, int Shift)
{
    if (KeyCode == Qt::Key_Return || KeyCode == Qt::Key_Enter) {
        mainGlobals().gAddressEditing = false;
        // An empty box names no address (the modes would make "www..com"
        // of it).
        if (m_cmbAdd->currentText().trimmed().isEmpty())
            return;
        const AppGlobals& a = appGlobals();
        const AddbarKeys keys{a.gAddbarKeyEnter, a.gAddbarKeyCtrl, a.gAddbarKeyShift,
                              a.gAddbarKeyAlt, a.gAddbarKeyCtrlShift, a.gAddbarKeyAltShift};
        const int mode = ModeForShift(keys, Shift);
        if (mode >= 0)
            OpenAddressByMode(mode);
        return;
    }
    // Any other key while exactly Ctrl and Alt are held (the second of the
    // two itself included): the go menu under the box's left edge.
    if (Shift == (kCtrlBit | kAltBit) && mTurnToMenu) {
        const QPoint under = m_cmbAdd->mapToGlobal(QPoint(0, m_cmbAdd->height()));
        // The default item 转到 comes highlighted. Enter pressed while Ctrl
        // and Alt are still held is Ctrl+Alt+Enter in the box, whatever the
        // menu shows: the menu closes and the text opens as typed, without
        // entering the typed history.
        std::optional<int> enterShift;
        QMenu* menu = MenuWidget(mTurnToMenu->hwnd());
        std::unique_ptr<EnterInMenuFilter> filter;
        if (menu) {
            QTimer::singleShot(0, menu, [menu] {
                if (menu->isVisible() && menu->defaultAction())
                    menu->setActiveAction(menu->defaultAction());
            });
            filter = std::make_unique<EnterInMenuFilter>(menu, enterShift);
        }
        const int chosen = mTurnToMenu->Popup(false, under.x(), under.y(), TPM_RETURNCMD);
        filter.reset();
        if (enterShift)
            cmbAdd_KeyDown(Qt::Key_Return, *enterShift);
        else
            GoAddress(chosen);
    }
}

void MDIFrmMain::cmbAdd_GotFocus()
{
    // The menu bar keeps no hot button, and the page is told that the
    // keyboard has left it.
    if (mcTbrMainMenu)
        mcTbrMainMenu->SetHotItem(-1);
    mainGlobals().gFocusState = 1;
    ReleasePageFocus();
}

void MDIFrmMain::cmbAdd_OLEDragDrop(const QMimeData* Data)
{
    // What the dropped text names replaces the box's text (a dragged link's
    // address, not its title); nothing is opened.
    const std::optional<QString> text = dragdrop::DroppedText(dataobject::DataObject(Data));
    if (!text)
        return;
    m_cmbAdd->setEditText(*text);
    cmbAdd_TextEdited();
}

void MDIFrmMain::GoAddress(int command)
{
    bool newtab = false;
    QString none;
    switch (command) {
    case 101:
        OpenAddressUrl(newtab, true, none);
        break;
    case 102: {
        const QString parent = ParentAddress(m_cmbAdd->currentText());
        if (parent.isEmpty())
            return;
        frmBrowser* current = pageForm(mainGlobals().gActivePage);
        if ((QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) || !current) {
            m_cmbAdd->setEditText(parent);
            cmbAdd_TextEdited();
            return;
        }
        current->Navigate(parent, true, QString());
        break;
    }
    case 103:
        newtab = true;
        OpenAddressUrl(newtab, true, none);
        break;
    default:
        // 200 + n: the search-address list of the go menu.
        if (command > 200)
            OpenSearchUrl(command - 200);
        break;
    }
}

void MDIFrmMain::OpenClipboardUrl()
{
    QString text = CleanClipboardText(QGuiApplication::clipboard()->text().trimmed());
    if (text.isEmpty())
        return;
    bool newtab = false;
    OpenAddressUrl(newtab, false, text);
}

void MDIFrmMain::LocationURLText(const QString& text)
{
    MainGlobals& g = mainGlobals();
    if (!m_cmbAdd || KeepTypedAddress(g.gAddressEditing, g.gAddressEditingPage, g.gActivePage))
        return;
    // What was typed for another page is no longer the user's: the box
    // shows the current page.
    g.gAddressEditing = false;
    m_cmbAddAddress = text;
    // The box may hold the keyboard for typing that has not begun yet (Alt+D
    // right after a new page opened, whose address arrives a moment later):
    // the address comes ready to be typed over, as the text before it was.
    QLineEdit* edit = m_cmbAdd->lineEdit();
    const bool typeOver =
        SelectsWrittenAddress(edit->hasFocus(), edit->text(), edit->selectionStart(), edit->selectionLength());
    m_cmbAdd->setEditText(addresstext::ForDisplay(text));
    if (typeOver)
        edit->selectAll();
}

void MDIFrmMain::cmbAdd_Copied()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!m_cmbAdd || !clipboard->ownsClipboard())
        return;
    const QString exact = CopiedAddress(clipboard->text(), m_cmbAdd->currentText(), m_cmbAddAddress);
    if (!exact.isEmpty())
        clipboard->setText(exact);
}

void MDIFrmMain::cmbAdd_TextEdited()
{
    MainGlobals& g = mainGlobals();
    g.gAddressEditing = true;
    g.gAddressEditingPage = g.gActivePage;
}

void MDIFrmMain::LoadTypedUrls()
{
    LoadAddressHistory();
    RefreshAddbarUrl();
}

void MDIFrmMain::CompleteTypedUrl()
{
    // The history of this run stays the source: the list shows it without
    // "http://" so that typed text matches the start of its entries.
    const QString text = m_cmbAdd->currentText();
    m_cmbAdd->blockSignals(true);
    m_cmbAdd->clear();
    m_cmbAdd->addItems(CompletionForm(mainGlobals().gAddressHistory));
    m_cmbAdd->setEditText(text);
    m_cmbAdd->blockSignals(false);
}

void MDIFrmMain::RefreshAddbarUrl()
{
    const QString text = m_cmbAdd->currentText();
    m_cmbAdd->blockSignals(true);
    m_cmbAdd->clear();
    m_cmbAdd->addItems(mainGlobals().gAddressHistory);
    m_cmbAdd->setEditText(text);
    m_cmbAdd->blockSignals(false);
}

void MDIFrmMain::AddTypedUrl(QString& address)
{
    if (AddTypedUrlTo(mainGlobals().gAddressHistory, address))
        RefreshAddbarUrl();
}

void MDIFrmMain::cmbAdd_DropDown()
{
    if (m_listState == 0) {
        RefreshAddbarUrl();
        m_listState = 1;
    }
}

bool MDIFrmMain::cmbAdd_KeyPress(QChar typed)
{
    if (m_listState == 1) {
        CompleteTypedUrl();
        m_listState = 0;
    }
    if (typed.unicode() <= 32)
        return false;
    QLineEdit* edit = m_cmbAdd->lineEdit();
    const QString text = edit->text();
    const int selStart = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int selLength = edit->hasSelectedText() ? int(edit->selectedText().size()) : 0;
    const QString candidate = CompletionCandidate(text, selStart, selLength, typed);
    QStringList items;
    for (int i = 0; i < m_cmbAdd->count(); ++i)
        items.append(m_cmbAdd->itemText(i));
    const int found = FindCompletion(items, candidate);
    if (found < 0)
        return false;
    const QString whole = items.at(found);
    edit->setText(whole);
    cmbAdd_TextEdited();
    edit->setSelection(int(candidate.size()), int(whole.size() - candidate.size()));
    return true;
}

bool MDIFrmMain::eventFilter(QObject* watched, QEvent* e)
{
    if (m_cmbAdd && (watched == m_cmbAdd || watched == m_cmbAdd->lineEdit())) {
        switch (e->type()) {
        case QEvent::FocusIn:
            // Only typing makes the text the user's (cmbAdd_TextEdited):
            // the focus alone would keep a page's old address in the box.
            SkipOnFailure(QStringLiteral("cmbAdd_GotFocus"), [this] { cmbAdd_GotFocus(); });
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDropEvent*>(e);
            if (!dataobject::DataObject(d->mimeData()).QueryGetData(dataobject::CF_TEXT))
                break;
            d->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            if (!dataobject::DataObject(d->mimeData()).QueryGetData(dataobject::CF_TEXT))
                break;
            SkipOnFailure(QStringLiteral("cmbAdd_OLEDragDrop"), [&] { cmbAdd_OLEDragDrop(d->mimeData()); });
            d->acceptProposedAction();
            return true;
        }
        case QEvent::FocusOut:
            // The box's own drop-down list and another program's window take
            // the focus for a moment; the typing goes on after them.
            if (!KeepsTypingOnFocusOut(static_cast<QFocusEvent*>(e)->reason()))
                mainGlobals().gAddressEditing = false;
            break;
        case QEvent::MouseButtonPress:
            if (watched == m_cmbAdd)
                cmbAdd_DropDown();
            break;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            int shift = 0;
            if (k->modifiers() & Qt::ShiftModifier)
                shift |= kShiftBit;
            if (k->modifiers() & Qt::ControlModifier)
                shift |= kCtrlBit;
            if (k->modifiers() & Qt::AltModifier)
                shift |= kAltBit;
            // A modifier key's own press may not carry its own bit yet.
            if (k->key() == Qt::Key_Control)
                shift |= kCtrlBit;
            if (k->key() == Qt::Key_Alt)
                shift |= kAltBit;
            if (isFocusTabKey(*k))
                return true;
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                if (m_listState == 1) {
                    CompleteTypedUrl();
                    m_listState = 0;
                }
                SkipOnFailure(QStringLiteral("cmbAdd_KeyDown"), [&] { cmbAdd_KeyDown(k->key(), shift); });
                return true;
            }
            // The go menu uses the key up: passed on, it would reach the
            // box's line edit and the box as well, and drop the menu again.
            if (shift == (kCtrlBit | kAltBit)) {
                SkipOnFailure(QStringLiteral("cmbAdd_KeyDown"), [&] { cmbAdd_KeyDown(k->key(), shift); });
                return true;
            }
            if ((k->key() == Qt::Key_Down && (k->modifiers() & Qt::AltModifier)) || k->key() == Qt::Key_F4)
                cmbAdd_DropDown();
            if (watched == m_cmbAdd->lineEdit() && !k->text().isEmpty() && !(shift & (kCtrlBit | kAltBit))
                && cmbAdd_KeyPress(k->text().at(0)))
                return true;
            break;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}
