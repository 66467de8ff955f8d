/*
 * Edits the proxy list in m_list, a copy filled from appGlobals() when the page is built.
 * Selecting a row loads its entry into the boxes, and typing writes straight back to the selected
 * entry through current(), so the list widget and m_list must keep the same order. Nothing reaches
 * the program's list until cmdSave_Click, which checks the ports, replaces the global list, has it
 * applied and then saves the settings.
 */
#include "options/frmOption_Proxy.h"

#include "app/mMainSettings.h"
#include "app/mSettingIO.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "options/mOptionDecisions.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace options;


SaveResult ApplyProxyListChange()
{
    // The main window builds its WWW代理 menu again, puts the choice in
    // force and stores the list.
    if (IMainForm* main = mainGlobals().gMainForm)
        return main->ApplyProxyChange();
    // Without a main window there is no menu to rebuild, so the list is only stored.
    return SaveProxyList();
}

frmOption_Proxy::frmOption_Proxy() : m_template(NewProxyTemplate())
{
    setObjectName(QStringLiteral("frmOption_Proxy"));
    lstProxyList = new QListWidget;
    lstProxyList->setObjectName(QStringLiteral("lstProxyList"));
    cmdAdd = Button("cmdAdd", QStringLiteral("新增"));
    cmdDel = Button("cmdDel", QStringLiteral("删除"));
    txtName = LineEdit("txtName");
    txtAddress = LineEdit("txtAddress");
    txtPort = LineEdit("txtPort");
    chkByPass = new QCheckBox(QStringLiteral("对于本地地址不使用代理服务器"));
    chkByPass->setObjectName(QStringLiteral("chkByPass"));
    txtByPass = new QPlainTextEdit;
    txtByPass->setObjectName(QStringLiteral("txtByPass"));
    txtByPass->setTabChangesFocus(true);
    cmdSave = Button("cmdSave", QStringLiteral("立即保存"));
    Command1 = Button("Command1", QStringLiteral("取  消"));

    auto* layout = new QVBoxLayout(this);
    SetPageMargins(layout);
    auto* body = new QHBoxLayout;
    QWidget* listPanel = CaptionBox(QStringLiteral("代理服务器列表"), QStringLiteral("pctProxyList"));
    auto* l = new QVBoxLayout(listPanel);
    l->setContentsMargins(6, fontMetrics().height() + 2, 6, 6);
    l->addWidget(lstProxyList, 1);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(cmdAdd);
    listButtons->addWidget(cmdDel);
    l->addLayout(listButtons);
    body->addWidget(listPanel, 2);

    auto* fields = new QGroupBox(QStringLiteral("代理设置"));
    auto* g = new QGridLayout(fields);
    g->addWidget(new QLabel(QStringLiteral("名称")), 0, 0);
    g->addWidget(txtName, 0, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("地址")), 1, 0);
    g->addWidget(txtAddress, 1, 1);
    txtPort->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    g->addWidget(txtPort, 1, 2);
    g->addWidget(chkByPass, 2, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("对于以下地址不使用代理服务器：")), 3, 0, 1, 3);
    g->addWidget(txtByPass, 4, 0, 1, 3);
    body->addWidget(fields, 3);
    layout->addLayout(body, 1);
    layout->addLayout(ButtonRow(cmdSave, Command1));

    connect(lstProxyList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            ShowEntry(row);
    });
    // ShowEntry's setText runs this handler and the next ones too. By then currentRow() is already
    // the new row, so the entry gets its own text back, trimmed.
    connect(txtName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (ProxyEntry* e = current()) {
            e->Name = text.trimmed();
            lstProxyList->currentItem()->setText(e->Name);
        }
    });
    connect(txtAddress, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (ProxyEntry* e = current())
            e->Address = text.trimmed();
    });
    connect(txtPort, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (ProxyEntry* e = current())
            e->Port = text.trimmed();
    });
    connect(txtByPass, &QPlainTextEdit::textChanged, this, [this] {
        if (ProxyEntry* e = current())
            e->ByPassList = txtByPass->toPlainText().trimmed();
    });
    // clicked, unlike toggled, does not fire for the setChecked in ShowEntry, so showing an entry
    // leaves its ByPass value alone.
    connect(chkByPass, &QCheckBox::clicked, this, [this](bool on) {
        if (ProxyEntry* e = current())
            e->ByPass = on ? 1 : 0;
    });
    connect(cmdAdd, &QPushButton::clicked, this, &frmOption_Proxy::cmdAdd_Click);
    connect(cmdDel, &QPushButton::clicked, this, &frmOption_Proxy::cmdDel_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmOption_Proxy::cmdSave_Click);
    connect(Command1, &QPushButton::clicked, this, &frmOption_Proxy::UnloadDialog);

    // Comes after the connects, because setCurrentRow(0) in Form_Load fills the boxes through the
    // currentRowChanged handler.
    Form_Load();
}

ProxyEntry* frmOption_Proxy::current()
{
    // The pointer goes into m_list and can dangle once the list grows or shrinks, so the handlers
    // fetch it anew for each edit.
    const int row = lstProxyList->currentRow();
    return row >= 0 && row < m_list.size() ? &m_list[row] : nullptr;
}

void frmOption_Proxy::Form_Load()
{
    const AppGlobals& g = appGlobals();
    // Index 0 of gProxies is a placeholder, so real entries start at 1 and land in m_list one
    // place lower. With gProxyCount 3 but only three elements, last is 2 and two entries load; an
    // empty gProxies gives -1 and the loop does not run.
    const int last = std::min<int>(g.gProxyCount, int(g.gProxies.size()) - 1);
    for (int i = 1; i <= last; ++i) {
        m_list.append(g.gProxies.at(i));
        lstProxyList->addItem(g.gProxies.at(i).Name);
    }
    if (!m_list.isEmpty())
        lstProxyList->setCurrentRow(0);
    // A list that could not be read in this run is kept as stored.
    // Its save button stays to say why.
    if (g.gProxyListUnread) {
        for (QWidget* w : std::initializer_list<QWidget*>{lstProxyList, cmdAdd, cmdDel, txtName, txtAddress, txtPort,
                                                          chkByPass, txtByPass})
            w->setEnabled(false);
        lstProxyList->setToolTip(ListNotReadText(QStringLiteral("代理列表"), ConfigDatPath()));
    }
}

void frmOption_Proxy::ShowEntry(int index)
{
    if (index < 0 || index >= m_list.size())
        return;
    // A copy, because the setText calls below fire handlers that write to the same entry of
    // m_list.
    const ProxyEntry e = m_list.at(index);
    txtAddress->setText(e.Address.trimmed());
    txtPort->setText(e.Port.trimmed());
    txtName->setText(e.Name.trimmed());
    txtByPass->setPlainText(e.ByPassList.trimmed());
    chkByPass->setChecked(e.ByPass == 1);
}

void frmOption_Proxy::cmdAdd_Click()
{
    // The entry goes into m_list before its row is selected, as ShowEntry ignores a row that
    // m_list does not have yet.
    m_list.append(m_template);
    lstProxyList->addItem(m_template.Name);
    lstProxyList->setCurrentRow(int(m_list.size()) - 1);
    txtName->setFocus();
}

void frmOption_Proxy::cmdDel_Click()
{
    const int row = lstProxyList->currentRow();
    if (row < 0 || row >= m_list.size())
        return;
    m_list.removeAt(row);
    {
        // With signals on, taking the item out could load a neighbour half way through. The row is
        // set to -1 so that the setCurrentRow below is a real change and fires currentRowChanged;
        // otherwise the boxes could keep the deleted entry's text.
        const QSignalBlocker quiet(lstProxyList);
        delete lstProxyList->takeItem(row);
        lstProxyList->setCurrentRow(-1);
    }
    // Deleting row 2 of three leaves two entries and selects min(2, 1) = 1; deleting row 0 selects
    // the entry that moved up to 0.
    if (!m_list.isEmpty())
        lstProxyList->setCurrentRow(std::min(row, int(m_list.size()) - 1));
}

void frmOption_Proxy::cmdSave_Click()
{
    AppGlobals& g = appGlobals();
    if (g.gProxyListUnread) {
        TellListNotRead(QStringLiteral("frmOption_Proxy Save"), QStringLiteral("代理列表"), ConfigDatPath());
        return;
    }
    const int bad = FirstProxyWithBadPort(m_list);
    if (bad >= 0) {
        const ProxyEntry& e = m_list.at(bad);
        // The two-argument arg() fills both places in one pass, so a name that contains %2 is
        // shown as typed.
        const QString question =
            QStringLiteral("代理“%1”的端口“%2”无效，这个代理将无法使用。\n仍然保存吗？").arg(e.Name, e.Port);
        if (QMessageBox::question(this, Title(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
            QMessageBox::Yes) {
            lstProxyList->setCurrentRow(bad);
            txtPort->setFocus();
            return;
        }
    }
    // Puts the placeholder back at index 0: two entries make three elements with gProxyCount 2.
    // The globals are set before RunSave, since ApplyProxyListChange takes no list and works from
    // them.
    QList<ProxyEntry> proxies{ProxyEntry{}};
    proxies.append(m_list);
    g.gProxies = proxies;
    g.gProxyCount = int(m_list.size());
    if (!RunSave(QStringLiteral("frmOption_Proxy Save"), [] { return ApplyProxyListChange(); }))
        return;
    // Reached only once the proxy list step succeeded; a failure of either step leaves the page
    // open.
    if (!RunSettingsSave(QStringLiteral("frmOption_Proxy Save")))
        return;
    ShowSaved();
    UnloadDialog();
}
