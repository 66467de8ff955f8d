/*
 * Edits the favourites folder and two menu options on private copies. Form_Load() fills the
 * widgets and the members from AppGlobals, the signal handlers then change the members alone, and
 * cmdSave_Click() copies them back, refreshes the main window and stores the settings. Leaving
 * without saving therefore leaves the globals untouched by this page. A custom folder that does
 * not exist is replaced by the default choice at save time.
 */
#include "options/frmOption_Favorite.h"

#include "app/AppGlobals.h"
#include "app/mFileUtil.h"
#include "app/mStringUtil.h"
#include "app/mUrlCache.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "uikit/clsTooptip.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Used to test whether the folder exists; what gets stored is the text as typed, so a relative
// path stays relative in the settings.
QString frmOption_Favorite::CustomFolder(const QString& typed) { return ResolveRelativePath(typed); }

frmOption_Favorite::frmOption_Favorite()
{
    setObjectName(QStringLiteral("frmOption_Favorite"));
    optFavorite_Path_Default = new QRadioButton(QStringLiteral("IE默认"));
    optFavorite_Path_Default->setObjectName(QStringLiteral("optFavorite_Path_Default"));
    optFavorite_Path_Cus = new QRadioButton(QStringLiteral("自定义"));
    optFavorite_Path_Cus->setObjectName(QStringLiteral("optFavorite_Path_Cus"));
    txtFavorite_Path = LineEdit("txtFavorite_Path");
    // QLineEdit also cuts text set by code to this length, so a folder picked with the browse
    // button is limited too.
    txtFavorite_Path->setMaxLength(kLongestIniValue);
    cmdFavorite_Browse = Button("cmdFavorite_Browse", QStringLiteral(">>"));
    chkFavorite_SinglLine = CheckBox(QStringLiteral("chkFavorite_SinglLine"), QStringLiteral("收藏夹菜单显示为单列"));
    chkFavorite_Showhidden = CheckBox(QStringLiteral("chkFavorite_Showhidden"), QStringLiteral("显示隐藏文件"));
    cmdSave = Button("cmdSave", QStringLiteral("保  存"));
    Command1 = Button("Command1", QStringLiteral("取  消"));

    auto* layout = new QVBoxLayout(this);
    SetPageMargins(layout);
    QWidget* frame = CaptionBox(QStringLiteral("收藏夹路径"), QStringLiteral("fraFavorite_Path"));
    auto* g = new QGridLayout(frame);
    g->setContentsMargins(8, fontMetrics().height() + 4, 8, 8);
    g->addWidget(optFavorite_Path_Default, 0, 0);
    g->addWidget(optFavorite_Path_Cus, 1, 0);
    g->addWidget(txtFavorite_Path, 1, 1);
    g->addWidget(cmdFavorite_Browse, 1, 2);
    auto* Label1 = new QLabel(QStringLiteral("自定义时,\"./\"或\".\\\"开头将被视为相对路径"));
    Label1->setObjectName(QStringLiteral("Label1"));
    g->addWidget(Label1, 2, 1, 1, 2);
    g->addWidget(chkFavorite_SinglLine, 3, 0, 1, 3);
    g->addWidget(chkFavorite_Showhidden, 4, 0, 1, 3);
    layout->addWidget(frame);
    layout->addStretch(1);
    layout->addLayout(ButtonRow(cmdSave, Command1));

    // Switching the choice fires toggled on both radio buttons. The one going off is ignored, so
    // the value comes from the one going on.
    connect(optFavorite_Path_Default, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_useDefault = 1;
        SetPathEnabled(false);
    });
    connect(optFavorite_Path_Cus, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_useDefault = 0;
        SetPathEnabled(true);
    });
    connect(txtFavorite_Path, &QLineEdit::textChanged, this, [this](const QString& text) { m_path = text; });
    connect(chkFavorite_SinglLine, &QCheckBox::toggled, this, [this](bool on) { m_singleLine = on ? 1 : 0; });
    connect(chkFavorite_Showhidden, &QCheckBox::toggled, this, [this](bool on) { m_showHidden = on ? 1 : 0; });
    connect(cmdFavorite_Browse, &QPushButton::clicked, this, &frmOption_Favorite::cmdFavorite_Browse_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmOption_Favorite::cmdSave_Click);
    connect(Command1, &QPushButton::clicked, this, &frmOption_Favorite::UnloadDialog);

    Form_Load();
}

// Defined here, where clsTooptip is a complete type, because the std::unique_ptr holding the path
// tip has to delete it.
frmOption_Favorite::~frmOption_Favorite() = default;

void frmOption_Favorite::SetPathEnabled(bool on)
{
    txtFavorite_Path->setEnabled(on);
    cmdFavorite_Browse->setEnabled(on);
}

// Sets the widgets first and the members last. The handlers run in between and reduce values to 0
// or 1, so the order decides what a later save writes.
void frmOption_Favorite::Form_Load()
{
    m_pathTip = std::make_unique<clsTooptip>();
    m_pathTip->setParentHwnd(txtFavorite_Path);
    m_pathTip->setToolTipTitle(QStringLiteral("自定义收藏夹路径输入框"));
    m_pathTip->setToolTipText(QStringLiteral("./或.\\开头将被视为相对路径\r\n例如您输入./fav，程序将打开软件目录下的fav文件夹收藏"));
    m_pathTip->Create();

    const AppGlobals& g = appGlobals();
    if (g.gFavUseDefaultPath != 0)
        optFavorite_Path_Default->setChecked(true);
    else
        optFavorite_Path_Cus->setChecked(true);
    // Needed besides the handlers: a radio button that already has the right state emits no signal
    // and would leave the path controls as they were.
    SetPathEnabled(g.gFavUseDefaultPath == 0);
    chkFavorite_Showhidden->setChecked(g.gFavShowHiddenFile == 1);
    chkFavorite_SinglLine->setChecked(g.gFavSinglLineMenu == 1);
    txtFavorite_Path->setText(g.gFavCustomPath);
    // Puts back the exact stored values. With gFavUseDefaultPath at -1 the default button is
    // checked and its handler sets m_useDefault to 1; this line makes it -1 again, and a save
    // without edits keeps it. Likewise m_path gets the full stored path even if the box had to
    // shorten it.
    m_useDefault = g.gFavUseDefaultPath;
    m_path = g.gFavCustomPath;
    m_singleLine = g.gFavSinglLineMenu;
    m_showHidden = g.gFavShowHiddenFile;
}

void frmOption_Favorite::cmdFavorite_Browse_Click()
{
    QString folder;
    if (BrowseForFolder(folder, QString(), this) && !folder.isEmpty())
        txtFavorite_Path->setText(folder);
}

void frmOption_Favorite::cmdSave_Click()
{
    bool fellBack = false;
    // The folder matters only for the custom choice, so a missing path is no obstacle while the
    // default is selected.
    if (m_useDefault == 0 && !PathOrFolderExists(CustomFolder(m_path), false)) {
        m_useDefault = 1;
        // Also disables the path box through the handler. m_path is not cleared, so the typed path
        // is still stored along with the default choice.
        optFavorite_Path_Default->setChecked(true);
        Tell(QMessageBox::Information, QStringLiteral("路径不存在,改为使用ie默认"));
        fellBack = true;
    }
    AppGlobals& g = appGlobals();
    g.gFavUseDefaultPath = m_useDefault;
    g.gFavCustomPath = m_path;
    g.gFavShowHiddenFile = m_showHidden;
    g.gFavSinglLineMenu = m_singleLine;
    // Comes after the globals are set, so that the refresh can use the new values, and before the
    // save, so it happens even if storing fails. The pointer may be null, in which case the
    // refresh is skipped.
    if (IMainForm* main = mainGlobals().gMainForm)
        main->RefreshFavorite(1);
    if (!RunSettingsSave(QStringLiteral("frmOption_Favorite Save")))
        return;
    // After a fallback the user has already seen a message, so the usual notice is left out.
    if (!fellBack)
        ShowSaved();
    UnloadDialog();
}
