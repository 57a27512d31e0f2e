#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/ShortRect.h"

struct TBox;
struct TLocSegment;
struct TPixelRect;
class IRecogNotifier;

// Layout of one line's run record (16-bit words). The record length and the previous record's length are read
// as unsigned words: a column of a 32767-row page may need a record longer than 32767 words.
namespace RunRecord {
constexpr int Length = 0;         // words of this record, header included: 8 + 2 x number of pairs
constexpr int PreviousLength = 1; // length of the previous line's record (0 for line 0)
constexpr int BlackTotal = 2;     // black pixels of the line, fill pixels included
constexpr int FirstPair = 8;      // (start, end) pairs of the black runs, end exclusive
constexpr int HeaderWords = 8;
} // namespace RunRecord

inline int RecordLength(const int16_t* record) {
    return uint16_t(record[RunRecord::Length]);
}

// A (first, last) interval of positions, both inclusive.
struct TRunInterval {
    int32_t first = 0;
    int32_t last = 0;
    bool operator==(const TRunInterval&) const = default;
};

// The value histogram of a profile over a box (BuildValueHistogram): the caller puts a reference value and a
// reference count into it for FindHistogramPeak.
struct THistogramRecord {
    TShortRect box;
    int reference = 0;       // R: the value around which a peak is expected
    int referenceCount = 0;  // C: the count a clear peak reaches
    std::vector<int> counts; // counts[v]: how many profile values equal v, v = 0 .. box height
};

// The page as two run tables: one record per row holding the row's black runs and one per column holding
// the column's, each with the line's black total. Every recogniser reads the page through these operations;
// the tables are built once per page and read-only afterwards. Positions outside the page give clamped empty
// results, projections of boxes that do not lie inside the page give zeros.
//
// A table is a flat array of 16-bit words: an index area with the word offset of every 16th line's record
// (32-bit entries), then the records of all lines in order, each reached from its index entry in at most 15
// steps of the record length. Those steps are taken once per build: every line's record offset is kept beside
// the table, since the recognisers ask for records of single columns and rows very often. A record pointer
// stays valid until the table is rebuilt.
//
// Defined in RleImage.cpp (building, record access, run lookups, projections and counts),
// RleImageProfiles.cpp (run listings, histograms and fits) and RleImageShapes.cpp (box shaping and tracing).
class CRleImage {
public:
    // Binds the page recogniser's page descriptor and its one-sixth-inch and unit values; messages about
    // memory go to the notifier (none: dropped).
    CRleImage(const TPageBitmap* bitmap, const int* sixth, const int* unit,
              IRecogNotifier* notifier = nullptr);

    // Builds both tables from a bottom-up 1-bit bitmap of the bound page size (bytesPerRow x height bytes);
    // false after a memory failure, which has been reported. The tables start at half the bitmap's size.
    bool Rebuild(const TPageBitmap& bitmap, const uint8_t* data);
    // Drops both tables (the end of a page).
    void Release();
    bool IsBuilt() const { return !m_rowTable.empty() && !m_columnTable.empty(); }

    int GetWidth() const { return m_bitmap->width; }
    int GetHeight() const { return m_bitmap->height; }
    int GetSixth() const { return *m_sixth; }
    int GetUnit() const { return *m_unit; }
    const std::vector<int16_t>& GetRowTable() const { return m_rowTable; }
    const std::vector<int16_t>& GetColumnTable() const { return m_columnTable; }

    // Record access: null outside the page.
    const int16_t* GetRowRecord(int y) const;
    const int16_t* GetColumnRecord(int x) const;
    // Black pixels of a record inside [a, b).
    static int CountRecordBlack(int a, int b, const int16_t* record);
    // Black pixels of a record before each of the ascending positions ys, into counts (ys.size() entries), in
    // one walk of the record: the black inside [ys[i], ys[j]) is counts[j] - counts[i]. All 0 for no record.
    static void CountRecordBlackBefore(const int16_t* record, std::span<const int> ys, std::span<int> counts);
    // The run or gap holding position: position and end become its bounds (clamped to limit); returns 1 for a
    // white gap and 0 for a black run.
    static int FindRunInRecord(int& position, int& end, const int16_t* record, int limit);

    // The run of row y holding x: x and end become its first pixel and the first pixel after it; returns 1
    // when x lies in a white gap and 0 when it lies in a black run.
    int GetRowRun(int& x, int& end, int y) const;
    // The same in column x for row y.
    int GetColumnRun(int x, int& y, int& end) const;

    // Black pixels per row of the box (buffer[i] for row top + i) and their min, max and rounded mean;
    // returns max - min. Refused (all 0) for a box outside the page, an empty box or a buffer too small.
    int GetRowProjection(const TShortRect& box, int& min, int& max, int& mean,
                         std::span<int16_t> buffer) const;
    // The same per column; total, when given, receives the sum of all counts.
    int GetColumnProjection(const TShortRect& box, int& min, int& max, int& mean, std::span<int16_t> buffer,
                            int* total = nullptr) const;
    // Black pixels of a box by its column projection.
    int CountBlackByColumns(const TBox& box, std::span<int16_t> buffer) const;
    // Black pixels of a box, projected along its longer side.
    int CountBlack(const TBox& box, std::span<int16_t> buffer) const;
    // Black pixels of the band of a segment, column by column into buffer[x - x0]; -1 for a segment more than
    // 10000 columns wide (or wider than the buffer).
    int CountBlackAlongSegment(const TLocSegment& segment, std::span<int16_t> buffer) const;

    // Run listings (RleImageProfiles.cpp). wanted: 0 black runs, 1 white gaps.
    // Runs of row y met by the intervals in order, each once, as (start, end - 1) into out; count gives the
    // capacity and receives the number listed. Returns 0 as soon as out is full, else 1.
    int ListRowRuns(std::span<const TRunInterval> intervals, int y, std::span<TRunInterval> out, int& count,
                    int wanted) const;
    // Runs of column x met by the row intervals, cut to the clip box (the page when it is empty), appended to
    // out; widen first widens every interval by one row on both sides.
    void CollectColumnRuns(std::span<const TRunInterval> intervals, int x, std::vector<TRunInterval>& out,
                           const TBox& clip, int wanted, bool widen) const;
    // The black runs of column x that touch one of the given runs of a neighbouring column (overlap it, or
    // with eightNeighbours its rows widened by one above and below), cut to the bounding box (the page when
    // it is empty), appended to out in order, each once.
    void GetTouchingColumnRuns(std::span<const TRunInterval> runs, int x, bool eightNeighbours,
                               const TBox& bounds, std::vector<TRunInterval>& out) const {
        CollectColumnRuns(runs, x, out, bounds, 0, eightNeighbours);
    }
    // out[k] counts the columns x in [startX, min(limitX, right)) whose profile value is at least k.
    int CountLevels(const TShortRect& box, int startX, int limitX, const int16_t* profile,
                    std::span<int16_t> out) const;
    // Least-squares line and parabola through (i, profile[i]) for i = 1 .. while profile[i] != 0; return the
    // first index not taken, or 0 when too few points were taken.
    int FitLine(const int16_t* profile, int count, float& slope, float& intercept, float& residual) const;
    int FitQuadratic(const int16_t* profile, int count, float& a, float& b, float& c, float& residual) const;

    // Box shaping on the runs (RleImageShapes.cpp); boxes change in place.
    int GrowBoxSideways(TShortRect& box) const;
    int GrowBoxToLimit(TShortRect& box, int limit) const;
    int GrowBoxDown(TShortRect& box, int minRun) const;
    // Follows a vertical, possibly slanted or broken, line through the box; (topX, topY) is its first pixel
    // and (bottomX, bottomY) the pixel after its last.
    int TraceVerticalLine(const TShortRect& box, int gapLimit, int& topX, int& topY, int& bottomX,
                          int& bottomY) const;

    // Clamps every coordinate to the page: at least 0, right at most the width and bottom at most the height.
    void ClipShortRectToPage(TShortRect& rect) const;
    void ClipRectToPage(TPixelRect& rect) const;

private:
    // The word offset of every line's record, walked from the table's index.
    static std::vector<uint32_t> LineOffsets(const std::vector<int16_t>& table, int lineCount);
    static const int16_t* RecordAt(const std::vector<int16_t>& table, const std::vector<uint32_t>& offsets,
                                   int line);

    const TPageBitmap* m_bitmap;
    const int* m_sixth;
    const int* m_unit;
    IRecogNotifier* m_notifier;
    std::vector<int16_t> m_rowTable;
    std::vector<int16_t> m_columnTable;
    std::vector<uint32_t> m_rowOffsets;    // per row of the page
    std::vector<uint32_t> m_columnOffsets; // per column of the page
};

// Builders of one table into a vector whose size is the table's allocated size; the vector grows in the
// large steps of the format (640000 bytes for rows, 2560000 for columns) while margin is short. Return the
// number of words used, or 0 after a memory failure (reported to the notifier, which may be null).
int BuildRowRuns(const TPageBitmap& bitmap, const uint8_t* data, std::vector<int16_t>& table,
                 IRecogNotifier* notifier);
int BuildColumnRuns(const TPageBitmap& bitmap, const uint8_t* data, std::vector<int16_t>& table,
                    IRecogNotifier* notifier);

// Bresenham line from (x0, y0) to (x1, y1): ys[x - base] = y for every point visited (for a steep line the
// last y visited at each x remains; points outside ys are skipped). Returns |y1 - y0|.
int TraceDigitalLine(int x0, int y0, int x1, int y1, std::span<int> ys, int base);

// Clears the histogram, takes the box and counts the profile values of the box's width; returns the highest
// count among the values 2 .. height - 1.
int BuildValueHistogram(const TShortRect& box, const int16_t* profile, THistogramRecord& record);
// The value of the histogram's peak near its reference value (see the record).
int FindHistogramPeak(const THistogramRecord& record);
