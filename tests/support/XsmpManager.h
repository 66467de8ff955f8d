// A small X session manager for the end-to-end tests: it listens on a local
// socket only (no TCP), takes the programs that register with it and asks
// them what a desktop's session manager asks: a checkpoint (save without
// the session's end) and a shutdown (save, then die). It runs its protocol
// on a thread of its own; the test waits on what it counted.
#pragma once

#include <QString>
#include <memory>

class XsmpManager {
public:
    XsmpManager();
    ~XsmpManager();
    XsmpManager(const XsmpManager&) = delete;
    XsmpManager& operator=(const XsmpManager&) = delete;

    // Listens; false with the reason in why when it cannot.
    bool start(QString* why);
    // The value of SESSION_MANAGER that leads a program here.
    QString address() const;

    // Programs registered and still connected.
    int clients() const;
    // "Save yourself" answers received (done, successful or not).
    int savesDone() const;
    // Connections that ended (a program that closed or died).
    int closed() const;

    // Asks every registered program to save, the session going on.
    void checkpoint();
    // Asks every registered program to save for the session's end, and,
    // once all have answered, to die.
    void shutdown();

    struct State;

private:
    std::unique_ptr<State> d;
};
