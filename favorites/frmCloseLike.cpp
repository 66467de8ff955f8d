/*
 * Lists the open pages that match a piece of text and closes the ones left checked. IniMe proposes
 * the text from one page's address, fills the list and runs the dialog modally; the buttons then
 * refill the list, invert the checks, or close pages through the main window. Rows and m_slots are
 * filled together, and a row's number is the only link between a checked line and its page slot.
 */
#include "favorites/frmCloseLike.h"
#include "platform/addresstext.h"

#include "app/AppGlobals.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_views.h"
#include "uikit/mControlLib.h"
#include "uikit/mIconHelpers.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace closelike;

QList<OpenPage> OpenPagesInSlotOrder()
{
    QList<OpenPage> pages;
    const MainGlobals& g = mainGlobals();
    for (int i = 1; i <= kMaxPages; ++i) {
        // Slots are numbered from 1 and may have gaps; an empty slot, or one without a web form,
        // is skipped while the others keep their numbers.
        const std::shared_ptr<cLBrowser>& rec = g.gPages[size_t(i)];
        if (rec && rec->webForm)
            pages.append({i, rec->webForm->GetWebTitle(), addresstext::ForDisplay(rec->webForm->GetWebUrl())});
    }
    return pages;
}

frmCloseLike::frmCloseLike(QWidget* parent) : QDialog(parent), m_source(OpenPagesInSlotOrder)
{
    setWindowTitle(QStringLiteral("关闭相似"));
    auto* layout = new QVBoxLayout(this);
    m_txtLikeUrl = new QLineEdit(this);
    m_txtLikeUrl->setObjectName(QStringLiteral("txtLikeUrl"));
    layout->addWidget(m_txtLikeUrl);
    auto* holder = new QWidget(this);
    holder->setFixedSize(433, 177);
    m_list = CreateControlLibObjectAs<CmnListView>(QLatin1String(CmnClsid::ListView));
    if (!m_list)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("list view"));
    m_list->Create(holder, 13, 4, 0, 0, 433, 177);
    m_list->AddColumn(0, QStringLiteral("标题"), 110);
    m_list->AddColumn(1, QStringLiteral("地址"), 220);
    layout->addWidget(holder);
    auto* row = new QHBoxLayout;
    const auto button = [&](const QString& text, const char* name, void (frmCloseLike::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Otherwise Enter in the text field would press one of the buttons.
        b->setAutoDefault(false);
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
    };
    button(QStringLiteral("更新"), "cmdRefresh", &frmCloseLike::cmdRefresh_Click);
    button(QStringLiteral("反选"), "cmdInvert", &frmCloseLike::cmdInvert_Click);
    button(QStringLiteral("确定(&O)"), "cmdOk", &frmCloseLike::cmdOk_Click);
    button(QStringLiteral("取消(&C)"), "cmdCancel", &frmCloseLike::cmdCancel_Click);
    layout->addLayout(row);
    SetFormIconsFromResource(this, QStringLiteral("aico"), false);
}

void frmCloseLike::ListLikePages(const QString& text)
{
    // Both lists are emptied together and filled in the same order, so row r always stands for
    // m_slots[r]. The pages are read afresh on each call, and checks changed by hand are lost.
    m_slots.clear();
    m_list->Clear();
    for (const OpenPage& p : closelike::ListLikePages(text, m_source())) {
        m_slots.append(p.slot);
        const int r = m_list->InsertItem(p.title, -1);
        m_list->SetCheck(true, r);
        m_list->SetItemText(p.url, r, 1);
    }
}

void frmCloseLike::IniMe(int nIndex, QWidget* nParent)
{
    // Stays empty when no open page has that slot, and the proposal is then made from an empty
    // address.
    QString address;
    for (const OpenPage& p : m_source())
        if (p.slot == nIndex)
            address = p.url;
    const QString proposal = ProposeLikeText(address);
    ListLikePages(proposal);
    m_txtLikeUrl->setText(proposal);
    // The window flags are passed along because setParent without them would turn the dialog into
    // a plain child widget.
    if (nParent && nParent != parentWidget())
        setParent(nParent, windowFlags());
    setModal(true);
    exec();
}

void frmCloseLike::cmdRefresh_Click() { ListLikePages(m_txtLikeUrl->text()); }

void frmCloseLike::cmdInvert_Click()
{
    for (int r = 0; r < m_list->GetCount(); ++r)
        m_list->SetCheck(!m_list->GetCheck(r), r);
}

void frmCloseLike::cmdOk_Click()
{
    hide();
    // Slots keep their pages while others close, so the table stays true.
    if (IMainForm* main = mainGlobals().gMainForm)
        for (int r = 0; r < m_list->GetCount() && r < m_slots.size(); ++r)
            if (m_list->GetCheck(r)) {
                // Caught per page, so one that fails to close is logged and the remaining checked
                // pages still get their turn.
                try {
                    main->UnloadBrowser(m_slots.at(r));
                } catch (const AppError& e) {
                    appGlobals().gErrorLog.AddLog(QStringLiteral("frmCloseLike\t") + e.Description, true);
                }
            }
    accept();
}

void frmCloseLike::cmdCancel_Click() { reject(); }
