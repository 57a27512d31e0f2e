#pragma once

#include <cstdint>

class CRleImage;

// Normalised central moments of the ink inside one box of the run-length page, and the six moment
// invariants built from them. The whole-note finder reads the first two; the dynamics recognisers compare
// all six with their reference values.
class CBoxMoments {
public:
    explicit CBoxMoments(const CRleImage& rleImage) : m_rleImage(&rleImage) {}

    // Measures the box [left, right) x [top, bottom), clipped to the page first. Coordinates are offsets
    // from the box's middle divided by half its diagonal; every moment is 0 for a box without ink or one
    // pixel wide or high.
    void Compute(int left, int top, int right, int bottom);

    // mu20 + mu02 (the first invariant).
    double Feature1() const;
    // sqrt((mu20 - mu02)^2 + 4 mu11^2) (the square root of the second invariant).
    double Feature2() const;
    double Feature3() const;
    double Feature4() const;
    double Feature5() const;
    double Feature6() const;

    int GetBlackCount() const { return m_blackCount; }
    double GetHalfDiagonal() const { return m_halfDiagonal; }
    double GetCentroidX() const { return m_centroidX; }
    double GetCentroidY() const { return m_centroidY; }

private:
    const CRleImage* m_rleImage;
    double m_halfDiagonal = 0;
    double m_centroidX = 0;
    double m_centroidY = 0;
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    int32_t m_blackCount = 0;
    double m_m00 = 1.0; // the normalised zero-order moment
    double m_m11 = 0, m_m20 = 0, m_m02 = 0, m_m03 = 0, m_m30 = 0, m_m12 = 0, m_m21 = 0;
    double m_mu11 = 0, m_mu20 = 0, m_mu02 = 0, m_mu12 = 0, m_mu21 = 0, m_mu30 = 0, m_mu03 = 0;
};
