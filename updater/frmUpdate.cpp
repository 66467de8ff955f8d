/*
 * Builds the prompt window and reacts to its controls. The opener shows the window and then fills
 * the hidden Text1; the timer started in the constructor copies that text into the label once.
 * From there the user either opens the download window, which replaces this one, or closes the
 * prompt, while the check box writes its choice to the settings file at once.
 */
#include "updater/frmUpdate.h"

#include "updater/Frm_update.h"
#include "app/cINIFile.h"
#include "updater/mUpdate.h"

#include <QCheckBox>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace updater {

frmUpdate::frmUpdate(const QString& appPath, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , m_appPath(appPath)
{
    // Closing frees the window, so a plain pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("发现新版本-澜钧浏览器"));
    const QIcon icon = QIcon::fromTheme(QStringLiteral("system-software-update"),
                                        style()->standardIcon(QStyle::SP_BrowserReload));
    setWindowIcon(icon);
    setFixedSize(Tw(4680), Tw(2025));

    Image1 = new QLabel(this);
    Image1->setGeometry(Tw(360), Tw(240), 16, 16);
    Image1->setPixmap(icon.pixmap(16, 16));

    Label1 = new QLabel(QStringLiteral("澜钧浏览器发现新版本"), this);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    font.setBold(true);
    Label1->setFont(font);
    Label1->setGeometry(Tw(720), Tw(250), Tw(3615), Tw(375));

    Check1 = new QCheckBox(QStringLiteral("以后不再提示升级"), this);
    Check1->setGeometry(Tw(720), Tw(840), Tw(2775), Tw(255));

    Command1 = new QPushButton(QStringLiteral("下载(&Y)"), this);
    Command1->setGeometry(Tw(1320), Tw(1440), Tw(1215), Tw(375));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("取消(&N)"), this);
    Command2->setGeometry(Tw(3000), Tw(1440), Tw(1215), Tw(375));

    Text1 = new QLineEdit(this);
    Text1->setGeometry(Tw(120), Tw(1560), Tw(375), Tw(270));
    Text1->hide();

    setTabOrder(Command1, Command2);
    Command1->setFocus();

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &frmUpdate::Timer1_Timer);
    Timer1->start();

    connect(Check1, &QCheckBox::toggled, this, &frmUpdate::Check1_Click);
    connect(Command1, &QPushButton::clicked, this, &frmUpdate::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);

    // rect() starts at 0,0, so its centre is the offset from the window's corner: for a 300 by 100
    // window it is 149,49, and a screen centre of 960,540 puts the corner at 811,491.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmUpdate::Timer1_Timer()
{
    Label1->setText(Label1->text() + u' ' + Text1->text());
    // One tick only; another would append the version again.
    Timer1->stop();
}

// Ticked writes 0, with which DecideStart returns Nothing on an automatic start; clearing the box
// writes 1 again. A menu start ignores the value.
void frmUpdate::Check1_Click()
{
    cINIFile ini;
    ini.IniFile = m_appPath + QStringLiteral("tarnwick.ini");
    ini.WriteKey(QStringLiteral("General"), QStringLiteral("gUpdate"),
                 Check1->isChecked() ? QStringLiteral(" 0") : QStringLiteral(" 1"));
}

void frmUpdate::Command1_Click()
{
    hooks().CloseRunningBrowser();
    auto* window = new Frm_update(m_appPath);
    window->show();
    window->Form_Load();
    // Emitted before close(), which leads to this object's deletion.
    emit DownloadWindowOpened(window);
    close();
}

} // namespace updater
