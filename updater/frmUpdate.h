// The prompt that offers a new version on the automatic start: names the
// version, offers to download it now, and can switch the offer off.
#pragma once
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace updater {

class frmUpdate : public QWidget {
    Q_OBJECT
public:
    explicit frmUpdate(const QString& appPath, QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* Label1;
    QCheckBox* Check1;
    QPushButton* Command1;
    QPushButton* Command2;
    QLineEdit* Text1; // carries the version text to the first timer tick
    QTimer* Timer1;

signals:
    // The download button opened the download window (already shown).
    void DownloadWindowOpened(QWidget* window);

private:
    void Timer1_Timer();
    void Check1_Click();
    void Command1_Click();
    QString m_appPath;
};

} // namespace updater
