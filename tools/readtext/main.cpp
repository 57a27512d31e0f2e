// quillora-read-text: reads the text of a box of a page image with the program's text recogniser.
#include <iostream>
#include <string>
#include <vector>

#include "tools/readtext/ReadTextCommand.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunReadTextCommand(arguments, std::cout, std::cerr);
}
