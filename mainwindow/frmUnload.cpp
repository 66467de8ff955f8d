/*
 * Asks whether to leave the program and keeps two start and exit choices. The constructor loads
 * the check boxes from the ini file, and each click writes its own key back at once, so the
 * choices hold whichever button follows. Yes marks the main form as leaving and closes it, then
 * closes this window; No does only the last.
 */
#include "mainwindow/frmUnload.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmUnload::frmUnload(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("澜钧浏览器"));
    setModal(false);
    auto* v = new QVBoxLayout(this);
    auto* question = new QLabel(QStringLiteral("您确定要退出澜钧浏览器吗？"), this);
    question->setObjectName(QStringLiteral("Label1"));
    QFont song(QStringLiteral("AR PL UMing CN"));
    song.setPointSize(11);
    question->setFont(song);
    v->addWidget(question);
    m_Chk_LastPage = new QCheckBox(QStringLiteral("下次启动打开本次浏览页"), this);
    m_Chk_unload = new QCheckBox(QStringLiteral("以后不再显示该消息框(&F)"), this);
    v->addWidget(m_Chk_LastPage);
    v->addWidget(m_Chk_unload);
    auto* buttons = new QHBoxLayout;
    m_Command1 = new QPushButton(QStringLiteral("是(&Y)"), this);
    m_Command2 = new QPushButton(QStringLiteral("否(&N)"), this);
    buttons->addStretch();
    buttons->addWidget(m_Command1);
    buttons->addWidget(m_Command2);
    v->addLayout(buttons);

    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    // Only the value 1 ticks a box, and 1 is also the default handed to ReadInt.
    m_Chk_unload->setChecked(ini.ReadInt(QStringLiteral("Unload"), QStringLiteral("IsUnload"), 1) == 1);
    m_Chk_LastPage->setChecked(ini.ReadInt(QStringLiteral("Unload"), QStringLiteral("IsLoadLastPage"), 1) == 1);

    // clicked comes from the user and not from setChecked, so loading the states above writes
    // nothing back.
    connect(m_Chk_LastPage, &QCheckBox::clicked, this, &frmUnload::Chk_LastPage_Click);
    connect(m_Chk_unload, &QCheckBox::clicked, this, &frmUnload::Chk_unload_Click);
    connect(m_Command1, &QPushButton::clicked, this, &frmUnload::Command1_Click);
    connect(m_Command2, &QPushButton::clicked, this, &frmUnload::Command2_Click);
}


void frmUnload::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Set at each showing, so the keyboard starts on Yes even if the focus was elsewhere before.
    m_Command1->setFocus();
}

void frmUnload::Chk_LastPage_Click()
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    ini.WriteKey(QStringLiteral("Unload"), QStringLiteral("IsLoadLastPage"),
                 m_Chk_LastPage->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmUnload::Chk_unload_Click()
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    ini.WriteKey(QStringLiteral("Unload"), QStringLiteral("IsUnload"),
                 m_Chk_unload->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmUnload::Command1_Click()
{
    if (IMainForm* main = mainGlobals().gMainForm) {
        // Must come before close(), which delivers the close event before it returns.
        main->gIsUnload = 1;
        // IMainForm is not known here as a widget, so the cast looks for one and gives null if the
        // object is none.
        if (auto* w = dynamic_cast<QWidget*>(main))
            w->close();
    }
    close();
}

void frmUnload::Command2_Click() { close(); }
