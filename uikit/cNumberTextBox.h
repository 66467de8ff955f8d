// Turns a text box into a box for a non-negative whole number: only digits
// and Backspace can be typed, the value follows the text, and focus selects
// the whole text.
#pragma once
#include <QObject>
#include <QPointer>

#include <QLineEdit>

class cNumberTextBox : public QObject {
    Q_OBJECT
public:
    // Serves the box from now on; its text becomes "1".
    void setNumberTextBox(QLineEdit* box);
    QLineEdit* NumberTextBox() const { return mTextBox; }
    // The number at the start of the text (blanks ignored, 0 when none),
    // held within 32 bits.
    qint32 TextVal() const { return m_value; }

    // The value of a text as the box computes it.
    static qint32 ValueOf(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> mTextBox;
    qint32 m_value = 0;
};
