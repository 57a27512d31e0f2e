#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/Stave.h"
#include "tests/recognition/engine/HandDrawnPages.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

// The music font's time-signature glyphs at a staff spacing of 20 pixels, read from the fixture that
// tools/timeglyphs/make_time_glyphs.py made: digits "0" .. "9", "common" and "cut".
struct TTimeGlyph {
    int width = 0;
    int height = 0;
    int baseline = 0; // row of the font's baseline from the first row
    std::vector<std::string> rows;
};

inline const std::map<std::string, TTimeGlyph>& TimeGlyphs() {
    static const std::map<std::string, TTimeGlyph> glyphs = [] {
        std::map<std::string, TTimeGlyph> out;
        std::ifstream in(std::filesystem::path(QUILLORA_TEST_DATA) / "recognition" / "time-glyphs.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream header(line);
            std::string word;
            std::string name;
            TTimeGlyph glyph;
            if (!(header >> word >> name >> glyph.width >> glyph.height >> glyph.baseline) ||
                word != "glyph" || glyph.height <= 0 || glyph.height > 200 || glyph.width <= 0 ||
                glyph.width > 200)
                break;
            for (int r = 0; r < glyph.height && std::getline(in, line); ++r)
                glyph.rows.push_back(line);
            if (int(glyph.rows.size()) == glyph.height)
                out[name] = glyph;
        }
        return out;
    }();
    return glyphs;
}

// A page with one five-line stave (lines 3 pixels thick, spacing 20, top line at 200, from x 100 to 1400) on
// which time-signature glyphs are stamped, and a recogniser at 300 dpi (unit 4) holding its run-length page.
struct CTimeGlyphPage {
    static constexpr int kTop = 200;
    static constexpr int kSpacing = 20;

    CTimeGlyphPage() : recognizer(notifier) {
        page.width = 1500;
        page.height = 500;
        page.ink.assign(size_t(page.width) * size_t(page.height), 0);
        stave = LevelStave(100, 1400, kTop, kSpacing, 15);
        for (int k = 0; k < 5; ++k)
            Ink(page, stave.leftEnd, kTop + k * kSpacing - 1, stave.rightEnd + 1, kTop + k * kSpacing + 2);
        buffer.assign(8 * size_t(page.width), 0);
    }
    // Stamps a glyph centred on x with its baseline on row y.
    void Stamp(const std::string& name, int x, int y) {
        const TTimeGlyph& glyph = TimeGlyphs().at(name);
        const int left = x - glyph.width / 2;
        const int top = y - glyph.baseline;
        for (int r = 0; r < glyph.height; ++r)
            for (int c = 0; c < glyph.width && c < int(glyph.rows[size_t(r)].size()); ++c)
                if (glyph.rows[size_t(r)][size_t(c)] == '#')
                    Ink(page, left + c, top + r, left + c + 1, top + r + 1);
    }
    // A number (one or two digits) centred on x with its baseline on row y.
    void StampNumber(int number, int x, int y) {
        if (number < 10) {
            Stamp(std::to_string(number), x, y);
            return;
        }
        const int tens = TimeGlyphs().at(std::to_string(number / 10)).width;
        const int ones = TimeGlyphs().at(std::to_string(number % 10)).width;
        const int left = x - (tens + ones) / 2;
        Stamp(std::to_string(number / 10), left + tens / 2, y);
        Stamp(std::to_string(number % 10), left + tens + ones / 2, y);
    }
    // A time signature centred on x: numerator on the middle line, denominator on the bottom line.
    void StampTime(int numerator, int denominator, int x) {
        StampNumber(numerator, x, kTop + 2 * kSpacing);
        StampNumber(denominator, x, kTop + 4 * kSpacing);
    }
    // The run-length page of what is drawn; the readers work on it.
    void Build() {
        recognizer.SetResolution(11811, 11811); // 300 dpi
        recognizer.SetPageSize(page.width, page.height);
        const std::vector<uint8_t> bits = PackBottomUp(page, true);
        recognizer.PrepareRunLengthPage(bits.data());
    }
    // The box after which the signature is sought: a clef-sized box at x.
    static TShortRect EntryBox(int left, int right) {
        TShortRect box;
        box.Set(left, kTop, right, kTop + 4 * kSpacing);
        return box;
    }
    int Read(TShortRect& box) { return recognizer.ReadTimeSignatureArea(box, buffer, stave); }

    TInkPage page;
    TStave stave;
    CRecordingNotifier notifier;
    CPageRecognizer recognizer;
    std::vector<int16_t> buffer;
};
