// The browser program: the start procedure, then the message loop while a
// window of the program exists.
#include "program/mMain.h"

int main(int argc, char** argv) { return BrowserMain(argc, argv); }
