/*
 * Shows eight on/off keys of section Visual as check boxes driven by the table kSwitches, so one
 * index reaches the box, its caption and its key. A click writes that key at once through
 * WriteSwitch, which for the last three also updates the preview picture and, for two of them,
 * refreshes the main window. cmdSave_Click writes all eight again and closes the page.
 */
#include "options/frmOption_Visual.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "platform/plainfile.h"
#include "uikit/cButtonBar.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The order matters: the first five go into the upper group, and the last three pair by position
// with kPictureNames and m_pictures. A new switch has to fit kFirstPreviewed and the array sizes.
const std::array<frmOption_Visual::Switch, 8> frmOption_Visual::kSwitches{{
    {"Chk_Icon", u"显示系统托盘图标", "IsIconVi"},
    {"Chk_add", u"显示\"+\"号新建标签按钮", "IsAddVi"},
    {"Chk_Light", u"显示高亮关键字按钮", "IsLightVi"},
    {"Chk_Find", u"显示页面中查找按钮", "IsFindVi"},
    {"Chk_mulsea", u"显示多引擎搜索按钮", "IsMulSeaVi"},
    {"Chk_hide", u"显示隐藏到托盘按扭", "IsHideVi"},
    {"Chk_msg", u"最小化到托盘的时候提示气泡", "IsMsgVi"},
    {"Chk_TabClose", u"标签上显示关闭按钮", "IsTabCloseVi"},
}};

namespace {
constexpr size_t kFirstPreviewed = 5;
const char* const kPictureNames[] = {"Pic_hide", "Pic_msg", "Pic_cls"};
} // namespace

QString frmOption_Visual::PreviewFile(const QString& key, int value)
{
    // Any value but 0 counts as on for IsHideVi, while the other two want exactly 1: a stored 2
    // gives nohide.gif but nomsg.jpg. Other keys give an empty path.
    QString name;
    if (key == QLatin1String("IsHideVi"))
        name = value != 0 ? QStringLiteral("nohide.gif") : QStringLiteral("hide.gif");
    else if (key == QLatin1String("IsMsgVi"))
        name = value == 1 ? QStringLiteral("msg.jpg") : QStringLiteral("nomsg.jpg");
    else if (key == QLatin1String("IsTabCloseVi"))
        name = value == 1 ? QStringLiteral("cls.jpg") : QStringLiteral("nocls.jpg");
    // gAppPath is joined without a separator, so it must end with one.
    return name.isEmpty() ? QString() : appGlobals().gAppPath + QStringLiteral("inc/") + name;
}

frmOption_Visual::frmOption_Visual()
{
    setObjectName(QStringLiteral("frmOption_Visual"));
    for (size_t i = 0; i < kSwitches.size(); ++i)
        m_boxes[i] = CheckBox(QString::fromLatin1(kSwitches[i].control), QString::fromUtf16(kSwitches[i].caption));
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        m_pictures[i] = new QLabel;
        m_pictures[i]->setObjectName(QString::fromLatin1(kPictureNames[i]));
    }
    cmdSave = Button("cmdSave", QStringLiteral("保  存"));
    Command1 = Button("Command1", QStringLiteral("取  消"));

    auto* layout = new QVBoxLayout(this);
    SetPageMargins(layout);
    auto* first = new QGroupBox(QStringLiteral("主界面按钮显示设置(需要重启软件后生效)"));
    auto* f = new QGridLayout(first);
    for (size_t i = 0; i < kFirstPreviewed; ++i)
        f->addWidget(m_boxes[i], int(i / 2), int(i % 2));
    layout->addWidget(first);
    auto* second = new QGroupBox(QStringLiteral("按钮和气泡提示显示设置(设置即生效)"));
    auto* s = new QGridLayout(second);
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        // Each picture sits under its box: boxes 5, 6 and 7 take rows 0, 2 and 4, their pictures
        // rows 1, 3 and 5.
        s->addWidget(m_boxes[kFirstPreviewed + i], int(i) * 2, 0);
        s->addWidget(m_pictures[i], int(i) * 2 + 1, 0);
    }
    layout->addWidget(second);
    layout->addStretch(1);
    layout->addLayout(ButtonRow(cmdSave, Command1));

    // clicked does not fire for the setChecked calls in Form_Load, so showing the stored values
    // writes nothing.
    for (size_t i = 0; i < m_boxes.size(); ++i)
        connect(m_boxes[i], &QCheckBox::clicked, this, [this, i] { WriteSwitch(i); });
    connect(cmdSave, &QPushButton::clicked, this, &frmOption_Visual::cmdSave_Click);
    connect(Command1, &QPushButton::clicked, this, &frmOption_Visual::UnloadDialog);

    Form_Load();
}

frmOption_Visual::~frmOption_Visual() = default;

void frmOption_Visual::Form_Load()
{
    m_ini = std::make_unique<cINIFile>();
    m_ini->IniFile = TarnwickIniPath();
    // The numbers are kept as read, with 1 for a missing key, because PreviewFile treats values
    // other than 0 and 1 differently from key to key.
    std::array<int, 8> values{};
    for (size_t i = 0; i < kSwitches.size(); ++i)
        values[i] = m_ini->ReadInt(QStringLiteral("Visual"), QString::fromLatin1(kSwitches[i].key), 1);
    for (size_t i = 0; i < kSwitches.size(); ++i)
        m_boxes[i]->setChecked(values[i] != 0);
    for (size_t i = kFirstPreviewed; i < kSwitches.size(); ++i)
        ShowPreview(i, values[i]);
}

void frmOption_Visual::ShowPreview(size_t index, int value)
{
    // index must be 5 or more: 6 gives p = 1, but a smaller one would wrap around in size_t and
    // reach far outside the arrays.
    const size_t p = index - kFirstPreviewed;
    if (m_pictureGone[p])
        return;
    const QString file = PreviewFile(QString::fromLatin1(kSwitches[index].key), value);
    const QImage picture = plainfile::ReadImage(file);
    // A picture that cannot be read is hidden for good; later calls stop at the flag and do not
    // try the file again.
    if (picture.isNull()) {
        m_pictureGone[p] = true;
        m_pictures[p]->hide();
        return;
    }
    m_pictures[p]->setPixmap(QPixmap::fromImage(picture));
    m_pictures[p]->setProperty("previewFile", file);
}

void frmOption_Visual::WriteSwitch(size_t index)
{
    const int value = m_boxes[index]->isChecked() ? 1 : 0;
    const QString key = QString::fromLatin1(kSwitches[index].key);
    // The click writes at once; a switch that was not written is told.
    RunSave(QStringLiteral("frmOption_Visual ") + key,
            [&] { return cINIFile::Written(m_ini->WriteKey(QStringLiteral("Visual"), key, QString::number(value))); });
    // The first five have no picture and take effect after a restart, so there is nothing to
    // refresh.
    if (index < kFirstPreviewed)
        return;
    ShowPreview(index, value);
    IMainForm* main = mainGlobals().gMainForm;
    if (!main)
        return;
    if (key == QLatin1String("IsHideVi")) {
        main->ApplyTitleButtonVisibility();
    } else if (key == QLatin1String("IsTabCloseVi")) {
        // The tab of the current page draws its close box from the key.
        main->ApplyTabButtonSize();
        if (cButtonBar* tabs = main->TabBar())
            tabs->Refresh();
    }
}

void frmOption_Visual::cmdSave_Click()
{
    // Saved is said only of what is written: every switch as the page shows it.
    QList<profile::ProfileEdit> edits;
    // Reads the boxes, not the file, so a switch whose write failed at the click is tried again
    // here.
    for (size_t i = 0; i < kSwitches.size(); ++i)
        edits.append({profile::ProfileEdit::SetKey, QStringLiteral("Visual"), QString::fromLatin1(kSwitches[i].key),
                      QString::number(m_boxes[i]->isChecked() ? 1 : 0), {}});
    if (!RunSave(QStringLiteral("frmOption_Visual Save"), [&] { return m_ini->WriteEdits(edits); }))
        return;
    ShowSaved();
    UnloadDialog();
}
