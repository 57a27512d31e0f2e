#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/textclassifier/GlyphPath.h"
#include "tools/textclassifier/GlyphSources.h"
#include "tools/textclassifier/TreeTrainer.h"

// Collects the labelled glyphs of the training lines: each line goes through the recogniser's glyph path,
// its glyphs are matched one to one to its characters (else the line is skipped), and every glyph the tree
// reads joins its character's class, as a training glyph or as a held-out one. The held-out glyphs are those
// of the held-out font family and of a fixed share of the other lines (chosen by the line's text, face and
// size, so the split never depends on the order of the sources). Cut-off parts of training glyphs and the
// music font's symbols are the non-text ink.

struct SGlyphSample {
    FeatureRow features{};
    int classIndex = -1; // into the class names; -1 for non-text ink
    int family = -1;     // into the family names
    bool degraded = false;
    bool heldOut = false;
    bool trainedFont = false; // drawn with a trained font (not a train page, not the music font)
};

// A held-out glyph kept as a picture, for the examples a test gives the compiled-in tree.
struct SGlyphExample {
    int classIndex = -1;
    std::shared_ptr<CImage> image; // the glyph's own pixels, set bits are ink
    TPixelRect box;                // the glyph's box in its image (the whole image)
    size_t sample = 0;             // its sample
};

// One held-out line for the whole recogniser to read.
struct SHeldOutLine {
    std::string family;
    bool degraded = false;
    bool trainedFont = false;
    std::u32string text;
    std::shared_ptr<PageImage> image; // 1-bit, set bits are ink
};

// One line in every this-many lines of the trained fonts is held out.
inline constexpr uint64_t kHeldOutLineEvery = 5;

// True for a line that is held out: the held-out family, and one in kHeldOutLineEvery of the others.
bool IsHeldOutLine(const SSourceLine& line);

class CTrainingGlyphs {
public:
    // classNames: the tree's leaf classes, in the order of the tree's shape.
    explicit CTrainingGlyphs(std::vector<std::string> classNames);

    // Reads one line into glyphs (see above). Music-font symbols become non-text ink whole.
    void AddLine(const SSourceLine& line);

    // Per class, the training glyphs in a fixed shuffled order (faces, sizes and sources interleaved, so a
    // node's first glyphs of a class come from every source); non-text ink the same.
    STreeTrainingSet MakeTrainingSet(uint64_t seed) const;

    const std::vector<std::string>& ClassNames() const { return m_classNames; }
    const std::vector<std::string>& FamilyNames() const { return m_families; }
    const std::deque<SGlyphSample>& Samples() const { return m_samples; }
    const std::vector<std::vector<GlyphGridPicture>>& Mosaics() const { return m_mosaics; }
    const std::vector<SGlyphExample>& Examples() const { return m_examples; }
    const std::vector<SHeldOutLine>& HeldOutLines() const { return m_heldOutLines; }
    // Lines used and skipped (glyphs not matching the characters one to one), per source.
    const std::map<std::string, std::pair<int64_t, int64_t>>& LineCounts() const { return m_lineCounts; }

    // Held-out lines kept for the whole recogniser, per family and clean or degraded.
    int heldOutLinesPerKind = 40;

private:
    int FamilyIndex(const std::string& family);

    CGlyphReader m_reader;
    std::vector<std::string> m_classNames;
    std::map<std::string, int> m_classIndex;
    std::vector<std::string> m_families;
    std::deque<SGlyphSample> m_samples;
    std::vector<std::vector<GlyphGridPicture>> m_mosaics;
    std::vector<SGlyphExample> m_examples;
    std::vector<SHeldOutLine> m_heldOutLines;
    std::map<std::string, int> m_heldOutLineCounts;
    std::map<std::string, std::pair<int64_t, int64_t>> m_lineCounts;
    int64_t m_trainingGlyphs = 0;
};
