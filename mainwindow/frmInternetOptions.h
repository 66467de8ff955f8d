// The Internet options: a small dialog of our own with what the engine and
// the program have of them: the desktop browser key's start page, clearing
// the cache, the cookies and the history of visited addresses, and the
// choice among the program's proxies.
#pragma once
#include "platform/SaveResult.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class frmInternetOptions : public QDialog {
    Q_OBJECT
public:
    // proxyChanged runs after OK when the proxy choice changed (the new
    // settings are in UseProxy and UseIndex then) to put it in force.
    frmInternetOptions(QWidget* owner, std::function<void()> proxyChanged);

    QLineEdit* startPage() const { return m_startPage; }
    QCheckBox* clearCache() const { return m_cache; }
    QCheckBox* clearCookies() const { return m_cookies; }
    QCheckBox* clearHistory() const { return m_history; }
    QPushButton* deleteButton() const { return m_delete; }
    QListWidget* proxies() const { return m_proxies; }
    // "已删除" once the chosen data is gone.
    QLabel* deleteState() const { return m_deleted; }

    // Stores the start page unless it is what is stored already; any
    // failure keeps the dialog open and is shown and logged.
    void accept() override;

    // The start page written to the desktop browser key when it changed.
    static SaveResult SaveStartPage(const QString& page);

private:
    void deleteBrowsingData();

    std::function<void()> m_proxyChanged;
    QLineEdit* m_startPage = nullptr;
    QCheckBox* m_cache = nullptr;
    QCheckBox* m_cookies = nullptr;
    QCheckBox* m_history = nullptr;
    QPushButton* m_delete = nullptr;
    QLabel* m_deleted = nullptr;
    QListWidget* m_proxies = nullptr;
    int m_proxyRow = 0;
};
