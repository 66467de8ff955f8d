// The search box and the search toolbar: searching with the current engine
// or a multi-search group, the engine and group menus, highlighting and
// finding the keyword in the page, the keyword history in the box's list,
// and the go menu's search addresses.
#include "mainwindow/MDIFrmMain.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mSearchBox.h"
#include "pagehost/frmBrowser.h"
#include "pagehost/mDragDecisions.h"
#include "platform/AppError.h"
#include "platform/cmnctrl.h"
#include "platform/cmnctrl_toolbar.h"
#include "platform/dataobject.h"
#include "platform/webctl_WebBrowserControl.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QToolTip>

namespace {


int shiftBits(Qt::KeyboardModifiers m)
{
    int shift = 0;
    if (m & Qt::ShiftModifier)
        shift |= 1;
    if (m & Qt::ControlModifier)
        shift |= 2;
    if (m & Qt::AltModifier)
        shift |= 4;
    return shift;
}

// The search box's and the search toolbar's input: keys, focus and drops
// of the box, tooltips of the toolbar's buttons.
class SearchBoxFilter : public QObject {
public:
    SearchBoxFilter(MDIFrmMain* w, QComboBox* box, CmnToolbar* bar) : QObject(w), m_w(w), m_box(box), m_bar(bar) {}

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (m_bar && watched == m_bar) {
            if (e->type() != QEvent::ToolTip)
                return false;
            auto* he = static_cast<QHelpEvent*>(e);
            const int index = m_bar->HitTest(he->globalPos().x(), he->globalPos().y());
            if (index < 0)
                return false;
            const int id = m_bar->FindButton(index, false);
            QString text = m_bar->GetButtonText(id);
            m_w->mcTbrSearch_OnToolTipText(id, text);
            QToolTip::showText(he->globalPos(), text, m_bar);
            return true;
        }
        if (!m_box || (watched != m_box && watched != m_box->lineEdit()))
            return false;
        switch (e->type()) {
        case QEvent::FocusIn:
            SkipOnFailure(QStringLiteral("cmbSearch_GotFocus"), [this] { m_w->cmbSearch_GotFocus(); });
            return false;
        case QEvent::KeyPress: {
            // Keys arrive at the box itself: its edit field hands the focus
            // on to it and is then given each key directly, past this
            // filter. The edit field sees a key first only while it holds
            // the focus itself.
            if (watched != m_box && watched != QApplication::focusWidget())
                return false;
            auto* k = static_cast<QKeyEvent*>(e);
            if (MDIFrmMain::isFocusTabKey(*k))
                return true;
            const int shift = shiftBits(k->modifiers());
            const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
            SkipOnFailure(QStringLiteral("cmbSearch_KeyDown"),
                                      [&] { m_w->cmbSearch_KeyDown(k->key(), shift); });
            return enter;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDropEvent*>(e);
            if (!dataobject::DataObject(d->mimeData()).QueryGetData(dataobject::CF_TEXT))
                return false;
            d->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            if (!dataobject::DataObject(d->mimeData()).QueryGetData(dataobject::CF_TEXT))
                return false;
            SkipOnFailure(QStringLiteral("cmbSearch_OLEDragDrop"),
                                      [&] { m_w->cmbSearch_OLEDragDrop(d->mimeData()); });
            d->acceptProposedAction();
            return true;
        }
        default:
            return false;
        }
    }

private:
    MDIFrmMain* m_w;
    QComboBox* m_box;
    CmnToolbar* m_bar;
};

} // namespace

void MDIFrmMain::connectSearchBox()
{
    // The settings load and save reach the go menu's search addresses.
    settingsServices().loadSearchUrlList = [] { LoadSearchUrlList(); };
    settingsServices().saveSearchUrlList = [] { return SaveSearchUrlList(); };
    if (!m_cmbSearch)
        return;
    m_cmbSearch->setFont(QFont(QStringLiteral("新宋体"), 9));
    auto* filter = new SearchBoxFilter(this, m_cmbSearch, nullptr);
    m_cmbSearch->installEventFilter(filter);
    m_cmbSearch->lineEdit()->installEventFilter(filter);
    ChooseFromListOnly(m_cmbSearch);
    connect(m_cmbSearch, &QComboBox::editTextChanged, this,
            [this] { SkipOnFailure(QStringLiteral("cmbSearch_Change"), [this] { cmbSearch_Change(); }); });
    connect(m_cmbSearch, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString chosen = m_cmbSearch->itemText(index);
        SkipOnFailure(QStringLiteral("cmbSearch_Click"), [&] { cmbSearch_Click(chosen); });
    });
}

void MDIFrmMain::ChooseFromListOnly(QComboBox* box)
{
    if (box && box->lineEdit())
        disconnect(box->lineEdit(), &QLineEdit::editingFinished, box, nullptr);
}

void MDIFrmMain::connectSearchToolbar()
{
    if (!mcTbrSearch)
        return;
    connect(mcTbrSearch, &CmnToolbar::ButtonClick, this,
            [this](int id) { SkipOnFailure(QStringLiteral("mcTbrSearch_ButtonClick"), [&] { mcTbrSearch_ButtonClick(id); }); });
    connect(mcTbrSearch, &CmnToolbar::DropDown, this, [this](int id, int l, int t, int r, int b) {
        SkipOnFailure(QStringLiteral("mcTbrSearch_DropDown"), [&] { mcTbrSearch_DropDown(id, l, t, r, b); });
    });
    connect(mcTbrSearch, &CmnToolbar::RClick, this,
            [this] { SkipOnFailure(QStringLiteral("mcTbrSearch_RClick"), [&] { mcTbrSearch_RClick(); }); });
    mcTbrSearch->installEventFilter(new SearchBoxFilter(this, nullptr, mcTbrSearch));
}

// ---- Searching ----------------------------------------------------------------

void MDIFrmMain::OpenSearchPage(int& nIndex, const QString& sKey)
{
    const AppGlobals& a = appGlobals();
    const QString keyword = sKey.isEmpty() && m_cmbSearch ? m_cmbSearch->currentText() : sKey;
    QString address = EngineSearchAddress(a.gSearchEngines, a.gSearchEngineCount, nIndex, keyword);
    if (!address.isEmpty()) {
        if (a.gSearchEngines.at(nIndex).Type != 0) {
            // The engine wants a fresh page of its own; the search goes
            // there, whether or not it came to the front. Refused (sixty
            // pages open, the user was told): nothing opens.
            bool back = false;
            if (frmBrowser* fresh = pageForm(NewWebbrowser(QString(), nullptr, back, false, -1, true)))
                fresh->Navigate(address, false, QString());
        } else {
            bool newtab = true;
            OpenAddressUrl(newtab, false, address);
        }
        AddSearchWord(keyword);
    }
    LogSaveResult(QStringLiteral("SaveDefaultSearchEngine"), SaveDefaultSearchEngine());
}

void MDIFrmMain::OpenMulSearch(int nIndex)
{
    const AppGlobals& a = appGlobals();
    if (nIndex >= 1 && nIndex <= a.gMulSearchCount && nIndex < a.gMulSearches.size()) {
        const QList<int> engines =
            GroupEngineIndices(a.gMulSearches.at(nIndex).Searchers, a.gSearchEngines, a.gSearchEngineCount);
        for (int index : engines) {
            // One failing search does not stop the others.
            int engine = index;
            SkipOnFailure(QStringLiteral("OpenMulSearch"), [&] { OpenSearchPage(engine, QString()); });
        }
    }
    LogSaveResult(QStringLiteral("SaveMultiSearch"), SaveMultiSearch());
}

void MDIFrmMain::FindKeyWord()
{
    frmBrowser* page = pageForm(mainGlobals().gActivePage);
    if (mainGlobals().gPageCount < 1 || !page || !m_cmbSearch)
        return;
    page->FindWord(m_cmbSearch->currentText());
}

// ---- Search toolbar -------------------------------------------------------------

void MDIFrmMain::SetSearchbarButtons()
{
    if (!mcTbrSearch)
        return;
    const AppGlobals& a = appGlobals();
    const bool engines = a.gSearchEngineCount >= 1;
    mcTbrSearch->SetButtonText(1, engines ? a.gSearchEngines.value(a.gSearchEngine).Title : QString());
    mcTbrSearch->SetButtonState(1, engines ? Tb::TBSTATE_ENABLED : 0);
    if (mcTbrSearch->FindButton(2, true) >= 0) {
        const bool groups = a.gMulSearchCount >= 1;
        mcTbrSearch->SetButtonText(2, groups ? a.gMulSearches.value(a.gMulSearch).Title : QString());
        mcTbrSearch->SetButtonState(2, groups ? Tb::TBSTATE_ENABLED : 0);
    }
    ResizeSearchTbr();
}

void MDIFrmMain::ResizeSearchTbr()
{
    if (mcTbrSearch)
        mcTbrSearch_OnSize(mcTbrSearch->width(), mcTbrSearch->height());
}

void MDIFrmMain::mcTbrSearch_ButtonClick(int id)
{
    AppGlobals& a = appGlobals();
    MainGlobals& g = mainGlobals();
    switch (id) {
    case 1:
        if (a.gSearchEngineCount > 0) {
            a.gSearchEngine = SearchIndexOrFirst(a.gSearchEngine, a.gSearchEngineCount);
            OpenSearchPage(a.gSearchEngine, QString());
        }
        break;
    case 2:
        if (a.gMulSearchCount > 0) {
            a.gMulSearch = SearchIndexOrFirst(a.gMulSearch, a.gMulSearchCount);
            OpenMulSearch(a.gMulSearch);
        }
        break;
    case 3: {
        frmBrowser* page = pageForm(g.gActivePage);
        if (g.gPageCount < 1 || !page)
            break;
        // Every occurrence, whatever its case and whether it is a word of
        // its own; the second press takes the marks away again.
        const QString word = m_cmbSearch->currentText();
        page->HightLight(word, m_highlightToggle, 0, 0);
        m_highlightToggle = !m_highlightToggle;
        AddSearchWord(word);
        break;
    }
    case 4:
        if (g.gPageCount < 1 || !pageForm(g.gActivePage))
            break;
        FindKeyWord();
        AddSearchWord(m_cmbSearch->currentText());
        break;
    default:
        break;
    }
}

void MDIFrmMain::mcTbrSearch_DropDown(int id, int bLeft, int bTop, int bRight, int bBottom)
{
    Q_UNUSED(bTop);
    Q_UNUSED(bRight);
    if (id == 1)
        PopEngineMenu(true, bLeft, bBottom);
    else if (id == 2)
        PopMulSearchMenu(true, bLeft, bBottom);
}

void MDIFrmMain::mcTbrSearch_OnToolTipText(int id, QString& text) { text = SearchButtonToolTip(id, text); }

void MDIFrmMain::mcTbrSearch_RClick() { popMenuLockToolBar(); }

int MDIFrmMain::popSearchMenu(cPopMenu* menu, int current, bool byButton, int x, int y)
{
    if (!menu)
        return 0;
    if (!byButton && m_cmbSearch) {
        // Under the search box.
        const QPoint p = m_cmbSearch->mapToGlobal(QPoint(0, m_cmbSearch->height()));
        x = p.x();
        y = p.y();
    }
    menu->CheckRadioItem(UINT(current - 1), false);
    menu->SetDefault(UINT(current), true);
    return menu->Popup2(this, false, x, y, TPM_RETURNCMD);
}

void MDIFrmMain::PopEngineMenu(bool byButton, int x, int y)
{
    AppGlobals& a = appGlobals();
    cPopMenu* menu = uikitGlobals().gSearchEngineMenu.get();
    const int id = popSearchMenu(menu, a.gSearchEngine, byButton, x, y);
    if (id < 1 || id > a.gSearchEngineCount)
        return;
    a.gSearchEngine = id;
    if (mcTbrSearch)
        mcTbrSearch->SetButtonText(1, a.gSearchEngines.value(id).Title);
    ResizeSearchTbr();
    int chosen = id;
    OpenSearchPage(chosen, QString());
    menu->SetDefault(UINT(id), true);
}

void MDIFrmMain::PopMulSearchMenu(bool byButton, int x, int y)
{
    AppGlobals& a = appGlobals();
    const int id = popSearchMenu(uikitGlobals().gMulSearchMenu.get(), a.gMulSearch, byButton, x, y);
    if (id < 1 || id > a.gMulSearchCount)
        return;
    a.gMulSearch = id;
    if (mcTbrSearch)
        mcTbrSearch->SetButtonText(2, a.gMulSearches.value(id).Title);
    ResizeSearchTbr();
    OpenMulSearch(id);
}

// ---- Search box -------------------------------------------------------------------

void MDIFrmMain::cmbSearch_KeyDown(int KeyCode, int Shift)
{
    AppGlobals& a = appGlobals();
    const SearchKeyAction action = SearchBoxKeyAction(KeyCode, Shift);
    if (action == SearchKeyAction::None)
        return; // nothing changed the engine: nothing to write
    if (action == SearchKeyAction::Search) {
        if (a.gSearchEngineCount > 0) {
            a.gSearchEngine = SearchIndexOrFirst(a.gSearchEngine, a.gSearchEngineCount);
            OpenSearchPage(a.gSearchEngine, QString());
        }
    } else {
        PopEngineMenu(false, 0, 0);
    }
    LogSaveResult(QStringLiteral("SaveDefaultSearchEngine"), SaveDefaultSearchEngine());
}

void MDIFrmMain::cmbSearch_Change()
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    m_newSearchWord = IsNewSearchWord(m_cmbSearch->currentText(), ReadSearchWords(ini));
}

void MDIFrmMain::cmbSearch_Click(const QString& chosen)
{
    if (chosen == QString::fromUtf16(kClearSearchWordsEntry)) {
        ClearSearchWordList();
        return;
    }
    m_cmbSearch->setEditText(chosen);
    OpenSearchPage(appGlobals().gSearchEngine, QString());
}

void MDIFrmMain::cmbSearch_GotFocus()
{
    if (mcTbrMainMenu)
        mcTbrMainMenu->SetHotItem(-1);
    mainGlobals().gFocusState = 2;
    ReleasePageFocus();
}

void MDIFrmMain::cmbSearch_OLEDragDrop(const QMimeData* Data)
{
    // What the dropped text names goes in the box (a dragged link's address,
    // not its title); no search starts.
    if (const std::optional<QString> text = dragdrop::DroppedText(dataobject::DataObject(Data)))
        m_cmbSearch->setEditText(*text);
}

// ---- Keyword history -----------------------------------------------------------------

void MDIFrmMain::LoadSearchWord()
{
    if (!m_cmbSearch)
        return;
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const QStringList items = SearchBoxItems(ReadSearchWords(ini));
    m_cmbSearch->clear();
    m_cmbSearch->addItems(items);
    // Filling the list would show its first entry in the box.
    m_cmbSearch->setCurrentIndex(-1);
    m_cmbSearch->clearEditText();
}

void MDIFrmMain::AddSearchWord(const QString& word)
{
    if (!m_newSearchWord)
        return;
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    LogSaveResult(QStringLiteral("AddSearchWord"), AppendSearchWord(ini, word));
    LoadSearchWord();
    m_cmbSearch->setEditText(word);
    m_newSearchWord = false;
}

void MDIFrmMain::ClearSearchWordList()
{
    m_cmbSearch->setEditText(QString());
    const auto answer = QMessageBox::question(this, QStringLiteral("澜钧浏览器"),
                                              QStringLiteral("您确定要清空历史搜索关键字列表吗？"),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    LogSaveResult(QStringLiteral("ClearSearchWordList"), ClearSearchWords(ini));
    LoadSearchWord();
}

// ---- Go menu's search addresses -----------------------------------------------------------

void MDIFrmMain::LoadSearchurlMenu()
{
    if (!mTurnToMenu)
        return;
    const SearchUrlList& list = mainGlobals().gSearchUrls;
    for (int n = 1; n <= list.Count(); ++n)
        mTurnToMenu->Add(SearchUrlCaption(n, list.Entries.at(n).Title), MF_STRING, quintptr(200 + n));
}

void MDIFrmMain::RemoveSearchurlMenu()
{
    if (mTurnToMenu)
        mTurnToMenu->RemoveItems(4, mTurnToMenu->GetItemCount() - 1);
}

void MDIFrmMain::OpenSearchUrl(int index)
{
    QString address = SearchUrlAddress(mainGlobals().gSearchUrls, index, m_cmbAdd->currentText());
    if (address.isEmpty())
        return;
    bool newtab = true;
    OpenAddressUrl(newtab, true, address);
}
