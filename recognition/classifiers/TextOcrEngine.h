#pragma once

#include <cstdint>
#include <vector>

#include "recognition/classifiers/OcrChar.h"
#include "recognition/classifiers/TextLineMetrics.h"
#include "recognition/engine/PixelRect.h"

class CImage;

// The working state of one text recogniser run: it recognises the glyphs of a run one by one into a
// character list sorted by left edge, then assembles the characters into text lines and corrects them by
// the lines' measurements. One engine serves one recogniser on one thread.
//
// The line assembly and its corrections live in TextLineAssembly.cpp.
class CTextOcrEngine {
public:
    CTextOcrEngine() = default;
    virtual ~CTextOcrEngine() = default;
    CTextOcrEngine(const CTextOcrEngine&) = delete;
    CTextOcrEngine& operator=(const CTextOcrEngine&) = delete;

    // The run's page image (set bits are ink; not owned, may be null) and its offset on the page. Re-readings
    // and ink counts read it.
    void SetPageImage(const CImage* image, int32_t x0, int32_t y0);
    // The run's rectangle on the page.
    void SetRunRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

    // Builds text lines from the character list and corrects the characters by them: after it the list
    // holds the characters line by line, top line first, each line left to right.
    void Assemble();
    // Gives every character a line (or drops it) and orders the list by lines.
    void AssignLines();
    // Rejects every character of a line that holds no letter or digit.
    void FilterAlphabet();
    // Joins broken glyphs and removes characters that a re-read neighbour covers.
    void MergePairs();
    // Re-reads the union of w and a; a positive answer gives w the union box and the new text. The answer.
    double MergeAndRecognize(tagOcrChar& w, const tagOcrChar& a);
    // Applies the line-based corrections to every character.
    void CorrectCharacters();
    // Corrects c by the measurements of line.
    void CorrectChar(const CTextLineMetrics& line, tagOcrChar& c);

    // The set pixels of image inside box (image coordinates, clipped to the image).
    static int32_t CountInk(const CImage& image, const TPixelRect& box);

    std::vector<tagOcrChar>& GetCharList() { return m_charList; }
    const std::vector<tagOcrChar>& GetCharList() const { return m_charList; }
    const std::vector<CTextLineMetrics>& GetLines() const { return m_lines; }
    // The line with the given id, null for none.
    const CTextLineMetrics* FindLine(int32_t lineId) const;

protected:
    // Reads the page image again over box (page coordinates) into a fresh record, without retry, append or
    // splitting. The answer is the recognition's confidence; 0 without a page image.
    virtual double Reread(const TPixelRect& box, tagOcrChar& result);

private:
    // Re-reads c when its box holds noticeably more ink on the page than its own component, keeping a
    // positive answer's text.
    void RereadWhenInkIsMissing(tagOcrChar& c);

    // The page image of the run and its offset on the page.
    const CImage* m_pageImage = nullptr;
    int32_t m_x0 = 0;
    int32_t m_y0 = 0;
    // The result of the run: sorted by left edge while glyphs are recognised, by lines after assembly.
    std::vector<tagOcrChar> m_charList;
    std::vector<CTextLineMetrics> m_lines;
    TPixelRect m_runRect;
};
