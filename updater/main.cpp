// The update program. Its prompt, version check and downloads are not built
// yet; until they are it reports that and ends without touching anything.
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::fputs("update: the updater is not available in this build\n", stderr);
    return 1;
}
