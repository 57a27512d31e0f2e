#pragma once

#include <cstdint>
#include <vector>

#include "recognition/engine/Box.h"

class CLocPageHub;
class CLocStave;

// The trill test's answer: the trill sign's box, the trill net's class (201 is a trill) and its margin; all
// zero when the test refuses the candidate.
struct TTrillResult {
    TBox box;
    int32_t classId = 0;
    float score = 0.0f;
};

// Decides whether a leftover candidate of the dispatcher is a trill sign: the letters t and r with the wavy
// tail beside them, above a stave. It finds the letter blobs inside and beside the candidate, joins them,
// checks their proportions and where their ink lies, and lets the trill net confirm the joined box. Built per
// candidate; nothing is thrown here.
class CLocTrillTest {
public:
    static constexpr int kTrillClass = 201;

    explicit CLocTrillTest(CLocPageHub& hub);
    TTrillResult Test(const TBox& candidate);

    // ---- The steps of Test, in their order.
    // True when the box touches the area of any stave of the hub.
    bool TouchesAnyStave(const TBox& box) const;
    // True when the box's top lies below the last stave's bottom line at the box's centre column.
    bool IsBelowLastStave(const TBox& box) const;
    // The first stave whose top line lies below the box's top at its centre column, else the stave nearest
    // the box; null without staves (or when the nearest cannot be measured).
    const CLocStave* FindStaveBelow(const TBox& box) const;
    // The box of the blob whose ink lies nearest the probe's centre, grown inside a window of the given half
    // size around its seed; empty when the probe holds no ink or the blob leaves the window.
    TBox FindLetterBlob(const TBox& probe, int halfWindow) const;
    // The first letter joined with the letter right of it when that one stays within reach; the letter as
    // it was when it is wide already or nothing fits. spacing: the stave's line spacing.
    TBox FindSecondLetter(const TBox& letter, int spacing) const;
    // The letters joined with the blob right of them when it is big enough and not too wide (the tail).
    TBox FindTailBlob(const TBox& letters) const;
    // Width at least three quarters of a spacing and 800 to 1500 per mille as wide as high.
    bool CheckProportions(const TBox& box, int spacing) const;
    // The left half holds at least as much ink as the right half.
    bool CheckHalves(const TBox& box) const;
    // Not both the top and the middle third lighter than the bottom third.
    bool CheckRowThirds(const TBox& box) const;
    // The left and the middle third each hold at least as much ink as the right third.
    bool CheckColumnThirds(const TBox& box) const;
    // True when the top-left corner (half the width, a quarter of the height) is nearly white: under 100 per
    // mille black, where the t's stem should be.
    bool IsTopLeftEmpty(const TBox& box) const;
    // The square of twice the box's larger side around its centre, as the trill net reads it; empty when it
    // leaves the page.
    TBox ClassifierSquare(const TBox& box) const;

private:
    int CountBlack(const TBox& box) const;

    CLocPageHub& m_hub;
    mutable std::vector<int16_t> m_projection; // scratch of the black counts
};
