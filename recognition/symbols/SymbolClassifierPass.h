#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "recognition/engine/BlobFinder.h"
#include "recognition/engine/Box.h"

class CLocPageHub;
class CLocStave;
class CStaveSegmentIndex;
namespace sagacor {
class Sagacor;
struct SymbolData;
} // namespace sagacor

// The classifier pass over the ink that the symbol dispatcher left unexplained. Each candidate box is
// refined to the symbol it holds (on a copy of the cleaned page with the staff lines taken out, so that the
// lines join nothing), asked of the musical-symbols net once, and a confident answer that fits the geometry
// of its nearest stave is entered: rests into the rest manager, accidentals onto the head they stand
// before, pedal marks into the two pedal-mark lists. Every other answer is dropped.
//
// The page driver makes one pass per page with the page's library, sets the segment index, the leftover
// image and the hub, then calls Run with the dispatcher's leftover boxes and Apply. None of these is owned.
class CSymbolClassifierPass {
public:
    using TResult = std::shared_ptr<sagacor::SymbolData>;

    explicit CSymbolClassifierPass(sagacor::Sagacor* library);
    virtual ~CSymbolClassifierPass();
    CSymbolClassifierPass(const CSymbolClassifierPass&) = delete;
    CSymbolClassifierPass& operator=(const CSymbolClassifierPass&) = delete;

    // The bare staff-line pieces of the page's staves (built at stage S29).
    void SetSegmentIndex(const CStaveSegmentIndex* index) { m_segmentIndex = index; }
    // The cleaned page of the area stage: ink 0, paper 255. Its size is the page's size.
    void SetLeftoverImage(const TGreyImage& image) { m_leftover = image; }
    void SetHub(CLocPageHub* hub) { m_hub = hub; }

    // Empties the working lists, then refines the candidates, sets aside the boxes too small or too large
    // for the net and classifies the others, filling the sure and the unsure results.
    void Run(std::span<const TBox> candidates);
    // Enters the sure results into the hub's managers and notes.
    void Apply();

    // The working lists of the last run.
    const std::vector<TBox>& GetCandidates() const { return m_candidates; }
    const std::vector<TBox>& GetInsideCandidates() const { return m_inside; }
    const std::vector<TBox>& GetRefinedBoxes() const { return m_refined; }
    const std::vector<TBox>& GetSetAsideBoxes() const { return m_setAside; }
    const std::vector<TBox>& GetBoxesToClassify() const { return m_toClassify; }
    const std::vector<TResult>& GetUnsureResults() const { return m_unsure; }
    const std::vector<TResult>& GetSureResults() const { return m_sure; }

    // A margin from here on makes an answer sure.
    static constexpr float kSureMargin = 0.5f;

protected:
    // The musical-symbols net's answer for a box of the page, a new record each time; the all-zero record
    // without a library. Tests answer in its place.
    virtual TResult ClassifySymbol(const TBox& box);

private:
    // The nearest stave of a box with the measures the tests read; stave null when there is none.
    struct TNearStave {
        CLocStave* stave = nullptr;
        int index = -1;
        int spacing = 0; // s: the line spacing in pixels
        int height = 0;  // H: top line to bottom line in pixels
    };
    // An accidental noted by Apply for the step that puts it on its head.
    struct TNotedAccidental {
        TBox box;
        int flag = 0;
        int referenceRow = 0;
    };

    TNearStave FindNearStave(const TBox& box) const;
    // The working copy of the leftover image with every bare staff-line piece painted as paper.
    void MakeWorkingCopy();
    // The box of the symbol whose first ink pixel lies in the candidate: the blob around it, with the
    // staff-line pieces under it painted back as ink until the blob stops growing. (-1, -1, -1, -1) for a
    // candidate without ink.
    TBox RefineSymbolBox(const TBox& candidate);
    // Paints the staff-line pieces that meet the box (one row taller on each side) as ink within the box's
    // columns; false when there are none.
    bool PaintLinePiecesInk(const TBox& box);
    bool IsClassifiedSize(const TBox& box) const;
    void ApplyResult(const sagacor::SymbolData& result, std::vector<TNotedAccidental>& accidentals);
    void ApplyAccidental(const TNotedAccidental& accidental);

    sagacor::Sagacor* m_library;
    const CStaveSegmentIndex* m_segmentIndex = nullptr;
    TGreyImage m_leftover;
    CLocPageHub* m_hub = nullptr;

    std::vector<TBox> m_candidates;
    std::vector<TBox> m_inside;
    std::vector<TBox> m_refined;
    std::vector<TBox> m_setAside;
    std::vector<TBox> m_toClassify;
    std::vector<TResult> m_unsure;
    std::vector<TResult> m_sure;

    // During Run only: the working copy and the one blob finder over it.
    std::vector<uint8_t> m_working;
    std::unique_ptr<CBlobFinder> m_blobFinder;
};
