#pragma once

#include <list>
#include <memory>
#include <vector>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/Glyph.h"
#include "recognition/classifiers/GlyphLine.h"
#include "recognition/engine/PixelRect.h"

// Cuts the run image of the text recogniser (set bits are ink) into glyphs and orders them into text lines:
// top line first, each line from left to right. Run finds the connected components, drops specks and glyphs
// outside the run's areas, joins dots, accents and broken parts with the glyph they belong to, and takes the
// lines out one by one.
//
// A finder serves one run: set the image and the areas, call Run once, read the lines. It owns the run
// image, whose set pixels Run consumes.
//
// Between the steps of Run the glyphs are kept in order of their top edges (FilterByAreas sorts them;
// MergeParts and ExtractLine keep the order). The joining and line steps rely on that order to stop their
// scans at the first glyph too far below, which keeps a run over noise near linear.
class CTextLineFinder {
public:
    CTextLineFinder() = default;
    CTextLineFinder(const CTextLineFinder&) = delete;
    CTextLineFinder& operator=(const CTextLineFinder&) = delete;

    // Takes the run image; an image held before is deleted.
    void SetImage(std::unique_ptr<CImage> image);
    // The areas of the run (left, top, right, bottom, in run-image pixels, in top order): glyphs are kept
    // only where their rows lie inside an area's rows (FilterByAreas); all are kept when the list is empty.
    void SetAreas(const std::vector<TPixelRect>& areas);
    // Builds the glyphs and the text lines. Glyphs that no line takes are not read.
    void Run();

    // The steps of Run, in order.
    //
    // Finds the glyphs of the run image (FindComponents) and drops the specks among them.
    void FindGlyphs();
    // Sorts the glyphs by top edge (a stable sort: equal tops keep the order found) and, with areas, walks
    // them with a current area: a glyph whose top lies below the current area's bottom moves on to the next
    // area (one area per glyph); a glyph stays when its rows lie inside the current area's rows. Once no area
    // is left, the rest are dropped.
    void FilterByAreas();
    // Measures the gaps between glyphs and joins each glyph with the first later glyph that is its dot, its
    // accent, the dot beside it or a broken-off part (the later glyph goes).
    void MergeParts();
    // Takes the next line out of the glyphs: the leftmost glyph of the top band, then glyph after glyph to
    // its right near the line's drifting centre. meanHeight is the mean glyph height of the run. Null when
    // no glyph is left or none reaches the top band.
    std::unique_ptr<CGlyphLine> ExtractLine(int meanHeight);

    // True for a roughly square, nearly solid glyph ending at least two rows above the run image's bottom: a
    // dot or a full stop. The answer is kept in the glyph.
    bool IsDotLike(CGlyph& glyph) const;
    // True for two dot-like glyphs side by side at about one height, less than twice their height apart:
    // the dots of an umlaut.
    bool IsDotPair(CGlyph& q, CGlyph& r) const;

    const CImage* GetImage() const { return m_image.get(); }
    // The glyphs not (yet) taken by a line, in the order of the current step.
    const std::list<CGlyph>& GetGlyphs() const { return m_glyphs; }
    const std::vector<std::unique_ptr<CGlyphLine>>& GetLines() const { return m_lines; }

private:
    // Which of q and a later glyph r (d rows below q's bottom) would be joined as the dot-like part, or null.
    CGlyph* JoinCandidate(CGlyph& q, CGlyph& r, int d) const;

    std::unique_ptr<CImage> m_image;
    // A list: lines take glyphs out of the middle, and the scans walk it in order.
    std::list<CGlyph> m_glyphs;
    std::vector<std::unique_ptr<CGlyphLine>> m_lines;
    std::vector<TPixelRect> m_areas;
};
