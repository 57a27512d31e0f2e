#include <iostream>
#include <string>
#include <vector>

#include <QtGlobal>

#include "tools/pagemaker/PageMaker.h"

// Qt's own warnings (a damaged PNG's decoder messages) are left out: a failure is the one line the page
// maker prints.
static void DropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

int main(int argc, char** argv) {
    qInstallMessageHandler(&DropQtMessage);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunPageMaker(args, std::cout, std::cerr);
}
