// A command that a mouse gesture or a rocker gesture runs: nothing, one of
// the fourteen built-in browser commands, or a command of a command
// plug-in. It knows its display text, runs itself, and gives the short text
// by which the gesture table stores it ("0,n" built-in, "1,n" plug-in).
#pragma once
#include <QString>
#include <cstdint>
#include <functional>

class cCallByName {
public:
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kBuiltin = 0;
    static constexpr int32_t kPlugin = 1;
    // The number of built-in commands.
    static constexpr int32_t kBuiltinCount = 14;

    cCallByName() { SetNone(); }

    int32_t GetCommandType() const { return CommandType; }
    void SetCommandType(int32_t value) { CommandType = value; }
    int32_t GetCmdIdx_mnucmd() const { return CmdIdx_mnucmd; }
    void SetCmdIdx_mnucmd(int32_t value) { CmdIdx_mnucmd = value; }
    int32_t GetCmdIdx_plugincmd() const { return CmdIdx_plugincmd; }
    void SetCmdIdx_plugincmd(int32_t value) { CmdIdx_plugincmd = value; }

    // "0" + s + number for a built-in command, "1" + s + number for a
    // plug-in command, "" for none.
    QString GetCommandInfoString(const QString& separator) const;

    // Runs the command. A failure is logged ("<description>\tExecute", with
    // the time) and goes no further.
    void Execute();
    void SetNone();

    // The built-in commands 1 to 13, one by one.
    void goback();
    void goforward();
    void previoustab();
    void nexttab();
    void closetab();
    void refreshTab();
    void NoShowFloat();
    void NoShowObject();
    void ClearMouseLimit();
    void CloseAllTab();
    void ClosePages();
    void ScrollDown();
    void ScrollUp();
    // The plug-in command CmdIdx_plugincmd of the program's command plug-ins.
    void RunPlugin();

    // The display text: the built-in command's text; "插件:" and the plug-in
    // command's title ("(无)" for a number below 1); "" for none.
    QString EventText() const;
    static int32_t SubCount() { return kBuiltinCount; }
    // The text of built-in command `number`; "(无)" for 0 and outside 1..14.
    static QString GetEventText(int32_t number);

    // What runs a built-in command by number (1..14). The program's own
    // commands unless a test put another in; an empty function puts the
    // program's back.
    using BuiltinRunner = std::function<void(int32_t number)>;
    static void SetBuiltinRunner(BuiltinRunner runner);

private:
    void RunBuiltinCommand(int32_t number);

    int32_t CommandType = kNone;
    int32_t CmdIdx_mnucmd = 0;
    int32_t CmdIdx_plugincmd = 0;
};

// The program's built-in command `number` (1..14), as the main window and
// the current page carry them out; other numbers do nothing.
void RunBrowserCommand(int32_t number);
