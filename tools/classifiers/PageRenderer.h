#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/classifiers/RenderedPage.h"
#include "tools/classifiers/TextPagePainter.h"

// quillora-render-pages: the renderer's training and held-out pages for the classifier nets, painted by the
// program itself and written as the development set writes its pages, so that the example cutter reads them
// as it reads engraved pages:
//
//   quillora-render-pages --out DIR [--split train|heldout] [--seed N] [--pages N] [--jobs N]
//                         [--musicxml DIR] [--music-font FILE] [--font-root DIR]
//
// The pages go to DIR/<split>/renderer/: <id>.clean.tif and <id>.degraded.tif (Group 4), <id>.degraded.json
// and <id>.truth.json. Text pages are <split>-text-pNNNN. Score pages are <split>-score-<file>-pN: each
// MusicXML file under --musicxml (<page>.musicxml, as the development set writes them) read through the
// program's MusicXML import, laid out and painted by the program at 300 dpi, its truth made of the painted
// music glyphs, the texts' characters and the layout's staves (ScorePages.h); they need --music-font, and
// a file the import cannot read is listed and passed over. Each run replaces the split's earlier pages.
// Every page has a seed of its own, drawn from the run's seed and the split (the held-out split from a
// stream of its own, the score pages from two more), so a page's bytes do not depend on --jobs or on the
// other pages.
//
// Exit status: 0 done; 1 a page could not be made or written, or nothing could be drawn; 2 a bad command
// line. It prints what it made (pages, glyphs kept and left out, faces) and its time.

struct SRendererOptions {
    std::filesystem::path out;
    std::string split = "train";
    uint64_t seed = 51;
    int pages = 100; // text pages
    int jobs = 1;
    std::filesystem::path musicXml;  // the scores; empty: no score pages
    std::filesystem::path musicFont; // Velmor11.ttf; empty: no music-digit lines
    std::filesystem::path fontRoot = "/usr/share/fonts";
    SPageGeometry geometry; // not on the command line: tests make small pages
};

// Parses the command line (without the program's name). False, with a one-line reason, for a bad one.
bool ParseRendererOptions(const std::vector<std::string>& args, SRendererOptions& options,
                          std::string& error);

// The seed of text page index of the split (0 for train, 1 for held-out).
uint64_t TextPageSeed(uint64_t runSeed, const std::string& split, int index);

// Paints text page index of the run and makes its images and truth. False, with a reason, when it cannot be
// made.
bool RenderTextPage(const SRendererOptions& options, const STextPageFaces& faces, int index,
                    SRenderedPage& page, std::string& error);

// Makes the run's pages and prints what it made; the exit status above. Needs a GUI application.
int RenderPages(const SRendererOptions& options, std::ostream& out, std::ostream& err);

// Runs the command; needs a GUI application (Qt's fonts and painting) on any platform, offscreen will do.
int RunPageRenderer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
