#include <iostream>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "tools/textclassifier/TextClassifierTrainer.h"

int main(int argc, char** argv) {
    // Drawing text needs a GUI application; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunTextClassifierTrainer(args, std::cout, std::cerr);
}
