// quillora-cut-examples: cuts the classifier nets' examples from the development set's and the renderer's
// pages (tools/classifiers/ExampleCutter.h).
#include <iostream>
#include <string>
#include <vector>

#include "tools/classifiers/ExampleCutter.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunCutExamplesCommand(arguments, std::cout, std::cerr);
}
