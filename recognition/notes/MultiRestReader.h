#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "recognition/classifiers/OcrChar.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/StaveLines.h"

struct PageImage;
class CRleImage;
struct TStave;
namespace sagacor {
class ICharacterNet;
}

// Reads the characters inside one rectangle of a page, once: the text recogniser's Run and GetCharList.
class IRestCountRecognizer {
public:
    virtual ~IRestCountRecognizer() = default;
    // Reads the rectangle (right and bottom exclusive) of the 1-bit page.
    virtual void Run(const PageImage* page, int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // The characters read, in reading order.
    virtual const std::vector<tagOcrChar>& GetCharList() const = 0;
};

// Builds one recogniser per reading; tests hand one that answers fixed characters.
using TRestCountRecognizerFactory = std::function<std::unique_ptr<IRestCountRecognizer>()>;

// The factory of the page's text recogniser (CTextRecognizer) over the classifier library (may be null),
// each built with the given owner value.
TRestCountRecognizerFactory MakeTextRecognizerFactory(sagacor::ICharacterNet* library, int32_t ownerValue);

// Decides, for one measure of one stave, whether it holds a multi-measure rest: a thick bar on the middle
// line of a five-line stave closed at each end by a stroke from the second to the fourth line, with the
// number of measures written above the stave. Short rests may instead be drawn in the old church style, a
// row of solid blocks between the lines (longa rests of four measures, a breve rest of two, a whole rest of
// one) with the count above; the blocks themselves spell the count. Built once per stave; the rest and
// number fields are overwritten by every measure read.
class CMultiRestReader {
public:
    // The number of a rest whose count cannot be read.
    static constexpr int kDefaultCount = 2;
    // A count of more digits is unreadable.
    static constexpr int kMaxDigits = 4;

    // rle: the page's run-length image; stave: the stave read; picture: the page the text recogniser reads;
    // factory: builds the text recogniser (empty: no count is read).
    CMultiRestReader(const CRleImage& rle, const TStave& stave, const PageImage* picture,
                     TRestCountRecognizerFactory factory);

    // True when the measure band (right and bottom exclusive) holds a multi-measure rest; its rectangle and
    // number are then in the reader.
    bool ReadMeasure(const TShortRect& measure);

    // The bar search over the measure: true when a left stroke, a bar and a right stroke score well enough
    // together. Needs the stave lines of ReadMeasure.
    bool FindRestBar(const TShortRect& measure);
    // The church-style search over the measure: true when the measure's stave holds a row of rest blocks
    // worth two measures or more and nothing else near them; the rest's columns (from its first block to the
    // barline closing it) and its count (the blocks' measures) are then in the reader. Needs the stave lines
    // of ReadMeasure.
    bool FindChurchRest(const TShortRect& measure);
    // Reads the number above the rest with the text recogniser; kDefaultCount when none is read.
    int ReadCount(const TShortRect& measure);
    // The digit a recognised character stands for, -1 for none.
    static int DigitOf(std::string_view text);
    // The count that the characters in order spell: kDefaultCount for none, 0 or more than kMaxDigits digits.
    static int CountFromChars(const std::vector<tagOcrChar>& chars);

    int GetRestStartX() const { return m_restStartX; }
    int GetRestEndX() const { return m_restEndX; }
    int GetLine1Y() const { return m_line1Y; }
    int GetLine3Y() const { return m_line3Y; }
    int GetNumber() const { return m_number; }
    // The rest's rectangle as it is filed: rest start x, second line y, rest end x, fourth line y.
    TShortRect GetRestRect() const;
    // The scores of the last attempt of the bar search: left stroke, bar and right stroke.
    double GetLeftScore() const { return m_leftScore; }
    double GetBarScore() const { return m_barScore; }
    double GetRightScore() const { return m_rightScore; }

private:
    struct TRun {
        bool black = false;
        int top = 0;  // first row
        int last = 0; // last row
        int Height() const { return last - top + 1; }
    };
    // The run of column x through row y.
    TRun RunAt(int x, int y) const;
    // Measures the second, middle and fourth lines for column x: those at the measure's centre, or, in a
    // search with lines per column, those at x itself. On a page turned a degree or two the lines under a
    // long rest rise or fall by more than a spacing from one end to the other, so a search at the centre's
    // lines that finds nothing is made again with every column held against the lines where it stands.
    void SetLinesAt(int x);
    // One pass of the bar search over the columns left to right: true when a rest is found.
    bool SearchRestBar(int left, int right);
    // The run of column x through the middle line there.
    TRun MiddleRunAt(int x);
    // The run starts at the second line and ends at the fourth, within the tolerances given.
    bool StartsAtSecondLine(const TRun& run) const;
    bool EndsAtFourthLine(const TRun& run, int extra) const;
    // The walks of one attempt; each returns the column where it stopped.
    int WalkLeftStroke(int from, int right, int& strokeEnd);
    int WalkBar(int from, int right);
    int WalkRightStroke(int from, int right);
    int BlackInRow(int y, int left, int right) const;
    // One object of ink inside the stave of a church-style search: its columns and, when it is a solid
    // block of rest, the measures it stands for (0 for anything else).
    struct TInkObject {
        int first = 0; // first column
        int last = 0;  // last column
        int measures = 0;
        bool barline = false; // no block: a stroke through the whole stave
    };
    // The thickness of one stave line, t, as the church-style search measures blocks against it.
    int ChurchLineThickness() const;
    // The measures a solid block over columns first .. last stands for (longa 4, breve 2, whole rest 1),
    // 0 when the ink there is no such block. Indexed by column from the search's left: tops and lasts hold
    // each column's one ink run relative to its top line (or the marks of none and several), spans the
    // distance from the top to the bottom line.
    int BlockMeasures(int first, int last, const std::vector<int>& tops, const std::vector<int>& lasts,
                      const std::vector<int>& spans) const;
    // True when the ink over columns first .. last (as for BlockMeasures) is a barline.
    bool IsBarline(int first, int last, const std::vector<int>& tops, const std::vector<int>& lasts,
                   const std::vector<int>& spans) const;

    const CRleImage& m_rle;
    const TStave& m_stave;
    const PageImage* m_picture;
    TRestCountRecognizerFactory m_factory;
    int m_restStartX = 0;
    int m_line1Y = 0;
    int m_restEndX = 0;
    int m_line3Y = 0;
    int m_number = kDefaultCount;
    int m_churchCount = 0; // the measures of the blocks the church-style search found
    TStaveLines m_lines;
    int m_line2Y = 0;
    static constexpr int kNoLinesColumn = -1;
    static constexpr int kCentreLinesColumn = -2;
    int m_linesX = kNoLinesColumn; // the column the line rows were measured at, or kCentreLinesColumn
    bool m_linesPerColumn = false; // the bar search measures the lines at each column
    int m_thickness = 0;           // the stave's line thickness t
    int m_endSlack = 0;            // how far a stroke's end may lie from its line
    double m_leftScore = 0.0;
    double m_barScore = 0.0;
    double m_rightScore = 0.0;
};
