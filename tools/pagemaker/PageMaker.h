#pragma once

#include <ostream>
#include <string>
#include <vector>

// The page maker's command line: the modes, their options, and the exit status.
//
//   clean    --in page.png --out page.clean.tif [--crop-below Y]
//   degrade  --in page.png --seed N --out page.degraded.tif --params page.degraded.json
//            [--crop-below Y] [--severity S]
//   draw     --in page.tif --boxes boxes.json --out page.png
//   inkcheck --in page.tif --boxes boxes.json
//
// Exit status: 0 done; 1 an output could not be written; 2 bad arguments or an input that cannot be read.
// Every failure is one line on err.

enum EPageMakerStatus : int {
    kPageMakerDone = 0,
    kPageMakerWriteFailed = 1,
    kPageMakerBadInput = 2,
};

// Runs one command; args are the words after the program's name.
int RunPageMaker(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
