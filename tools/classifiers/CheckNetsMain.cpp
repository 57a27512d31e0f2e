// quillora-check-nets: runs the program's own nets with new tables on the held-out examples and compares
// their outputs with the trainer's.
#include <iostream>
#include <string>
#include <vector>

#include "tools/classifiers/CheckNetsCommand.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunCheckNetsCommand(arguments, std::cout, std::cerr);
}
