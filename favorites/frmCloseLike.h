// 关闭相似: a small modal dialog that closes, in one step, the open pages
// whose host looks like a given page's. It proposes the page's host without
// its first label, lists every open page whose host contains the text (all
// checked) and closes the checked ones on 确定.
#pragma once
#include "favorites/mCloseLike.h"

#include <QDialog>
#include <QList>
#include <functional>

class CmnListView;
class QLineEdit;

class frmCloseLike : public QDialog {
    Q_OBJECT
public:
    explicit frmCloseLike(QWidget* parent = nullptr);

    // Fills the dialog for the page in slot nIndex and shows it modal, owned
    // by nParent; returns when it has closed.
    void IniMe(int nIndex, QWidget* nParent);

    // Lists the open pages whose host contains the text, all checked.
    void ListLikePages(const QString& text);
    void cmdRefresh_Click();
    void cmdInvert_Click();
    void cmdOk_Click();
    void cmdCancel_Click();

    QLineEdit* txtLikeUrl() const { return m_txtLikeUrl; }
    CmnListView* List() const { return m_list; }
    // The slots of the rows, top to bottom.
    const QList<int>& Slots() const { return m_slots; }
    // Where the open pages come from (slot order); the page table by default.
    void setPageSource(std::function<QList<closelike::OpenPage>()> source) { m_source = std::move(source); }

private:
    QLineEdit* m_txtLikeUrl = nullptr;
    CmnListView* m_list = nullptr;
    QList<int> m_slots;
    std::function<QList<closelike::OpenPage>()> m_source;
};

// The open pages of the page table, slots 1 to 60 in order.
QList<closelike::OpenPage> OpenPagesInSlotOrder();
