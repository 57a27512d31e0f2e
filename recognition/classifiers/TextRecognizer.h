#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/classifiers/OcrChar.h"
#include "recognition/engine/PixelRect.h"

struct PageImage;
class CTextOcrEngine;
class ICharClassifierTableSource;
namespace sagacor {
class ICharacterNet;
}

// Reads the printed text inside a rectangle of a 1-bit page: the octave-line finder, the tuplet and ending
// readers and the multi-measure-rest reader each build one for a single call. Run cuts the rectangle into
// glyphs and text lines, recognises every glyph with the character classifier tree and assembles the
// characters into corrected text lines; RecognizeCharacter reads one box as one character and lets the
// classifier library's character net overrule a digit. The caller reads GetCharList afterwards.
//
// Pages are page records in the recognisers' normal form: 1 bit per pixel, set bits are paper. Rectangles are
// in page pixels, right and bottom exclusive, and are clipped to the page; a rectangle with nothing left, or
// a page that is not a 1-bit record, gives an empty list.
//
// One recogniser per call and thread: its classifier tree writes its buffers while it classifies.
class CTextRecognizer {
public:
    // library: the classifier library (not owned, may be null: the one-character path then keeps the
    // tree's character). callerValue: kept, never read. tables: the classifier's tables, the compiled-in ones
    // without. Builds the engine with its whole tree; may throw std::bad_alloc.
    CTextRecognizer(sagacor::ICharacterNet* library, int32_t callerValue,
                    const ICharClassifierTableSource* tables = nullptr);
    ~CTextRecognizer();
    CTextRecognizer(const CTextRecognizer&) = delete;
    CTextRecognizer& operator=(const CTextRecognizer&) = delete;

    // Recognises the text of the rectangle of page.
    void Run(const PageImage* page, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Reads the box of page as one character (no line assembly); a digit of the character net that is sure
    // enough, or that meets a character the tree did not accept, replaces the first character.
    void RecognizeCharacter(const PageImage* page, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The characters read, line by line, each line from left to right, in page coordinates.
    const std::vector<tagOcrChar>& GetCharList() const;

    CTextOcrEngine& GetEngine() { return *m_engine; }

private:
    // The rectangle clipped to a 1-bit page; false when nothing is left or the page is no 1-bit record.
    static bool ClipToPage(const PageImage* page, TPixelRect& rect);
    // Reads the run of rect (clipped) into the engine's character list; with bridgedGap above 0 the blank
    // runs up to that width inside the rows and columns of the run are filled first. False when the run
    // could not be cut out.
    bool ReadRun(const PageImage* page, const TPixelRect& rect, int32_t bridgedGap);

    int32_t m_callerValue;
    sagacor::ICharacterNet* m_library;
    std::unique_ptr<CTextOcrEngine> m_engine;
    // The areas of every run; the line finder keeps only glyphs inside them.
    std::vector<TPixelRect> m_areas;
};
