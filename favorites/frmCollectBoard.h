// 简易收集板: a free-floating scratch pad with tabs, one text per tab.
// Texts come from pages, typing, drops and text files; a tab's text can be
// saved to a file or run as a script in the active page; the font, line
// wrapping and the window's opacity can be changed. The tabs survive in
// cboard.dat ("dat" stream). Closing hides the board; its texts are saved
// at every close request.
#pragma once
#include "favorites/mCollectBoard.h"

#include <QMainWindow>
#include <QPointer>
#include <array>

class CmnTabCtrl;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QMenu;
class QPlainTextEdit;

class frmCollectBoard : public QMainWindow {
    Q_OBJECT
public:
    explicit frmCollectBoard(QWidget* owner = nullptr);
    ~frmCollectBoard() override;

    // Loading (before the first showing): the menus, the first tab, the
    // stored board.
    void Form_Load();

    void AddTab(const QString& nStr);
    void RemoveTab(int nIndex);
    void m_cTabMain_Changed(int vPos);
    void m_cTabMain_NotifyMessage(int code);

    // The menus' commands.
    void mnuALPHA_ss_Click(int index);
    void mnuWrap_Click();
    void mnuFont_Click();
    void cmdFontOk_Click();
    void cmdFontCancel_Click();
    void mnuNewTab_Click() { AddTab(QString()); }
    void mnuOpen_Click();
    void mnuSaveAs_Click();
    void mnuCloseTab_Click();
    void mnuRunScript_Click();
    void SetScriptLanguage(bool javascript);
    // Opens and saves without a dialog (the dialogs' part after OK).
    bool OpenTextFile(const QString& path);
    bool SaveTextFile(const QString& path);

    void LoadBoard();
    void SaveBoard();

    const collectboard::BoardTexts& Texts();
    CmnTabCtrl* TabCtrl() const { return m_cTabMain; }
    QPlainTextEdit* VisibleBox() const { return mMainTxt; }
    QWidget* FontPanel() const;
    QAction* AlphaItem(int index) const { return mnuALPHA_ss[size_t(index - 1)]; }
    QAction* WrapItem() const { return m_wrap; }
    QMenu* FormatMenu() const { return mnuFormat; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();
    void ShowCurrentText();
    // The visible box's text into the selected tab (edits are taken when
    // needed, not at every key).
    void TakeEdits();
    void SetBoxesEnabled(bool enabled);

    bool m_loaded = false;
    // The stored board could not be read: it is not written over.
    bool m_unreadable = false;
    collectboard::BoardTexts m_board;
    bool m_dirty = false;
    bool m_showing = false;
    CmnTabCtrl* m_cTabMain = nullptr;
    QWidget* m_client = nullptr;
    QPlainTextEdit* Text1 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
    QPlainTextEdit* mMainTxt = nullptr;
    QGroupBox* pctFont = nullptr;
    QComboBox* cmbFontName = nullptr;
    QComboBox* cmbFontSize = nullptr;
    QCheckBox* chkBold = nullptr;
    bool m_fontsListed = false;
    QString m_fontName = QStringLiteral("Fixedsys");
    float m_fontSize = 12;
    int m_fontBold = 0;
    bool m_javascript = true;
    std::array<QAction*, 10> mnuALPHA_ss{};
    QAction* m_wrap = nullptr;
    QAction* m_vbscript = nullptr;
    QAction* m_jscript = nullptr;
    QMenu* mnuFormat = nullptr;
};

// The board that command 46 and the pages show: made and loaded on first
// use (owned by the main window), then shown and raised.
frmCollectBoard& ShowCollectBoard(QWidget* owner);
// The board while it exists, else null.
frmCollectBoard* CollectBoard();
