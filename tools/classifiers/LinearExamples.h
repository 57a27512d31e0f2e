#pragma once

#include <array>
#include <optional>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/notes/GraceStemSearch.h"
#include "tools/classifiers/ExampleBoxes.h"

class CImage;
class CRleImage;
struct PageImage;

// The pieces of AddLinearExamples (ExampleBoxes.h): the pictures the two linear glyph classifiers' callers
// cut from a page (1-bit, set bits paper, as the recognition run loads it), with their features.

// One picture a linear classifier is asked about: its rectangle on the page (right and bottom exclusive) and
// the raw glyph features the classifier computes from it.
struct SLinearPicture {
    TPixelRect rect;
    std::array<double, kGlyphFeatureCount> features{};
};

// The raw features of a picture exactly as the linear classifiers compute them; false for an empty picture.
bool ComputeLinearFeatures(const CImage& picture, std::array<double, kGlyphFeatureCount>& features);

// Every picture the segno and coda search hands its classifier on the page: the page is recognised up to the
// end of the stave loop with a classifier that files nothing, so that every candidate passing the size tests
// is asked about. Empty when the page finds no staves.
std::vector<SLinearPicture> CollectJumpSignCandidates(const PageImage& page);

// The search's picture of a sign whose ink lies in box, on a stave of the given line spacing: the box shrunk
// to its ink and grown to white with the search's size tests, cut and inverted as the search cuts it. None
// when the box holds no ink or the search's size tests refuse it.
std::optional<SLinearPicture> CutJumpSignPicture(const PageImage& page, const CRleImage& rle, const TBox& box,
                                                 int spacing);

// The grace-note search's picture in the search rectangle (held with its last column and row): the stem it
// finds there with its head, cut and inverted. None when the search finds no grace stem.
std::optional<SLinearPicture> CutGraceNotePicture(const PageImage& page, const CRleImage& rle,
                                                  const TShortRect& area,
                                                  const TGraceSearchMeasures& measures);
