#pragma once

#include <cstdint>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/StaveLines.h"

class CRleImage;
class CStaveLineModel;
struct PageImage;
struct TStaveTable;

// Decides whether a candidate box of the symbol dispatcher holds a measure-repeat sign: a thick slash falling
// to the left between two round dots, drawn across the middle of a five-line stave (the upper-left dot in the
// space above the middle line, the lower-right dot in the space below it). The box is first held to the band
// between the second and fourth line, then fitted to the sign's ink, and finally the sign's rows are scored
// row by row against the shapes of the dots and the slash.
//
// Defined in SimileMarkFinder.cpp (Test, CheckBand, FitToSign) and SimileMarkScore.cpp (Score and the
// row segments and points it rests on).
class CSimileMarkFinder {
public:
    CSimileMarkFinder() { Init(); }
    // Back to the state of a new finder: no box, not weak, no page bound, line count preset to 5.
    void Init();
    // The page the tests read; none is owned.
    void Bind(const PageImage* pageImage, const CRleImage* rleImage, const TStaveTable* staves,
              const CStaveLineModel* staveLineModel);
    // Whether box on stave `stave` holds a measure-repeat sign. On true, GetBox is the sign's extent and
    // IsWeak tells a doubtful find.
    bool Test(int stave, const TBox& box);
    TBox GetBox() const;
    bool IsWeak() const { return m_weak; }
    // The score of the last box that came as far as scoring (0 .. 1), 0 when the last test stopped before.
    double GetScore() const { return m_score; }

private:
    // One black segment of a row: a run at least the segment tolerance long with every following run that
    // lies less than the tolerance beyond it; end is one past the last black pixel.
    struct TSegment {
        int32_t start = 0;
        int32_t end = 0;
    };
    // The segments of one row that start before the box's right edge: how many, the first and the last.
    struct TRowSegments {
        int count = 0;
        TSegment first;
        TSegment last;
    };
    // What the scoring of one half of the sign has seen so far.
    struct THalfState {
        bool initial = true;        // no row of the sign itself seen yet
        bool twoSegments = false;   // the row before held two or more segments (a dot beside the slash)
        bool slashTracking = false; // the slash position follows the rows
        bool crossingLine = false;  // the stave line that closes the half has been reached
        bool dotSeen = false;
        int dotRows = 0;
        int dotCounter = 1; // rows the dot has widened (positive) or narrowed (negative)
        TSegment dot{0, 32767};
        TSegment slash{0, 0};
        double sum = 0;
    };

    bool CheckBand(int stave);
    bool FitToSign();
    // SimileMarkScore.cpp.
    double Score();
    double ScoreHalf(int firstRow, int lastRow, bool upper);
    TRowSegments GetRowSegments(int y) const;
    bool NextSegment(int& x, int y, TSegment& segment) const;
    double RowPoints(const TRowSegments& row, bool upper, THalfState& state) const;
    double DotPoints(const TRowSegments& row, const TSegment& dot, THalfState& state) const;
    void UpdateState(const TRowSegments& row, bool upper, THalfState& state) const;
    bool Spans(const TSegment& segment) const { return segment.start <= m_left && segment.end >= m_right; }

    int32_t m_stave = 0;
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;  // exclusive
    int32_t m_bottom = 0; // exclusive
    const PageImage* m_pageImage = nullptr;
    const CRleImage* m_rleImage = nullptr;
    const TStaveTable* m_staves = nullptr;
    const CStaveLineModel* m_staveLineModel = nullptr;
    TStaveLines m_lines;
    int32_t m_segmentTolerance = 0;
    int32_t m_dotHalfHeight = 0;
    int32_t m_minDotRows = 0;
    bool m_weak = false;
    double m_score = 0;
    std::vector<int16_t> m_rowCounts; // the row projection of the band, reused from box to box
};
