#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "recognition/engine/PixelRect.h"

struct tagOcrChar;

// quillora-read-text PAGE --box L,T,R,B [--one-character]
// quillora-read-text PAGE --boxes FILE [--one-character]
//
// Loads the first page of the image file as the recognition run loads it (the 1-bit page in the
// recognisers' normal form and the grey page the classifier library reads) and reads the text of the box
// (page pixels, right and bottom exclusive) with the text recogniser: its text lines, or with
// --one-character the box as one character. A developer's way to the recogniser on a real page, and what
// the text measure of the development set runs.
//
// stdout: one JSON line, the list of characters read in reading order, each
//   {"box": [left, top, right, bottom], "text": "...", "alt": "...", "status": n, "line": n}
// ("alt" the tree's class for a doubtful glyph, "line" the line number, 101 for the first line); [] when
// nothing was read. With --boxes the file is a JSON list of boxes [[l, t, r, b], ...] and the command prints
// one JSON line holding a character list per box, in the file's order, loading the page once. stderr: the
// command's one-line errors.

// Exit statuses.
constexpr int kReadTextDone = 0;         // the list was printed (an empty box prints [])
constexpr int kReadTextFailed = 1;       // the recogniser could not be built
constexpr int kReadTextBadArguments = 2; // bad arguments or an unreadable page; nothing was read

// What the command line asks for.
struct SReadTextArguments {
    std::string page;
    // The box of --box, or the boxes read from the --boxes file.
    std::vector<TPixelRect> boxes;
    std::string boxesFile;
    bool oneCharacter = false;
    bool help = false;
};

// Reads the arguments after the program name into arguments (not the --boxes file); false with a one-line
// error otherwise.
bool ParseReadTextArguments(const std::vector<std::string>& argv, SReadTextArguments& arguments,
                            std::string& error);
std::string ReadTextUsage();
// The boxes of a --boxes file's text (a JSON list of lists of four integers); false with a one-line error
// otherwise.
bool ParseBoxList(const std::string& text, std::vector<TPixelRect>& boxes, std::string& error);
// The characters as the command prints them (without the line end).
std::string CharListJson(const std::vector<tagOcrChar>& chars);

// The whole command; answers its exit status.
int RunReadTextCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);
