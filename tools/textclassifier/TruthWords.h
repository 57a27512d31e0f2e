#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The words and numbers of a development-set page that the trainer cuts out: every box of the page's truth
// that carries its text ({"kind", "box": [x0, y0, x1, y1], "text"} under "boxes"), for the clean page and,
// moved with its own transform, for the degraded one. Boxes without a text are not words the trainer can
// label and are passed over.

struct STruthWord {
    std::string kind; // "lyric-word", "text-word", a number's kind, ...
    int32_t left = 0; // page pixels; right and bottom exclusive
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    std::string text; // UTF-8
};

struct STruthPage {
    std::string pageId;
    std::filesystem::path cleanImage;    // <page_id>.clean.tif beside the truth
    std::filesystem::path degradedImage; // <page_id>.degraded.tif
    std::vector<STruthWord> cleanWords;
    std::vector<STruthWord> degradedWords;
};

// Reads the word boxes of one truth file. False, with a one-line reason naming the file, when it cannot be
// read, is no JSON object or its boxes are not lists; a single malformed box (box not four whole numbers,
// an empty or inverted box, a text that is not a string) is skipped and counted in skipped.
bool ReadTruthWords(const std::filesystem::path& truthFile, STruthPage& page, std::string& error,
                    int* skipped = nullptr);

// The truth files of a split's folder and its engraver folders below it (<dir>/<engraver>/*.truth.json),
// sorted by path so every run reads them in one order.
std::vector<std::filesystem::path> FindTruthFiles(const std::filesystem::path& splitDir);
