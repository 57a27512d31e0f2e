#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// quillora-recognise PAGE... -o OUT.musicxml [--threads N] [--setting ID=VALUE]... [--classifier-tables
// FOLDER | --no-classifier-tables] [--trace-classifiers FILE]
//
// Recognises the page image files as the Begin Recognition dialog hands them to the Recognize command (the
// pages of every file, ungrouped, as one score) through the program's own recognition run, then writes the
// score as the MusicXML export writes it. No window, no display, no user profile: the settings are the
// program's registered defaults with the --setting values over them. With --classifier-tables, the classifier
// nets' table files in FOLDER (<net name>.bin) replace the compiled-in tables for this run; with
// --no-classifier-tables no net has a table and the linear glyph classifiers have no block either. With
// --trace-classifiers, every classify operation of the run's pages is written to FILE, one a line, in the
// page files' pixels (tools/recognise/ClassifyCallTrace.h), also when no page is recognised.
//
// stderr: the run's messages (every question is answered OK) and the command's own one-line errors.
// stdout: one JSON line with the pages, the status, the seconds of the run's stages and the MusicXML path.

// Exit statuses.
constexpr int kRecogniseWritten = 0;      // the MusicXML file was written
constexpr int kRecogniseNotWritten = 1;   // no page was recognised, or the score could not be written
constexpr int kRecogniseBadArguments = 2; // bad arguments or unreadable input; nothing was run

// What the command line asks for.
struct SRecogniseArguments {
    std::vector<std::string> pages;
    std::string output;
    int threads = 1;
    // (id, value) in the order given; later values of an id win.
    std::vector<std::pair<int, std::string>> settings;
    std::string classifierTables;    // a folder of net tables, empty for none
    bool noClassifierTables = false; // every net without a table
    std::string classifierTrace;     // the file of the run's classify calls, empty for none
    bool help = false;
};

// Reads the arguments after the program name into `arguments`; false with a one-line `error` otherwise.
bool ParseRecogniseArguments(const std::vector<std::string>& argv, SRecogniseArguments& arguments,
                             std::string& error);
// The usage text, one option a line.
std::string RecogniseUsage();

// The whole command; answers its exit status.
int RunRecogniseCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);
