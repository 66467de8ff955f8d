/*
 * Shows and changes three separate things: the start page, the stored browsing data and the proxy
 * choice. The start page and the proxy wait for OK, where accept stores the page first and touches
 * the proxy only if that worked. Deleting runs at once from its own button, so Cancel does not
 * bring the data back. The proxy row selected at construction is remembered, and accept compares
 * with it to see whether anything has to be put in force.
 */
#include "mainwindow/frmInternetOptions.h"
#include "platform/failurereason.h"

#include "app/AppGlobals.h"
#include "app/mReg.h"
#include "app/mUrlCache.h"
#include "mainwindow/mProxy.h"
#include "options/mOptionDecisions.h"
#include "platform/AppError.h"
#include "platform/SaveResult.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
const QString kMainKey = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main");
}

frmInternetOptions::frmInternetOptions(QWidget* owner, std::function<void()> proxyChanged)
    : QDialog(owner), m_proxyChanged(std::move(proxyChanged))
{
    setWindowTitle(QStringLiteral("Internet 选项"));
    auto* layout = new QVBoxLayout(this);

    auto* home = new QGroupBox(QStringLiteral("主页"), this);
    auto* homeLayout = new QVBoxLayout(home);
    m_startPage = new QLineEdit(options::ReadIEStartPage(), home);
    m_startPage->setObjectName(QStringLiteral("startPage"));
    homeLayout->addWidget(m_startPage);
    layout->addWidget(home);

    auto* history = new QGroupBox(QStringLiteral("浏览历史记录"), this);
    auto* historyLayout = new QHBoxLayout(history);
    m_cache = new QCheckBox(QStringLiteral("临时文件"), history);
    m_cookies = new QCheckBox(QStringLiteral("Cookie"), history);
    m_history = new QCheckBox(QStringLiteral("历史记录"), history);
    // Cookies stay unticked, so they go only when the user asks for it.
    m_cache->setChecked(true);
    m_history->setChecked(true);
    m_delete = new QPushButton(QStringLiteral("删除(&D)"), history);
    m_deleted = new QLabel(history);
    for (QWidget* w : {static_cast<QWidget*>(m_cache), static_cast<QWidget*>(m_cookies),
                       static_cast<QWidget*>(m_history), static_cast<QWidget*>(m_delete),
                       static_cast<QWidget*>(m_deleted)})
        historyLayout->addWidget(w);
    layout->addWidget(history);
    connect(m_delete, &QPushButton::clicked, this, &frmInternetOptions::deleteBrowsingData);

    auto* connection = new QGroupBox(QStringLiteral("代理服务器"), this);
    auto* connectionLayout = new QVBoxLayout(connection);
    m_proxies = new QListWidget(connection);
    const AppGlobals& a = appGlobals();
    m_proxies->addItem(QStringLiteral("不使用代理服务器"));
    m_proxies->addItem(QStringLiteral("使用系统代理设置"));
    // Entry 0 is skipped, and both the count and the list's size bound the loop. Entry n lands on
    // row n + 1, after the two fixed rows: with a count of 3 and a list of size 3, entries 1 and 2
    // become rows 2 and 3.
    for (int n = 1; n <= a.gProxyCount && n < a.gProxies.size(); ++n) {
        const ProxyEntry& e = a.gProxies.at(n);
        m_proxies->addItem(proxy::MenuText(e) + QStringLiteral(" (") + e.Address.trimmed() + u':' + e.Port.trimmed() +
                           u')');
    }
    // Kept as the row to compare with in accept, not only to select it here.
    m_proxyRow = proxy::ChoiceRow(a.gUseProxy, a.gProxyIndex, a.gProxyCount);
    m_proxies->setCurrentRow(m_proxyRow);
    connectionLayout->addWidget(m_proxies);
    layout->addWidget(connection);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &frmInternetOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmInternetOptions::reject);
    layout->addWidget(buttons);
}

void frmInternetOptions::deleteBrowsingData()
{
    struct Kind {
        QCheckBox* box;
        QString pattern;
        quint32 keep;
    };
    // The wide pattern of the first kind goes with the bits for cookies and history, so that those
    // two are left to their own boxes.
    const Kind kinds[] = {
        {m_cache, QStringLiteral("*.*"), COOKIE_CACHE_ENTRY | URLHISTORY_CACHE_ENTRY},
        {m_cookies, QStringLiteral("cookie:"), 0},
        {m_history, QStringLiteral("visited:"), 0},
    };
    // The label says so once every chosen kind is gone (the cache empties in
    // the background); a kind that could not be cleared is told at once and
    // the label never says "已删除".
    auto pending = std::make_shared<int>(1);
    // The callback can run after the dialog is gone; the guarded pointer is null by then and the
    // label is not touched.
    QPointer<QLabel> label = m_deleted;
    // The count starts at 1, a share this method holds itself, so callbacks that come during the
    // loop cannot bring it to zero early. With two kinds ticked it rises to 3, and two callbacks
    // plus the call at the end bring it to 0.
    auto oneDone = [pending, label] {
        if (--*pending == 0 && label)
            label->setText(QStringLiteral("已删除"));
    };
    m_deleted->clear();
    SaveResult cleared;
    for (const Kind& k : kinds) {
        if (!k.box->isChecked())
            continue;
        // Raised before the call, so that a callback made from inside ClearUrlCache finds its
        // share already counted.
        ++*pending;
        try {
            ClearUrlCache(k.pattern, k.keep, oneDone);
        } catch (const AppError& e) {
            // A failure does not end the loop: the kinds after it are still tried, and the reasons
            // are told together.
            cleared &= SaveResult::Failed(k.box->text() + QStringLiteral("：") + e.Description);
        }
    }
    if (!cleared) {
        appGlobals().gErrorLog.AddLog(QStringLiteral("InternetOptions\t") + cleared.reason, true);
        m_deleted->setText(QStringLiteral("没有删除"));
        QMessageBox::warning(this, windowTitle(), QStringLiteral("清除没有完成：") + failure::UserReason(cleared.reason));
        // Leaves without giving back the method's own share, so kinds that finish later cannot
        // overwrite the failure text.
        return;
    }
    // Gives back the share held since the start; if the callbacks have all run by now, this call
    // sets the label.
    oneDone();
}

// Reads the stored page first and writes only a different one. A write can fail in two ways, by an
// exception or by a return code, and both become a failed result that names the field, so callers
// have one thing to test.
SaveResult frmInternetOptions::SaveStartPage(const QString& page)
{
    if (page == options::ReadIEStartPage())
        return SaveResult::Ok();
    qint32 written = 0;
    qint32 rc = ERROR_SUCCESS;
    try {
        rc = WriteRegValue(HKEY_CURRENT_USER, kMainKey, QStringLiteral("Start Page"), 1, page, written);
    } catch (const AppError& e) {
        return SaveResult::Failed(QStringLiteral("主页：") + e.Description);
    }
    if (rc == ERROR_SUCCESS)
        return SaveResult::Ok();
    return SaveResult::Failed(QStringLiteral("主页：") + RegistryErrorText(rc));
}

void frmInternetOptions::accept()
{
    // A start page that was not stored keeps the dialog open with what was
    // typed, so the user can try again or cancel.
    const SaveResult saved = SaveStartPage(m_startPage->text().trimmed());
    if (!saved) {
        appGlobals().gErrorLog.AddLog(QStringLiteral("InternetOptions\t") + saved.reason, true);
        QMessageBox::warning(this, windowTitle(), SaveFailureText(saved));
        return;
    }
    const int row = m_proxies->currentRow();
    // The row is -1 when nothing is selected. An unchanged row skips the block, so that the proxy
    // is not put in force again for nothing.
    if (row >= 0 && row != m_proxyRow) {
        AppGlobals& a = appGlobals();
        // Both settings are stored before the callback runs, because it takes the new choice from
        // there.
        const proxy::Choice c = proxy::ChoiceOfRow(row, a.gProxyCount);
        a.gUseProxy = c.useProxy;
        a.gProxyIndex = c.index;
        // An empty function is allowed here; calling one would throw.
        if (m_proxyChanged)
            m_proxyChanged();
    }
    QDialog::accept();
}
