/*
 * Lets the user reopen pages from four lists: those stored by the last run as opened or closed,
 * and those closed or blocked in this run. Form_Load builds the lists once, reading the stored
 * ones from disk and following the live ones through signals. The buttons and a double click turn
 * rows into addresses with RowAddress and hand them to the main window, which EnsureMain makes
 * when there is none. That needs a maker given to SetMainWindowMaker beforehand. Closing the
 * window goes through EnsureMain too, so dismissing the lists also leads on to the browser.
 */
#include "favorites/frmSpPageList.h"
#include "platform/addresstext.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mRunState.h"
#include "app/mSettingIO.h"
#include "favorites/cClosedPages.h"
#include "pagehost/cFiltratePages.h"
#include "favorites/mPageLists.h"
#include "favorites/mPageManager.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_views.h"
#include "platform/hook.h"
#include "uikit/mControlLib.h"
#include "uikit/mIconHelpers.h"
#include "uikit/mWindowShow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWindow>

using namespace pagemanager;

namespace {

constexpr int kButtonsHeight = 36; // 540 twips left below the tabs

// The pointer turns null by itself when the window is deleted, and the window deletes itself on
// close; the next ShowDefaultPageManager then builds a new one with lists read afresh.
QPointer<frmSpPageList>& defaultInstance()
{
    static QPointer<frmSpPageList> window;
    return window;
}

// Where the last run's lists are looked for, in order: those the runs that
// ended without their shut-down kept of their own, the newest first (a
// browser beside them may have saved its pages to Config.dat since), then
// Config.dat's.
QStringList lastRunLists() { return runstate::DeadRunPages() << ConfigDatPath(); }

void pageListLog(const QString& text) { appGlobals().gErrorLog.AddLog(QStringLiteral("frmSpPageList\t") + text, true); }

// While the page manager stays on top of every window, a modal dialog of
// the program that opens (a file dialog, a message box) is put on top as
// well, so that it comes in front of the page manager instead of under it.
class ModalDialogsOnTop : public QObject {
public:
    // The page manager is the filter's parent, so the filter goes away with it and m_topmost
    // cannot outlive its window.
    explicit ModalDialogsOnTop(QWidget* topmost) : QObject(topmost), m_topmost(topmost)
    {
        // Installed on the application, the filter sees the events of all objects in the GUI
        // thread, which is why eventFilter first drops whatever is not a widget being shown.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The show event comes before the window is mapped: the window
        // manager reads the flag with the window.
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (window == m_topmost || !window->isWindow() || !window->isModal() || !m_topmost->isVisible()
            || !(m_topmost->windowFlags() & Qt::WindowStaysOnTopHint))
            return false;
        const Qt::WindowFlags flags = window->windowFlags() | Qt::WindowStaysOnTopHint;
        if (flags == window->windowFlags())
            return false;
        // overrideWindowFlags changes the flags without hiding the widget, as setWindowFlags would
        // do in the middle of being shown. It does not reach a native window that already exists,
        // so that one gets the flags separately.
        window->overrideWindowFlags(flags);
        if (QWindow* handle = window->windowHandle())
            handle->setFlags(flags);
        // Returning false lets the dialog still receive its show event.
        return false;
    }

private:
    QWidget* m_topmost;
};

} // namespace

// Owned by the main window it is a tool window kept above its owner; made
// after an abnormal end it is a window of its own.
frmSpPageList::frmSpPageList(QWidget* owner) : QWidget(owner, owner ? Qt::Tool : Qt::Window)
{
    setWindowTitle(QStringLiteral("页面管理"));
    resize(560, 380);
}

frmSpPageList::~frmSpPageList() = default;

CmnListView* frmSpPageList::List(int tab) const
{
    // Null for a tab outside 0 to 3, and also for one whose list has not been created yet.
    return tab >= 0 && tab < 4 ? m_lists[size_t(tab)] : nullptr;
}

void frmSpPageList::Form_Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    // 1. The tab control and its four tabs.
    m_cTab = CreateControlLibObjectAs<CmnTabCtrl>(QLatin1String(CmnClsid::TabCtrl));
    if (!m_cTab)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("tab control"));
    m_cTab->Create(this, 0, 0, 0, width(), height() - kButtonsHeight);
    m_cTab->SetFont(QStringLiteral("宋体"), 9, 134);
    const QStringList captions{QStringLiteral("上次打开的页面"), QStringLiteral("上次关闭的页面"),
                               QStringLiteral("本次关闭的页面"), QStringLiteral("本次被拦截的页面")};
    for (int i = 0; i < captions.size(); ++i)
        m_cTab->InsertTab(i, captions.at(i));
    m_cTab->SelectTab(0);
    connect(m_cTab, &CmnTabCtrl::Changed, this, [this](int p) { m_cTab_Changed(p); });
    // One panel for each tab holds that tab's list; switching tabs shows one panel and hides the
    // others.
    for (QWidget*& panel : m_pctTabs) {
        panel = new QWidget(this);
        panel->hide();
    }
    pctButtons = new QWidget(this);
    auto* row = new QHBoxLayout(pctButtons);
    row->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const QString& text, const char* name, void (frmSpPageList::*slot)()) {
        auto* b = new QPushButton(text, pctButtons);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
    };
    button(QStringLiteral("反选(&I)"), "cmdSelectInvert", &frmSpPageList::cmdSelectInvert_Click);
    button(QStringLiteral("全选(&A)"), "cmdSelectAll", &frmSpPageList::cmdSelectAll_Click);
    button(QStringLiteral("打开(&O)"), "cmdOpenLink", &frmSpPageList::cmdOpenLink_Click);
    button(QStringLiteral("关闭(&C)"), "cmdClose", &frmSpPageList::cmdClose_Click);
    // Arrange places the button row by its own width and height, so the row must have its final
    // size first.
    pctButtons->adjustSize();
    // 2. The live lists of this run.
    connect(&gClosedPages(), &cClosedPages::eChange, this, &frmSpPageList::mCloasePages_eChange);
    // The lists do not exist yet at this point; both slots return or do nothing for a list that is
    // still null.
    connect(&gFiltratePages(), &cFiltratePages::eAdd, this, &frmSpPageList::mFiltratePages_eAdd);
    // 3, 4.
    Arrange();
    const int W = width();
    const QStringList pageColumns{QStringLiteral("标题"), QStringLiteral("地址")};
    // At the initial width of 560 the columns are 280 and 276 pixels; the 4 pixels keep their sum
    // below the window's width.
    const QList<int> pageWidths{W / 2, W / 2 - 4};
    CreateList(ClosedNow, pageColumns, pageWidths);
    FillClosedNow();
    CreateList(BlockedNow, {QStringLiteral("地址"), QStringLiteral("出处"), QStringLiteral("类型")},
               {2 * W / 5, 2 * W / 5, W / 5 - 4});
    FillBlockedNow();
    CreateList(LastOpened, pageColumns, pageWidths);
    FillStored(LastOpened, QString::fromLatin1(kOpenedPagesStream));
    CreateList(LastClosed, pageColumns, pageWidths);
    FillStored(LastClosed, QString::fromLatin1(kClosedPagesStream));
    Arrange();
    // 5. Tab 0 in front with every row checked.
    m_cTab_Changed(0);
    // Acts on m_current, which the call before has just set to the first tab's list, so the two
    // cannot change places.
    cmdSelectAll_Click();
    // m_cTab_Changed may set this flag, so it is cleared once the set-up is done and the user's
    // first switch starts from a clear state.
    m_tab0Inverted = false;
    // 6.
    SetFormIconsFromResource(this, QStringLiteral("aico"), false);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    new ModalDialogsOnTop(this);
}

CmnListView* frmSpPageList::CreateList(int tab, const QStringList& captions, const QList<int>& widths)
{
    auto* list = CreateControlLibObjectAs<CmnListView>(QLatin1String(CmnClsid::ListView));
    if (!list)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("list view"));
    QWidget* panel = m_pctTabs[size_t(tab)];
    list->Create(panel, 13, 4 | 0x20, 0, 0, panel->width(), panel->height());
    for (int c = 0; c < captions.size(); ++c)
        list->AddColumn(c, captions.at(c), widths.value(c));
    // The lambda carries the tab's number, so one handler serves the four lists and knows which of
    // them was clicked.
    connect(list, &CmnListView::DBClick, this, [this, tab](int row, int column) { List_DBClick(tab, row, column); });
    m_lists[size_t(tab)] = list;
    return list;
}

void frmSpPageList::FillClosedNow()
{
    CmnListView* list = m_lists[ClosedNow];
    if (!list)
        return;
    list->Clear();
    QStringList urls, titles;
    int n = 0;
    gClosedPages().GetClosePages(urls, titles, n);
    // The titles and addresses count from 1. Each row is inserted at the top, so the order is
    // reversed: of three entries, entry 3 ends in row 0 and entry 1 in row 2. RowAddress undoes
    // this through ClosedEntryForRow, and the two must agree.
    for (int i = 1; i <= n; ++i) {
        const int row = list->InsertItem(titles.at(i), 0);
        list->SetItemText(addresstext::ForDisplay(urls.at(i)), row, 1);
    }
}

void frmSpPageList::FillBlockedNow()
{
    CmnListView* list = m_lists[BlockedNow];
    const cFiltratePages& blocked = gFiltratePages();
    // Entries count from 1 and rows from 0, in the same order: entry 1 goes to row 0. This differs
    // from the closed pages, whose rows run backwards.
    for (int i = 1; i <= blocked.count(); ++i) {
        QString parent, url;
        int kind = 0;
        blocked.item(i, parent, url, kind);
        const int row = list->InsertItem(addresstext::ForDisplay(url), i - 1);
        list->SetItemText(parent, row, 1);
        list->SetItemText(BlockedKindText(kind), row, 2);
    }
}

void frmSpPageList::FillStored(int tab, const QString& stream)
{
    CmnListView* list = m_lists[size_t(tab)];
    QStringList& urls = tab == LastOpened ? m_openedUrls : m_closedUrls;
    list->Clear();
    // A blank at index 0 makes the addresses count from 1, so the address of row r is at r + 1,
    // where RowAddress looks for it.
    urls = QStringList{QString()};
    QString damage;
    // A list that cannot be read is skipped for the next one.
    QString file;
    std::optional<QList<SavedPage>> pages;
    // The first file whose list can be read is used alone; lists of several files are not merged.
    // Its name stays in file, so that a damaged stream is set aside from the file it was read
    // from.
    for (const QString& candidate : lastRunLists()) {
        file = candidate;
        pages = ReadPageList(file, stream, &damage);
        if (pages)
            break;
        pageListLog(QStringLiteral("cannot read %1 of %2").arg(stream, file));
    }
    if (!pages)
        return;
    if (!damage.isEmpty()) {
        // What could be read is listed; the stored bytes are kept aside
        // before any later save may write the list anew.
        const QString where = SetDamagedStreamAside(file, stream);
        pageListLog(QStringLiteral("%1 is damaged (%2); %3 entries read%4")
                .arg(stream, damage)
                .arg(pages->size())
                .arg(where.isEmpty() ? QString() : QStringLiteral("; kept as ") + where));
    }
    for (const SavedPage& p : *pages) {
        // The address is kept as stored, because the column shows a display form that is not meant
        // for opening. The list already has its blank and this entry, so size - 2 is the row: 0
        // for the first page, 1 for the second.
        urls.append(p.Url);
        const int row = list->InsertItem(p.Title, int(urls.size()) - 2);
        list->SetItemText(addresstext::ForDisplay(p.Url), row, 1);
    }
}

void frmSpPageList::Arrange()
{
    // A resize can arrive before Form_Load has made the controls.
    if (!m_cTab)
        return;
    m_cTab->Move(0, 0, width(), height() - kButtonsHeight);
    const CmnRect r = m_cTab->GetDisplayRect();
    for (int i = 0; i < 4; ++i) {
        m_pctTabs[size_t(i)]->setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
        // The first call from Form_Load comes before the lists are created, so a missing one is
        // skipped.
        if (m_lists[size_t(i)])
            m_lists[size_t(i)]->Move(0, 0, r.Right - r.Left, r.Bottom - r.Top);
    }
    if (pctButtons)
        pctButtons->move(width() - 4 - pctButtons->width(), height() - 4 - pctButtons->height());
}

void frmSpPageList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

void frmSpPageList::m_cTab_Changed(int vPos)
{
    if (vPos < 0 || vPos > 3)
        return;
    // When InvertFirstTabOnSwitch asks for it, the checks of the first tab are turned over,
    // whichever tab is being opened. The flag records that this has happened and is passed in on
    // the next switch.
    if (InvertFirstTabOnSwitch(vPos, m_tab0Inverted)) {
        CmnListView* first = m_lists[LastOpened];
        for (int r = 0; first && r < first->GetCount(); ++r)
            first->SetCheck(!first->GetCheck(r), r);
        m_tab0Inverted = true;
    }
    for (int i = 0; i < 4; ++i)
        m_pctTabs[size_t(i)]->setVisible(i == vPos);
    m_pctTabs[size_t(vPos)]->raise();
    // The select-all and invert buttons work on m_current, so it has to follow the visible tab.
    m_current = m_lists[size_t(vPos)];
    if (m_current && isVisible())
        m_current->setFocus();
}

void frmSpPageList::cmdSelectAll_Click()
{
    for (int r = 0; m_current && r < m_current->GetCount(); ++r)
        m_current->SetCheck(true, r);
}

void frmSpPageList::cmdSelectInvert_Click()
{
    for (int r = 0; m_current && r < m_current->GetCount(); ++r)
        m_current->SetCheck(!m_current->GetCheck(r), r);
}

// Turns a row into the address to open, by the numbering of its tab. The stored lists use the
// addresses kept by FillStored; the live ones ask their source, so their rows must match its
// entries at the time of the call. A row outside the list gives an empty string.
QString frmSpPageList::RowAddress(int tab, int iItem) const
{
    const CmnListView* list = List(tab);
    if (!list || iItem < 0 || iItem >= list->GetCount())
        return QString();
    switch (tab) {
    case LastOpened: return m_openedUrls.value(iItem + 1);
    case LastClosed: return m_closedUrls.value(iItem + 1);
    case ClosedNow: return gClosedPages().GetUrl(ClosedEntryForRow(list->GetCount(), iItem));
    case BlockedNow: return gFiltratePages().GetUrl(BlockedEntryForRow(iItem));
    default: return QString();
    }
}

void frmSpPageList::OpenAddress(const QString& url)
{
    IMainForm* main = mainGlobals().gMainForm;
    if (!main)
        return;
    bool back = false;
    main->NewWebbrowser(url, nullptr, back, false, -1, false);
}

// True only when this call has made the main window. Callers rely on that: the new window was
// already given the chosen pages, and opening them again would show them twice. It can run more
// than once for the same window, hence the unique connection.
bool frmSpPageList::EnsureMain(bool pagesFollow, const QStringList& chosen)
{
    // Noted before the call, since afterwards a new main window cannot be told from one that was
    // already there.
    const bool made = !mainGlobals().gMainForm && !mainGlobals().gIsExiting;
    EnsureMainWindow(pagesFollow, chosen);
    // A page manager left open closes with the browser.
    if (auto* main = dynamic_cast<QObject*>(mainGlobals().gMainForm))
        connect(main, &QObject::destroyed, this, &QWidget::close, Qt::UniqueConnection);
    // One made before the main window existed belongs to that window from
    // now on, as one opened from it does: the window's keys work in it.
    auto* window = dynamic_cast<QWidget*>(mainGlobals().gMainForm);
    // An owner that is already set is left as it is.
    if (window && !hook::GetOwnerWindow(this))
        hook::SetOwnerWindow(this, window);
    return made && mainGlobals().gMainForm;
}

void frmSpPageList::cmdOpenLink_Click()
{
    const int tab = m_cTab ? m_cTab->GetCurrentTab() : -1;
    CmnListView* list = List(tab);
    QList<int> rows;
    for (int r = 0; list && r < list->GetCount(); ++r)
        if (list->GetCheck(r))
            rows.append(r);
    // The addresses are collected before a main window is made or a page opened, so changes to the
    // live lists from then on do not affect the choice.
    QStringList chosen;
    for (int r : rows)
        chosen.append(RowAddress(tab, r));
    // A main window made now opens the chosen pages as its start pages, in
    // the order of the rows, before it shows (as a normal start opens the
    // last run's pages); a window already open takes them as new pages.
    bool made = false;
    SkipOnFailure(QStringLiteral("EnsureMainWindow"), [&] { made = EnsureMain(!rows.isEmpty(), chosen); });
    if (!made)
        for (const QString& address : chosen)
            SkipOnFailure(QStringLiteral("cmdOpenLink"), [&] { OpenAddress(address); });
    // This leads to closeEvent, which calls EnsureMain once more; with a main window present that
    // makes no second one.
    close();
}

void frmSpPageList::cmdClose_Click()
{
    SkipOnFailure(QStringLiteral("EnsureMainWindow"), [&] { EnsureMain(false); });
    close();
}

void frmSpPageList::List_DBClick(int tab, int iItem, int iSubItem)
{
    Q_UNUSED(iSubItem);
    const CmnListView* list = List(tab);
    if (!list || iItem < 0 || iItem >= list->GetCount())
        return;
    const QString address = RowAddress(tab, iItem);
    bool made = false;
    SkipOnFailure(QStringLiteral("EnsureMainWindow"), [&] { made = EnsureMain(true, {address}); });
    // A double click opens the one page and leaves the page manager open, unlike the open button.
    if (!made)
        SkipOnFailure(QStringLiteral("DBClick"), [&] { OpenAddress(address); });
}

void frmSpPageList::mCloasePages_eChange() { FillClosedNow(); }

void frmSpPageList::mFiltratePages_eAdd(const QString& nParentUrl, const QString& nUrl, int nPopType)
{
    CmnListView* list = m_lists[BlockedNow];
    if (!list)
        return;
    const int row = list->InsertItem(nUrl, -1);
    list->SetItemText(nParentUrl, row, 1);
    list->SetItemText(BlockedKindText(nPopType), row, 2);
}

void frmSpPageList::closeEvent(QCloseEvent* event)
{
    // The live sources are cut off first, so pages closed or blocked while the main window is
    // being made no longer reach this closing window.
    disconnect(&gClosedPages(), nullptr, this, nullptr);
    disconnect(&gFiltratePages(), nullptr, this, nullptr);
    // Covers closing by the title bar as well: without a main window one is made, and no pages are
    // handed to it.
    SkipOnFailure(QStringLiteral("EnsureMainWindow"), [&] { EnsureMain(false); });
    event->accept();
}

void frmSpPageList::OpenLastPage()
{
    // Makes sure that the lists exist. On a first load the rows of the first tab are all checked,
    // so the whole last session opens; in a window loaded earlier the user's own checks decide.
    Form_Load();
    CmnListView* list = m_lists[LastOpened];
    if (list->GetCount() == 0) {
        cINIFile ini;
        ini.IniFile = TarnwickIniPath();
        // With no stored page to open, one address is opened instead, chosen by
        // LastSessionFallback from the configured index page, the program's folder and the
        // built-in home page.
        const QString index = ini.ReadKey(QStringLiteral("General"), QStringLiteral("IndexPage"), QString());
        OpenAddress(LastSessionFallback(index, appGlobals().gAppPath, BuiltInHomePage()));
        return;
    }
    for (int r = 0; r < list->GetCount(); ++r)
        if (list->GetCheck(r))
            SkipOnFailure(QStringLiteral("OpenLastPage"), [&] { OpenAddress(RowAddress(LastOpened, r)); });
}

void ShowDefaultPageManager(QWidget* owner)
{
    QPointer<frmSpPageList>& w = defaultInstance();
    if (!w) {
        // The owner counts only when a window is made here; one that already exists keeps the
        // owner it has.
        w = new frmSpPageList(owner);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->Form_Load();
    }
    // Also when it is hidden, or minimised with its owner.
    BringWindowForward(*w);
    if (w->CurrentList())
        w->CurrentList()->setFocus();
}

frmSpPageList* DefaultPageManager() { return defaultInstance().data(); }

namespace {
MainWindowMaker& mainWindowMaker()
{
    // Being local to the function, the maker is constructed at first use, so it can be set from
    // start-up code regardless of the order in which files initialise their globals.
    static MainWindowMaker maker;
    return maker;
}
} // namespace

void EnsureMainWindow(bool pagesFollow, const QStringList& chosen)
{
    // The user has chosen: the lists of the last run may be written anew.
    ReleasePageList(QString::fromLatin1(kOpenedPagesStream));
    ReleasePageList(QString::fromLatin1(kClosedPagesStream));
    MainGlobals& g = mainGlobals();
    // The lists above are released even when a main window exists or the program is exiting; only
    // the making of a window is skipped.
    if (g.gMainForm || g.gIsExiting)
        return;
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const int state = ini.ReadInt(QStringLiteral("WindowState"), QStringLiteral("State"), 0);
    const MainWindowMaker& maker = mainWindowMaker();
    // Calling an empty std::function would throw. Here the lack is logged and no main window
    // results, so EnsureMain returns false.
    if (!maker) {
        pageListLog(QStringLiteral("EnsureMainWindow: no main window maker is set"));
        return;
    }
    // The start mode tells the maker whether chosen pages come with the call; cmdOpenLink_Click
    // passes true only when at least one row is checked.
    maker(state, pagesFollow ? MainWindowStart::ByPageManagerPagesFollow : MainWindowStart::ByPageManager, chosen);
}

void SetMainWindowMaker(MainWindowMaker maker) { mainWindowMaker() = std::move(maker); }
