// A list box and four buttons (up, down, add, delete) made into a small list
// editor. The owner keeps records parallel to the list's rows; it hears of
// every step through the signals (connected directly, so that it can answer
// through the reference arguments), may cancel an addition or a deletion,
// chooses a new row's text, and can have two of its records exchanged in
// step with a move.
#pragma once
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTypeInfo>
#include <cstring>
#include <type_traits>

class cListMove : public QObject {
    Q_OBJECT
public:
    explicit cListMove(QObject* parent = nullptr) : QObject(parent) {}

    // Binds the editor to the list and the four buttons; binding again
    // replaces the earlier controls.
    void IniMe(QListWidget* list, QPushButton* upButton, QPushButton* downButton, QPushButton* addButton,
               QPushButton* deleteButton);

    // The buttons' actions, as their clicks run them.
    void MoveUpClick();
    void MoveDownClick();
    void AddClick();
    void DeleteClick();

    // Whether records of type T may be exchanged byte by byte: plain data,
    // or a type declared relocatable (Qt's strings and lists, and records
    // made of them that say so with Q_DECLARE_TYPEINFO).
    template <class T>
    static constexpr bool BytesMovable = std::is_trivially_copyable_v<T> || QTypeInfo<T>::isRelocatable;

    // Answers a move with two records of the owner: their addresses and
    // size, so that the editor exchanges their bytes. A record type whose
    // bytes cannot be moved is refused when the program is built.
    template <class T>
    static void HandOver(T& up, T& down, qintptr& ptUp, qintptr& ptDown, qintptr& lenData)
    {
        static_assert(BytesMovable<T>, "cListMove::HandOver: the record's bytes cannot be moved");
        ptUp = reinterpret_cast<qintptr>(&up);
        ptDown = reinterpret_cast<qintptr>(&down);
        lenData = qintptr(sizeof(T));
    }
    // Exchanges lenData bytes between the two addresses; nothing unless all
    // three are non-zero.
    static void ExchangeBytes(qintptr ptUp, qintptr ptDown, qintptr lenData);

signals:
    // The list's current row changed (row >= 0).
    void ListClick(int& index);
    // A row's check box changed (check-box lists).
    void ListCheck(int item, bool& checked);
    // After the texts of rows iUp and iDown = iUp + 1 were exchanged; ptUp,
    // ptDown and lenData arrive as 0 (see HandOver).
    void MoveUp(int& iUp, int& iDown, qintptr& ptUp, qintptr& ptDown, qintptr& lenData);
    void MoveDown(int& iUp, int& iDown, qintptr& ptUp, qintptr& ptDown, qintptr& lenData);
    // Before a row is appended; newData arrives as "New Item".
    void AddItem(bool& Cancel, QString& newData);
    void AddItemAfter();
    // Before row vIndex is removed; the row removed is vIndex as the owner
    // leaves it.
    void DelItem(bool& Cancel, int& vIndex);
    void DelItemAfter();

private:
    void move(int upper, bool up);
    void unbind();

    QPointer<QListWidget> m_List;
    QPointer<QPushButton> m_CmdUp;
    QPointer<QPushButton> m_CmdDown;
    QPointer<QPushButton> m_CmdAdd;
    QPointer<QPushButton> m_CmdDel;
    QList<QMetaObject::Connection> m_connections;
};
