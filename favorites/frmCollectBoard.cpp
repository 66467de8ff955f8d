/*
 * Provides a tabbed text window for collecting text, with file, font, opacity and script commands.
 * The texts of all tabs live in m_board, while a single visible box, mMainTxt, shows the current
 * one; typing only sets m_dirty, and TakeEdits copies the box back before the current tab changes
 * or the texts are read. m_showing marks changes made by the code itself, so that they count
 * neither as typing nor as tab clicks. ShowCollectBoard creates and loads the window, and closing
 * it saves the board.
 */
#include "favorites/frmCollectBoard.h"
#include "platform/failurereason.h"
#include "app/OpenSaveDlg.h"

#include "app/AppGlobals.h"
#include "app/mSystemUtil.h"
#include "favorites/mPageLists.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_views.h"
#include "platform/codepage.h"
#include "platform/plainfile.h"
#include "uikit/mControlLib.h"
#include "uikit/mIconHelpers.h"
#include "uikit/mWindowShow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <cstring>

using namespace collectboard;

namespace {

// The QPointer turns null by itself when the window is destroyed, so a later ShowCollectBoard
// builds a new one.
QPointer<frmCollectBoard>& boardHolder()
{
    static QPointer<frmCollectBoard> board;
    return board;
}

QString boardFile() { return appGlobals().gAppPath + QStringLiteral("cboard.dat"); }

void boardLog(const QString& text) { appGlobals().gErrorLog.AddLog(QStringLiteral("frmCollectBoard\t") + text, true); }

const QString kFilter = QStringLiteral("*.txt|*.txt|*.*|*.*");

// Wrapping is fixed per box: one box is made with it and one without, and the wrap command
// switches between them. Both start hidden.
QPlainTextEdit* newTextBox(QWidget* parent, bool wrap)
{
    auto* box = new QPlainTextEdit(parent);
    box->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    QFont f(QStringLiteral("Fixedsys"));
    f.setPointSize(12);
    box->setFont(f);
    box->hide();
    return box;
}

} // namespace

// Owned by the main window: a tool window that the window manager keeps
// above its owner, so that text can be dragged from a page onto it.
frmCollectBoard::frmCollectBoard(QWidget* owner) : QMainWindow(owner, Qt::Tool)
{
    setWindowTitle(QStringLiteral("简易收集板"));
    resize(480, 360);
}

frmCollectBoard::~frmCollectBoard() = default;

QWidget* frmCollectBoard::FontPanel() const { return pctFont; }

void frmCollectBoard::Form_Load()
{
    // A second call would add the menus and controls again.
    if (m_loaded)
        return;
    m_loaded = true;
    // The menus: opacity, file, format, script.
    QMenu* mnuALPHA = menuBar()->addMenu(QStringLiteral("不透明度"));
    mnuALPHA->setEnabled(IsWin2000OrLater());
    for (int i = 1; i <= 10; ++i) {
        // The labels run from 100% for i = 1 down to 10% for i = 10; the array is indexed from 0,
        // the handler from 1.
        QAction* a = mnuALPHA->addAction(QString::number(110 - 10 * i) + QLatin1Char('%'));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { mnuALPHA_ss_Click(i); });
        mnuALPHA_ss[size_t(i - 1)] = a;
    }
    mnuALPHA_ss[0]->setChecked(true);
    QMenu* mnuFile = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    mnuFile->addAction(QStringLiteral("新建标签(&N)"), this, &frmCollectBoard::mnuNewTab_Click);
    mnuFile->addAction(QStringLiteral("打开(&O)..."), this, &frmCollectBoard::mnuOpen_Click);
    mnuFile->addAction(QStringLiteral("另存为(&S)..."), this, &frmCollectBoard::mnuSaveAs_Click);
    mnuFile->addAction(QStringLiteral("关闭标签(&C)"), this, &frmCollectBoard::mnuCloseTab_Click);
    mnuFile->addSeparator();
    // This hides the window directly, so closeEvent and its SaveBoard do not run; the texts stay
    // in the window.
    mnuFile->addAction(QStringLiteral("关闭(&X)"), this, &QWidget::hide);
    mnuFormat = menuBar()->addMenu(QStringLiteral("格式(&O)"));
    mnuFormat->addAction(QStringLiteral("字体(&F)..."), this, &frmCollectBoard::mnuFont_Click);
    m_wrap = mnuFormat->addAction(QStringLiteral("自动换行(&W)"));
    m_wrap->setCheckable(true);
    connect(m_wrap, &QAction::triggered, this, [this] { mnuWrap_Click(); });
    QMenu* mnuRunScript = menuBar()->addMenu(QStringLiteral("脚本(&S)"));
    m_vbscript = mnuRunScript->addAction(QStringLiteral("VBScript(&B)"), this, [this] { SetScriptLanguage(false); });
    m_jscript = mnuRunScript->addAction(QStringLiteral("JavaScript(&J)"), this, [this] { SetScriptLanguage(true); });
    m_vbscript->setCheckable(true);
    m_jscript->setCheckable(true);
    m_jscript->setChecked(true);
    mnuRunScript->addSeparator();
    mnuRunScript->addAction(QStringLiteral("执行脚本(&R)"), this, &frmCollectBoard::mnuRunScript_Click);

    // The window's top-left corner at the centre of the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center());

    m_client = new QWidget(this);
    setCentralWidget(m_client);
    Text1 = newTextBox(m_client, false);
    Text2 = newTextBox(m_client, true);
    mMainTxt = Text1;
    // Only changes in the visible box count, and not those made under m_showing. Without that
    // guard, showing a tab's text would already mark it as edited.
    for (QPlainTextEdit* box : {Text1, Text2})
        connect(box, &QPlainTextEdit::textChanged, this, [this, box] {
            if (box == mMainTxt && !m_showing)
                m_dirty = true;
        });
    // Looks up mMainTxt when the keys are pressed, so it follows a switch of the wrap mode.
    new QShortcut(QKeySequence::SelectAll, this, [this] { mMainTxt->selectAll(); });

    pctFont = new QGroupBox(QStringLiteral("字体设置"), m_client);
    auto* grid = new QGridLayout(pctFont);
    grid->addWidget(new QLabel(QStringLiteral("字体"), pctFont), 0, 0);
    cmbFontName = new QComboBox(pctFont);
    grid->addWidget(cmbFontName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("大小"), pctFont), 1, 0);
    cmbFontSize = new QComboBox(pctFont);
    cmbFontSize->setEditable(true);
    grid->addWidget(cmbFontSize, 1, 1);
    chkBold = new QCheckBox(QStringLiteral("粗体"), pctFont);
    grid->addWidget(chkBold, 2, 0, 1, 2);
    auto* cmdFontOk = new QPushButton(QStringLiteral("确定"), pctFont);
    auto* cmdFontCancel = new QPushButton(QStringLiteral("取消"), pctFont);
    grid->addWidget(cmdFontOk, 3, 0);
    grid->addWidget(cmdFontCancel, 3, 1);
    connect(cmdFontOk, &QPushButton::clicked, this, &frmCollectBoard::cmdFontOk_Click);
    connect(cmdFontCancel, &QPushButton::clicked, this, &frmCollectBoard::cmdFontCancel_Click);
    pctFont->adjustSize();
    pctFont->hide();

    m_cTabMain = CreateControlLibObjectAs<CmnTabCtrl>(QLatin1String(CmnClsid::TabCtrl));
    if (!m_cTabMain)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("tab control"));
    m_cTabMain->Create(m_client, 2, 0, 0, m_client->width(), m_client->height());
    m_cTabMain->SetFont(QStringLiteral("宋体"), 9, 134);
    // Tab selections made by AddTab and RemoveTab are ignored here, because those methods update
    // the text themselves once the board and the control agree again.
    connect(m_cTabMain, &CmnTabCtrl::Changed, this, [this](int p) {
        if (!m_showing)
            m_cTabMain_Changed(p);
    });
    connect(m_cTabMain, &CmnTabCtrl::NotifyMessage, this, &frmCollectBoard::m_cTabMain_NotifyMessage);
    mMainTxt->show();
    // Needs the tab control and both boxes in place. The stored texts are added afterwards through
    // the same AddTab.
    AddTab(QString());
    Arrange();
    LoadBoard();
    SetFormIconsFromResource(this, QStringLiteral("aico"), false);
}

const BoardTexts& frmCollectBoard::Texts()
{
    // Brings in what was typed since the last switch; typing after this call is not in the
    // returned texts until the next one.
    TakeEdits();
    return m_board;
}

void frmCollectBoard::TakeEdits()
{
    // The current tab counts from 1, so its text is at current - 1, and 0 means there is no tab to
    // write to. This has to run before m_board.current changes, or the text would land in another
    // tab.
    if (m_dirty && m_board.current >= 1 && m_board.current <= m_board.count())
        m_board.texts[m_board.current - 1] = mMainTxt->toPlainText();
    m_dirty = false;
}

void frmCollectBoard::ShowCurrentText()
{
    // setPlainText raises textChanged, which would otherwise mark the freshly shown text as
    // edited.
    m_showing = true;
    mMainTxt->setPlainText(m_board.current >= 1 ? m_board.texts.value(m_board.current - 1) : QString());
    m_showing = false;
    m_dirty = false;
}

void frmCollectBoard::AddTab(const QString& nStr)
{
    // The text being typed belongs to the tab that is still current, and the call below may move
    // current.
    TakeEdits();
    const int number = collectboard::AddTab(m_board, nStr);
    m_showing = true;
    if (number > 0)
        m_cTabMain->InsertTab(m_cTabMain->count(), QStringLiteral("标签") + QString::number(number));
    m_cTabMain->SelectTab(m_board.current - 1);
    m_showing = false;
    // Called by hand because the Changed signal was held back. Its TakeEdits copies nothing, as
    // m_dirty was cleared above, so the old tab's text cannot overwrite the new one.
    m_cTabMain_Changed(m_board.current - 1);
}

void frmCollectBoard::RemoveTab(int nIndex)
{
    // Must come before the removal shifts the texts: after tab 1 goes, the text of tab 3 is at
    // place 2.
    TakeEdits();
    const int position = collectboard::RemoveTab(m_board, nIndex);
    m_showing = true;
    // A negative position means there is no tab to take out of the control; the selection and text
    // are shown again all the same.
    if (position >= 0)
        m_cTabMain->RemoveTab(position);
    m_cTabMain->SelectTab(m_board.current - 1);
    m_showing = false;
    ShowCurrentText();
}

void frmCollectBoard::m_cTabMain_Changed(int vPos)
{
    // Stores the box under the old current tab first; then the control's 0-based position becomes
    // the board's 1-based number.
    TakeEdits();
    m_board.current = vPos + 1;
    ShowCurrentText();
}

void frmCollectBoard::m_cTabMain_NotifyMessage(int code)
{
    // A right click closes the tab that the control reports as current.
    if (code == CmnTabCtrl::NM_RCLICK)
        RemoveTab(m_cTabMain->GetCurrentTab() + 1);
}

void frmCollectBoard::mnuCloseTab_Click() { RemoveTab(m_board.current); }

void frmCollectBoard::Arrange()
{
    // Resizes can arrive before Form_Load has built the controls.
    if (!m_cTabMain)
        return;
    m_cTabMain->Move(0, 0, m_client->width(), m_client->height());
    // The display area is asked for after the move, since it depends on the control's new size.
    // Only the visible box is placed, so a box that takes over must be arranged again.
    const CmnRect r = m_cTabMain->GetDisplayRect();
    mMainTxt->setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    pctFont->move((m_client->width() - pctFont->width()) / 2, (m_client->height() - pctFont->height()) / 2);
}

void frmCollectBoard::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    Arrange();
}

void frmCollectBoard::mnuALPHA_ss_Click(int index)
{
    // Makes the ten items act as one choice. setChecked does not raise triggered, so this does not
    // call itself again. The index must be 1 to 10.
    for (QAction* a : mnuALPHA_ss)
        a->setChecked(false);
    mnuALPHA_ss[size_t(index - 1)]->setChecked(true);
    setWindowOpacity(OpacityAlpha(index) / 255.0);
}

void frmCollectBoard::mnuWrap_Click()
{
    // The copy below runs under m_showing and would not mark the text as edited, so pending typing
    // is stored first.
    TakeEdits();
    QPlainTextEdit* from = mMainTxt;
    // The action has already changed its check when triggered arrives, so this reads the new
    // state. The text moves across, but the cursor and undo history do not.
    QPlainTextEdit* to = m_wrap->isChecked() ? Text2 : Text1;
    if (to != from) {
        m_showing = true;
        to->setPlainText(from->toPlainText());
        m_showing = false;
        from->hide();
        mMainTxt = to;
    }
    Arrange();
    mMainTxt->show();
}

void frmCollectBoard::SetBoxesEnabled(bool enabled)
{
    // While the font panel is open the wrap command is disabled with its menu, so mMainTxt stays
    // the same box and the one disabled here is the one enabled again later.
    mnuFormat->setEnabled(enabled);
    mMainTxt->setEnabled(enabled);
    m_cTabMain->Enable(enabled);
}

void frmCollectBoard::mnuFont_Click()
{
    // The families are listed on first use only; later openings just select the present settings.
    if (!m_fontsListed) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        for (const QString& family : QFontDatabase::families())
            if (!family.isEmpty())
                cmbFontName->addItem(family);
        for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24})
            cmbFontSize->addItem(QString::number(size));
        m_fontsListed = true;
        QApplication::restoreOverrideCursor();
    }
    cmbFontName->setCurrentText(m_fontName);
    cmbFontSize->setCurrentText(QString::number(double(m_fontSize)));
    chkBold->setChecked(m_fontBold == 1);
    pctFont->show();
    pctFont->raise();
    SetBoxesEnabled(false);
}

void frmCollectBoard::cmdFontOk_Click()
{
    pctFont->hide();
    SetBoxesEnabled(true);
    bool sized = false;
    const float size = cmbFontSize->currentText().trimmed().toFloat(&sized);
    m_fontName = cmbFontName->currentText();
    m_fontBold = chkBold->isChecked() ? 1 : 0;
    // A size that is no number, or not above 0, leaves the old size in place while the name and
    // weight still apply. A typed 10.5 is accepted.
    if (sized && size > 0)
        m_fontSize = size;
    // Both boxes get the font, so that switching the wrap mode does not change it.
    for (QPlainTextEdit* box : {Text1, Text2}) {
        QFont f = box->font();
        f.setFamily(m_fontName);
        if (sized && size > 0)
            f.setPointSizeF(size);
        f.setBold(m_fontBold == 1);
        box->setFont(f);
    }
}

void frmCollectBoard::cmdFontCancel_Click()
{
    pctFont->hide();
    SetBoxesEnabled(true);
}

bool frmCollectBoard::OpenTextFile(const QString& path)
{
    // The user's file, from anywhere: never waited on, never read beyond
    // what a text file to edit holds, and left where it is when refused.
    const plainfile::FileRead read = plainfile::ReadAll(path, plainfile::kListFileLimit, plainfile::OnRefusal::Quiet);
    if (read.result != plainfile::ReadResult::Ok) {
        const QString system = QString::fromLocal8Bit(std::strerror(read.error));
        // A file that is not plain or is too large gets its own message, with the limit turned
        // from bytes into MB by the shift (8388608 gives 8). Other failures use the reason for the
        // error number, or the system's text when there is none.
        QString why = read.result == plainfile::ReadResult::NotPlain ? QStringLiteral("不是普通文件")
            : read.result == plainfile::ReadResult::TooLarge
            ? QStringLiteral("文件太大（超过 %1 MB）").arg(plainfile::kListFileLimit >> 20)
            : failure::ErrnoReason(read.error);
        if (why.isEmpty())
            why = system;
        boardLog(QStringLiteral("Open\t") + path + QLatin1Char('\t') + system);
        QMessageBox::critical(this, QStringLiteral("错误"), QDir::toNativeSeparators(path) + QStringLiteral("：") + why);
        return false;
    }
    // Done without m_showing on purpose: the change counts as an edit, so the file's text replaces
    // the current tab's text at the next TakeEdits.
    mMainTxt->setPlainText(TextFromFileBytes(read.bytes));
    return true;
}

bool frmCollectBoard::SaveTextFile(const QString& path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(codepage::toAnsi(mMainTxt->toPlainText())) < 0 || !f.commit()) {
        boardLog(QStringLiteral("Save\t") + path + QLatin1Char('\t') + f.errorString());
        QMessageBox::critical(this, QStringLiteral("错误"), failure::UserReason(f));
        return false;
    }
    return true;
}

namespace {
// The text file the user picks for the board: one that exists to open, any
// name to save under (asking before one is replaced); empty on cancel.
QString chooseTextFile(QWidget* owner, bool save)
{
    OpenSaveDlg dlg;
    dlg.Filter = kFilter;
    dlg.flags = save ? OpenSaveDlg::OFN_OVERWRITEPROMPT : OpenSaveDlg::OFN_FILEMUSTEXIST;
    const bool chosen = save ? dlg.ShowSave(owner) : dlg.ShowOpen(owner);
    return chosen ? dlg.FileName : QString();
}
} // namespace

void frmCollectBoard::mnuOpen_Click()
{
    const QString file = chooseTextFile(this, false);
    if (!file.isEmpty())
        OpenTextFile(file);
}

void frmCollectBoard::mnuSaveAs_Click()
{
    const QString file = chooseTextFile(this, true);
    if (!file.isEmpty())
        SaveTextFile(file);
}

void frmCollectBoard::SetScriptLanguage(bool javascript)
{
    m_javascript = javascript;
    // Qt has already toggled the clicked item, so setting both checks also puts the mark back when
    // the chosen language is clicked again.
    m_jscript->setChecked(javascript);
    m_vbscript->setChecked(!javascript);
}

void frmCollectBoard::mnuRunScript_Click()
{
    // The program runs the text in the page the user has in front, through
    // the page host's own script service; nothing of the page asks for it.
    const MainGlobals& g = mainGlobals();
    // The range is tested before the page table is indexed, and an empty slot ends the command
    // quietly.
    if (g.gPageCount < 1 || g.gActivePage < 1 || g.gActivePage > kMaxPages || !g.gPages[size_t(g.gActivePage)])
        return;
    frmBrowser* page = g.gPages[size_t(g.gActivePage)]->webForm;
    if (!page)
        return;
    QString script = mMainTxt->textCursor().selectedText();
    // The selection marks line ends as paragraph separators.
    script.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // With nothing selected the whole text of the visible box is run.
    if (script.isEmpty())
        script = mMainTxt->toPlainText();
    page->RunScript(script, m_javascript ? QStringLiteral("javascript") : QStringLiteral("vbscript"), 0);
}

void frmCollectBoard::LoadBoard()
{
    QString damage;
    const std::optional<QStringList> texts = ReadBoard(boardFile(), &damage);
    if (!texts) {
        // Held by another program or no compound file: it stays as it is.
        m_unreadable = true;
        boardLog(QStringLiteral("cannot read %1; it is not written in this run").arg(boardFile()));
        return;
    }
    // The texts that could be read are still loaded. The damaged data is first set aside, because
    // a later save writes to the same file.
    if (!damage.isEmpty()) {
        const QString aside = SetDamagedStreamAside(boardFile(), QStringLiteral("dat"));
        boardLog(QStringLiteral("the board in %1 is damaged (%2); %3 texts read%4")
                .arg(boardFile(), damage)
                .arg(texts->size())
                .arg(aside.isEmpty() ? QString() : QStringLiteral("; kept as ") + aside));
        if (aside.isEmpty())
            m_unreadable = true; // nothing may go over what could not be kept
    }
    for (const QString& t : *texts)
        AddTab(t);
}

void frmCollectBoard::SaveBoard()
{
    // Set when loading could not read the stored board or keep its damaged data; writing now would
    // replace texts that were never loaded.
    if (m_unreadable) {
        boardLog(QStringLiteral("the stored board was not read in this run; it is kept"));
        return;
    }
    // Text typed since the last tab switch is still only in the box.
    TakeEdits();
    // A failed write either returns false or throws; both end in the log, so the window can still
    // close.
    try {
        if (!WriteBoard(boardFile(), m_board.texts))
            boardLog(QStringLiteral("cannot write %1").arg(boardFile()));
    } catch (const AppError& e) {
        boardLog(QStringLiteral("SaveBoard ") + e.Description);
    }
}

void frmCollectBoard::closeEvent(QCloseEvent* event)
{
    SaveBoard();
    // Unless the program is exiting, closing only hides the window. Ignoring the event also keeps
    // WA_DeleteOnClose from destroying it, so the tabs are still there when it is shown again.
    if (!mainGlobals().gIsExiting) {
        event->ignore();
        hide();
        return;
    }
    event->accept();
}

frmCollectBoard& ShowCollectBoard(QWidget* owner)
{
    QPointer<frmCollectBoard>& board = boardHolder();
    // An existing board is reused with its texts, and the given owner then plays no part.
    if (!board) {
        board = new frmCollectBoard(owner);
        board->setAttribute(Qt::WA_DeleteOnClose);
        board->Form_Load();
    }
    // Also when it is hidden, or minimised with its owner.
    BringWindowForward(*board);
    board->VisibleBox()->setFocus();
    return *board;
}

// Null until ShowCollectBoard has made the board, and again after it is destroyed; this call never
// creates one.
frmCollectBoard* CollectBoard() { return boardHolder().data(); }
