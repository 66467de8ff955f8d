// One QApplication for the whole test executable, on the offscreen platform
// unless the caller chose another (the gui tests run under Xvfb with xcb).
#include <QApplication>
#include <gtest/gtest.h>
#include <vector>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The page engine shares GL contexts between views; it must be set
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // An engine switch whose value holds blanks (the host-resolver rules of
    // a test: "MAP *.example 127.0.0.1"): the engine splits its flags from
    // the environment at every blank, and reads the command line only
    // without them, so the flags move onto the command line with it.
    std::vector<QByteArray> kept;
    std::vector<char*> args(argv, argv + argc);
    const QByteArray engineArg = qgetenv("CORVANE_TEST_ENGINE_ARG");
    if (!engineArg.isEmpty()) {
        for (const QByteArray& flag : qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' '))
            if (!flag.isEmpty())
                kept.push_back(flag);
        kept.push_back(engineArg);
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        for (QByteArray& a : kept)
            args.insert(args.begin() + 1, a.data());
    }
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    QApplication app(count, args.data());
    ::testing::InitGoogleTest(&count, args.data());
    return RUN_ALL_TESTS();
}
