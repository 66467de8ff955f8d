// The one exception type of the program: a failure that passes to the caller
// carries an error number and a description, as the run-time errors the
// program's handlers log ("<label> <number> <description>").
#pragma once
#include <QString>
#include <exception>
#include <string>

class AppError : public std::exception {
public:
    // Numbers used across the program.
    enum : int {
        InvalidProcedureCall = 5,
        Overflow = 6,
        OutOfMemory = 7,
        SubscriptOutOfRange = 9,
        TypeMismatch = 13,
        BadFileNameOrNumber = 52,
        FileNotFound = 53,
        FileAlreadyOpen = 55,
        DeviceIOError = 57,
        FileAlreadyExists = 58,
        DiskFull = 61,
        InputPastEndOfFile = 62,
        PermissionDenied = 70,
        PathFileAccessError = 75,
        PathNotFound = 76,
        ObjectVariableNotSet = 91,
        AutomationError = 440,
    };

    AppError(int number, QString description)
        : Number(number), Description(std::move(description)),
          m_what(Description.toStdString()) {}

    const char* what() const noexcept override { return m_what.c_str(); }

    int Number;
    QString Description;

private:
    std::string m_what;
};
