// The page window's encoding menu, go-up menu and the commands it hands to
// its document (encodings, view source, add to favourites, print).
#include "pagehost/frmBrowser.h"
#include "app/mSkipStep.h"

#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "uikit/cPopMenu.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

using namespace webctl;

namespace {

// Commands of the document besides the encodings.
constexpr int kCmdPageSetup = 259;
constexpr int kCmdPrint = 260;
constexpr int kCmdPrintPreview = 277;
constexpr int kCmdViewSource = 2139;
constexpr int kCmdAddFavorites = 2261;

} // namespace

QWidget* frmBrowser::menuOwner()
{
    IMainForm* main = mainGlobals().gMainForm;
    QWidget* client = main ? main->hMDIClient() : nullptr;
    return client ? client->window() : this;
}

HMENU frmBrowser::GetEncodingMenu() const
{
    if (!m_webMe)
        return 0;
    const QString current = m_webMe->EncodingInForce();
    const HMENU menu = CreatePopupMenu();
    for (const pagehost::EncodingItem& item : pagehost::EncodingItems()) {
        const bool checked = item.codec.compare(current, Qt::CaseInsensitive) == 0;
        AppendMenuW(menu, MF_STRING | (checked ? MF_CHECKED : 0), quintptr(item.id), item.caption);
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, QString());
    AppendMenuW(menu, MF_STRING, pagehost::kEncodingMoreId, QStringLiteral("其他(&M)"));
    EnableMenuItem(menu, pagehost::kEncodingMoreId, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    return menu;
}

void frmBrowser::ShowEncodeMenu(int x, int y)
{
    const HMENU handle = GetEncodingMenu();
    cPopMenu menu;
    if (handle && IsMenu(handle)) {
        menu.Create(handle);
        const int id = menu.Popup2(menuOwner(), false, x, y, TPM_RETURNCMD);
        if (id != 0)
            InvokeIEServerCommand(id);
        return;
    }
    menu.Create(0);
    menu.Add(QStringLiteral("error"), MF_DISABLED | MF_GRAYED, 0);
    menu.Popup2(menuOwner(), false, x, y, TPM_RETURNCMD);
}

void frmBrowser::InvokeShellDocObjCommand(const int& nID)
{
    InvokeIEServerCommand(nID);
}

void frmBrowser::InvokeIEServerCommand(const int& nID)
{
    if (!m_webMe)
        return;
    // Posted, not carried out at once: the command runs from the event queue
    // after the menu that chose it has closed.
    const int id = nID;
    QPointer<frmBrowser> self(this);
    QTimer::singleShot(0, this, [self, id] {
        if (self)
            self->DoDocumentCommand(id);
    });
}

void frmBrowser::DoDocumentCommand(int nID)
{
    if (!m_webMe)
        return;
    const QString codec = pagehost::EncodingForCommand(nID);
    if (!codec.isEmpty()) {
        // The control reads the page again itself; nothing else loads
        // meanwhile. A refusal leaves the page as it was, with the reason in
        // the status text.
        QPointer<frmBrowser> self(this);
        m_webMe->SetTextEncoding(codec, [self, codec](WebBrowserControl::EncodingOutcome outcome) {
            if (!self)
                return;
            using O = WebBrowserControl::EncodingOutcome;
            if (outcome == O::RefusedRedirect)
                self->logFailure(QStringLiteral("SetTextEncoding"),
                                 codec + u' ' + WebBrowserControl::RefusedRedirectText());
            else if (outcome == O::Failed)
                self->logFailure(QStringLiteral("SetTextEncoding"),
                                 codec + u' ' + WebBrowserControl::ReadAgainFailedText());
        });
        return;
    }
    switch (nID) {
    case kCmdPageSetup:
        if (m_vCWebMe)
            m_vCWebMe->Exec(OLECMDID_PAGESETUP, OLECMDEXECOPT_DODEFAULT, QVariant(), nullptr);
        break;
    case kCmdPrint:
        if (m_vCWebMe)
            m_vCWebMe->Exec(OLECMDID_PRINT, OLECMDEXECOPT_DODEFAULT, QVariant(), nullptr);
        break;
    case kCmdPrintPreview:
        // Runs from the event queue: a preview that cannot be made is logged.
        SkipOnFailure(QStringLiteral("PrintPreview"), [this] {
            if (m_vCWebMe)
                m_vCWebMe->Exec(OLECMDID_PRINTPREVIEW, OLECMDEXECOPT_DODEFAULT, QVariant(), nullptr);
        });
        break;
    case kCmdViewSource: ViewSource(); break;
    case kCmdAddFavorites: AddToFavorite(); break;
    default: break; // a command this document does not know reaches nothing
    }
}

std::optional<QStringList> frmBrowser::GoUpItems() const
{
    if (!m_webMe)
        return std::nullopt;
    return pagehost::GoUpMenuItems(QUrl(m_webMe->LocationURL()));
}

QStringList frmBrowser::GoUpList() const { return GoUpItems().value_or(QStringList()); }

void frmBrowser::ShowGoUpMenu(int x, int y)
{
    cPopMenu menu;
    menu.Create(0);
    const std::optional<QStringList> items = GoUpItems();
    if (!items) {
        menu.Add(QStringLiteral("(空)"), MF_DISABLED | MF_GRAYED, 0);
        menu.Popup2(menuOwner(), false, x, y, TPM_RETURNCMD);
        return;
    }
    // The root of an address whose host begins with www, other than plain
    // http: a menu without items.
    const QStringList& list = *items;
    for (int i = 0; i < list.size(); ++i)
        menu.Add(list.at(i), MF_STRING, quintptr(i + 1));
    const int id = menu.Popup2(menuOwner(), false, x, y, TPM_RETURNCMD);
    if (id > 0 && id <= list.size())
        Navigate(list.at(id - 1), true, QString());
}
