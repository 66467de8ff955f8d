/*
 * Runs the options dialog from opening to unload. ShowOptionFrame makes a frame, lets Form_Load
 * build the tree and the pages, and records the frame only when that succeeded. Each tree item
 * carries a datum that decodes to a page and a tab; a selection change hides the pages and shows
 * the decoded one. Closing goes through closeEvent to Form_QueryUnload, which releases the pages
 * once and gives the main form its option button back.
 */
#include "options/frmOption.h"
#include "app/mSkipStep.h"

#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "options/OptionPage.h"
#include "options/frmOption_AddBar.h"
#include "options/frmOption_BlockPop.h"
#include "options/frmOption_DragDrop.h"
#include "options/frmOption_ClsCache.h"
#include "options/frmOption_Favorite.h"
#include "options/frmOption_General.h"
#include "options/frmOption_PageRule.h"
#include "options/frmOption_Plugin.h"
#include "options/frmOption_Proxy.h"
#include "options/frmOption_Mouse.h"
#include "options/frmOption_SearchBar.h"
#include "options/frmOption_Tab.h"
#include "options/frmOption_Theme.h"
#include "options/frmOption_Visual.h"
#include "platform/cmnctrl_views.h"
#include "uikit/mControlLib.h"
#include "uikit/mIconHelpers.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTreeWidgetItem>

using namespace options;

namespace {
// The QPointer turns null by itself when the frame is destroyed, whether by its own close or
// together with its owner, so no code has to clear it.
QPointer<frmOption>& theFrame()
{
    static QPointer<frmOption> frame;
    return frame;
}



// Twips across a screen pixel, as the frame's size is given in twips.
constexpr int kTwipsPerPixel = 15;
} // namespace

// The array starts with empty functions, and an index left unassigned stays empty, which Form_Load
// takes as a page not offered. Nothing is constructed here; a page comes into being when its maker
// is called.
std::array<frmOption::PageMaker, kPageCount> frmOption::PageMakers()
{
    std::array<PageMaker, kPageCount> makers{};
    makers[General] = [] { return new frmOption_General; };
    makers[BlockPop] = [] { return new frmOption_BlockPop; };
    makers[AddBar] = [] { return new frmOption_AddBar; };
    makers[PageRule] = [] { return new frmOption_PageRule; };
    makers[Proxy] = [] { return new frmOption_Proxy; };
    makers[Tab] = [] { return new frmOption_Tab; };
    makers[DragDrop] = [] { return new frmOption_DragDrop; };
    makers[Mouse] = [] { return new frmOption_Mouse; };
    makers[ClsCache] = [] { return new frmOption_ClsCache; };
    makers[Visual] = [] { return new frmOption_Visual; };
    makers[Theme] = [] { return new frmOption_Theme; };
    makers[Plugin] = [] { return new frmOption_Plugin; };
    makers[Favorite] = [] { return new frmOption_Favorite; };
    makers[SearchBar] = [] { return new frmOption_SearchBar; };
    return makers;
}

frmOption::frmOption(QWidget* owner) : QDialog(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("澜钧浏览器 选项"));
    setModal(false);
}

frmOption::~frmOption()
{
    // Destroyed with its owner: the pages go with the frame, and the owner
    // is being taken down itself.
    m_unloaded = true;
}

OptionPage* frmOption::PageAt(int index) const
{
    return index >= 0 && index < kPageCount ? m_pages[size_t(index)].data() : nullptr;
}

qintptr frmOption::TreeItemAt(int position) const
{
    return position >= 0 && position < int(m_items.size()) ? m_items[size_t(position)] : 0;
}

// Runs once, after construction and before the frame is shown. The order matters: the tree comes
// first, then the pages, then the final size, which depends on the pages, and last their placing.
// Raises AppError when the tree cannot be made.
void frmOption::Form_Load()
{
    if (IMainForm* main = mainGlobals().gMainForm)
        main->EnableOptionButton(false);

    // Outer size: 100 pixels plus 6570 twips wide, 5850 twips high; the
    // client area is what the window's frame leaves of it.
    const int outerWidth = 100 + 6570 / kTwipsPerPixel;
    const int outerHeight = 5850 / kTwipsPerPixel;
    // 6570 / 15 = 438 and 5850 / 15 = 390, so the outer size is 538 by 390 and the client area 530
    // by 360.
    resize(outerWidth - 8, outerHeight - 30);

    m_cTvwMain = CreateControlLibObjectAs<CmnTreeView>(QString::fromLatin1(CmnClsid::TreeView));
    if (!m_cTvwMain)
        throw AppError(AppError::AutomationError, QStringLiteral("frmOption: the page tree cannot be made"));
    m_cTvwMain->setObjectName(QStringLiteral("m_cTvwMain"));
    m_cTvwMain->Create(this, 0x1227, 0, 0, 100, height());
    m_cTvwMain->setRootIsDecorated(true);
    // The tree is 100 pixels wide: its items fit without sideways scrolling.
    m_cTvwMain->setIndentation(12);
    m_cTvwMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const std::array<PageMaker, kPageCount> makers = PageMakers();
    qintptr lastTop = 0;
    for (size_t i = 0; i < kTreeItems.size(); ++i) {
        const TreeItem& t = kTreeItems[i];
        // A child goes under the latest top-level item, so kTreeItems must list a parent directly
        // before its children.
        const qintptr parent = t.child ? lastTop : 0;
        const qintptr item = m_cTvwMain->AddItem(QString::fromUtf16(t.text), parent, CmnTreeView::TVI_LAST, -1,
                                                 -1, 0, t.datum);
        m_items[i] = item;
        if (!t.child)
            lastTop = item;
        else
            m_cTvwMain->ExpandItem(parent, 2);
        // The decoded page index is used without a range check, so the datum of every entry in
        // kTreeItems must give an index below kPageCount.
        if (!makers[size_t(PageOfDatum(t.datum))]) {
            // A page this program does not offer: shown greyed, never chosen.
            reinterpret_cast<QTreeWidgetItem*>(item)->setFlags(Qt::NoItemFlags);
        }
    }
    connect(m_cTvwMain, &CmnTreeView::SelectChanged, this, &frmOption::m_cTvwMain_SelectChanged);
    // The pages do not exist yet, so a selection change raised here finds nothing to show. That is
    // why the General page is shown explicitly further down.
    m_cTvwMain->setCurrentItem(reinterpret_cast<QTreeWidgetItem*>(m_items[0]));

    for (int i = 0; i < kPageCount; ++i) {
        if (!makers[size_t(i)])
            continue;
        // The page starts as a hidden window without a parent; SetSite below makes it a child and
        // thereby gives it to the frame. m_pages only observes it.
        OptionPage* page = makers[size_t(i)]();
        m_pages[size_t(i)] = page;
    }
    // The pages' controls in this font may need more room than the frame's
    // own size gives: the frame then grows to hold the largest page.
    QSize needed(0, 0);
    for (const QPointer<OptionPage>& page : m_pages)
        if (page)
            needed = needed.expandedTo(page->minimumSizeHint());
    // The tree's 100 pixels are added to the width only. If the largest hint is 500 by 400, the
    // frame grows from 530 by 360 to 600 by 400, and the pages get 600 - 100 = 500 by 400.
    resize(std::max(width(), needed.width() + 100), std::max(height(), needed.height()));
    // The tree was made with the height before the growth, so it is stretched to the final one.
    m_cTvwMain->Move(0, 0, 100, height());
    const int clientWidth = width();
    const int clientHeight = height();
    for (int i = 0; i < kPageCount; ++i) {
        if (OptionPage* page = m_pages[size_t(i)]) {
            page->SetSite(this);
            // No repaint is asked for, since the pages are still hidden at this point.
            page->Move2(105, 10, clientWidth - 100, clientHeight, 0);
        }
    }
    if (OptionPage* first = m_pages[General])
        first->ShowWindow(true, 0);
    m_cTvwMain->setFocus();
    SkipOnFailure(QStringLiteral("SetFormIconsFromResource"), [this] { SetFormIconsFromResource(this, QStringLiteral("aico"), true); });
}

// Hides the pages before showing one, so two are not left on view together. When only the tab
// differs, the same page is hidden and shown again with the new tab. Without a new item the right
// side stays empty.
void frmOption::m_cTvwMain_SelectChanged(qintptr, qintptr hItemNew)
{
    for (int i = 0; i < kPageCount; ++i)
        if (OptionPage* page = m_pages[size_t(i)])
            SkipOnFailure(QStringLiteral("ShowWindow"), [page] { page->ShowWindow(false, 0); });
    if (!hItemNew || !m_cTvwMain)
        return;
    const qint64 datum = m_cTvwMain->GetItemData(hItemNew);
    const int page = PageOfDatum(datum);
    const int tab = TabOfDatum(datum);
    // PageAt gives null for an index out of range or a page not offered; then nothing is shown.
    if (OptionPage* p = PageAt(page))
        SkipOnFailure(QStringLiteral("ShowWindow"), [p, tab] { p->ShowWindow(true, tab); });
}

void frmOption::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Turned into a close so that the unload in closeEvent runs. closeEvent in turn must not call
// QDialog::closeEvent, which calls reject() on a visible dialog and would lead back here.
void frmOption::reject() { close(); }

void frmOption::closeEvent(QCloseEvent* event)
{
    // The unload never cancels and asks nothing.
    Form_QueryUnload();
    event->accept();
}

void frmOption::Form_QueryUnload()
{
    if (m_unloaded)
        return;
    // Set before the work starts, so a second close during the unload does nothing, and
    // ShowOptionFrame no longer takes this frame for an open one.
    m_unloaded = true;
    // From here on a selection change in the tree no longer reaches the pages being released.
    if (m_cTvwMain)
        disconnect(m_cTvwMain, nullptr, this, nullptr);
    for (QPointer<OptionPage>& page : m_pages) {
        if (OptionPage* p = page.data()) {
            // Cleared first, so PageAt returns null at once although the page lives on until the
            // event loop deletes it. The deletion must be deferred: the close may come from a
            // button of this very page, whose UnloadDialog is still running.
            page = nullptr;
            SkipOnFailure(QStringLiteral("Form_QueryUnload"), [p] {
                p->hide();
                p->deleteLater();
            });
        }
    }
    // Counterpart of the disabling at the start of Form_Load.
    if (IMainForm* main = mainGlobals().gMainForm)
        SkipOnFailure(QStringLiteral("EnableOptionButton"), [main] { main->EnableOptionButton(true); });
}

frmOption* ShowOptionFrame(QWidget* owner)
{
    QPointer<frmOption>& frame = theFrame();
    // A frame that has closed but is not yet deleted counts as gone, and a new one is made beside
    // it.
    if (frame && !frame->Unloaded()) {
        frame->show();
        frame->raise();
        frame->activateWindow();
        return frame;
    }
    auto* created = new frmOption(owner);
    try {
        created->Form_Load();
    } catch (...) {
        // A half-built frame is not kept: it is deleted and the failure goes on to the caller,
        // with theFrame() never having pointed to it.
        delete created;
        throw;
    }
    frame = created;
    created->show();
    return created;
}

frmOption* CurrentOptionFrame()
{
    frmOption* frame = theFrame().data();
    return frame && !frame->Unloaded() ? frame : nullptr;
}
