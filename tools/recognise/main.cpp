// quillora-recognise: recognises page images through the program's recognition run and writes MusicXML.
#include <iostream>
#include <string>
#include <vector>

#include "tools/recognise/RecogniseCommand.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return RunRecogniseCommand(arguments, std::cout, std::cerr);
}
