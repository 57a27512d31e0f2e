#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/classifiers/CharClassifier.h"
#include "recognition/classifiers/FeatureVector.h"
#include "recognition/classifiers/GlyphFeatureExtractor.h"
#include "recognition/classifiers/NormalizedPictureInterface.h"
#include "recognition/classifiers/OcrChar.h"
#include "recognition/classifiers/TextLineMetrics.h"
#include "recognition/engine/PixelRect.h"

class CImage;
class ICharClassifierTableSource;
namespace sagacor {
class ICharacterNet;
}

// The working state of one text recogniser run: it recognises the glyphs of a run one by one into a
// character list sorted by left edge, then assembles the characters into text lines and corrects them by
// the lines' measurements. One engine serves one recogniser on one thread.
//
// Glyph recognition lives in TextOcrEngine.cpp, the line assembly and its corrections in
// TextLineAssembly.cpp.
class CTextOcrEngine {
public:
    static constexpr int32_t kFeatureCount = CGlyphFeatureExtractor::kFeatureCount;

    // Builds the whole classifier tree from tables (the compiled-in tables without). May throw
    // std::bad_alloc.
    explicit CTextOcrEngine(const ICharClassifierTableSource* tables = nullptr);
    virtual ~CTextOcrEngine() = default;
    CTextOcrEngine(const CTextOcrEngine&) = delete;
    CTextOcrEngine& operator=(const CTextOcrEngine&) = delete;

    // The run's page image (set bits are ink; not owned, may be null) and its offset on the page. Re-readings
    // and ink counts read it.
    void SetPageImage(const CImage* image, int32_t x0, int32_t y0);
    // The run's rectangle on the page.
    void SetRunRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The classifier library's character net (not owned, may be null). Glyphs the tree cannot read are
    // offered to it, and a digit it answers is taken: on degraded pages a digit's pieces or its worn
    // outline often fall outside the tree's classes while the net still reads them.
    void SetCharacterNet(sagacor::ICharacterNet* net) { m_characterNet = net; }

    // ---- Glyph recognition (image: set bits are ink; boxes right and bottom exclusive)
    // Recognises the glyph of box (in run coordinates) that lies at (0, 0) of image and moves what it read
    // into the character list: the accepted pieces it was split into, or record itself, rejected when the
    // attempts were too many or too unsure. The answer is the recognition's confidence.
    double RecognizeGlyphBox(const CImage& image, const TPixelRect& box, tagOcrChar& record,
                             bool retryAllowed);
    // Moves the candidates of one glyph into the character list in page coordinates, keeping the list sorted
    // by left edge; without keep (or without candidates) record goes in instead, rejected without keep.
    void MergeCandidates(bool keep, tagOcrChar& record);
    // Reads the box that lies at (x, y) of image into record: dot and dash shortcuts, the classifier tree,
    // and for a rejected glyph (with retry allowed) a re-reading on the page image and splitting. counter
    // counts the accepted readings and attempts; the answer is the confidence (0 for nothing read).
    double RecognizeBox(const CImage& image, TPixelRect box, tagOcrChar& record, bool retryAllowed,
                        bool append, int32_t& counter, int32_t x, int32_t y);
    // What settles a glyph before the classifier tree.
    enum class EGlyphShortcut {
        None,   // nothing: the tree reads it
        Dot,    // the dot test: a full stop (a candidate)
        Dash,   // the dash test: a dash (a candidate)
        Unread, // a box too low or too wide to read, or a small glyph that is neither: it enters as "*"
    };
    // The first step of RecognizeBox: attaches the box lying at (x, y) of image to the glyph window, trims
    // it (box and y follow the trimmed rows) and tells whether a shortcut settles the glyph. A dot or a dash
    // becomes a candidate. The trainer shares this step, so that it trains on exactly the glyphs the tree
    // will see.
    EGlyphShortcut PrepareGlyphWindow(const CImage& image, TPixelRect& box, int32_t x, int32_t& y);
    // The features of the glyph window after PrepareGlyphWindow answered None, as ClassifyGlyph reads them.
    const CVector& MeasureGlyphWindow();
    const CNormalizedPictureInterface& GetGlyphWindow() const { return m_window; }
    // Forgets the candidates of the glyph being recognised.
    void ClearCandidates() { m_candidates.clear(); }
    // Reads the two parts of box on either side of the glyph window's best split column; the answer is
    // their confidences weighted by area and by their counts, and counter becomes the sum of theirs.
    double SplitAndRecognize(const TPixelRect& box, const CImage& image, tagOcrChar& record, int32_t& counter,
                             int32_t x, int32_t y);
    // The column of the window (relative to its left) near its middle with the deepest blank run from its top
    // or bottom edge, read on the window itself, not on its grid.
    static int32_t FindSplitColumn(const CPictureInterface& window);
    // A nearly solid, nearly square box is a full stop; it becomes a candidate.
    bool IsDot(const TPixelRect& box, const CImage& image, int32_t x, int32_t y);
    // A nearly solid box at least one and a half times as wide as high, read through the glyph window, is a
    // dash; it becomes a candidate.
    bool IsDash(const TPixelRect& box);
    // Classifies the glyph window's features into the engine's result with box.
    void ClassifyGlyph(const TPixelRect& box);
    // The character of a class name: "_A" is "A", "sq" is "?"; other names stay as they are.
    static std::string MapClassName(const std::string& name);
    // Adds record to the candidates of the glyph being recognised.
    void AppendCandidate(const tagOcrChar& record);

    // Builds text lines from the character list and corrects the characters by them: after it the list
    // holds the characters line by line, top line first, each line left to right.
    void Assemble();
    // Splits a full stop joined to the foot of a digit off the glyph the tree read as "z" or "Z" ("2." of
    // an ending): the glyph becomes the digit its left part reads as, followed by the stop.
    void SplitJoinedDots();
    // The box (page coordinates) of a full stop joined to the foot of the glyph in box: the columns at its
    // right holding ink only in its bottom rows; empty for none or without a page image.
    TPixelRect FindJoinedDot(const TPixelRect& box) const;
    // Joins each rejected glyph with the characters stacked in its columns (the pieces of a digit broken
    // across its rows) and reads their union with the character net; a digit it answers replaces them all.
    // Runs before AssignLines, which drops rejected glyphs that start no line.
    void ReadRejectedGlyphsAsDigits();
    // The digit the character net reads in box (page coordinates), or empty without a net or a digit, and
    // always empty unless the run may be a number.
    std::string ReadDigitWithNet(const TPixelRect& box) const;
    // Whether the characters read so far may make a number: every accepted one is a digit, a letter shaped
    // like one (l, I, O, o) or the punctuation of numbers. A run with other letters is a word, whose
    // rejected glyphs the net must not turn into digits.
    bool MayBeNumber() const;
    // Gives every character a line (or drops it) and orders the list by lines.
    void AssignLines();
    // Rejects every character of a line that holds no letter or digit.
    void FilterAlphabet();
    // Joins broken glyphs and removes characters that a re-read neighbour covers.
    void MergePairs();
    // Reads the characters of number lines as digits: "l" and "I" become 1, "O" and "o" 0, and a glyph the
    // tree read as a digit but its class ranges rejected takes that digit. Letters of other lines stay.
    void ReadNumberLines();
    // Whether the line holds only digits, the letters shaped like them and the punctuation of numbers, with
    // at least one digit, digit-like letters closed by a dot ("I." for "1.") or an o as tall
    // as the l or I before it.
    bool IsNumberLine(int32_t lineId) const;
    // Re-reads the union of w and a, with the tree and, when the tree cannot read it, with the character
    // net for a digit; a positive answer gives w the union box and the new text. The answer.
    double MergeAndRecognize(tagOcrChar& w, const tagOcrChar& a);
    // Joins into a digit of a number line each dash or underscore that is a stroke broken off it.
    void JoinStrokesToDigits();
    // Whether stroke is a short dash or underscore of digit's line sharing columns with the digit and
    // touching its rows: a piece broken off it, no character of its own.
    static bool IsStrokeOfDigit(const tagOcrChar& stroke, const tagOcrChar& digit);
    // In a run holding a number line, drops the lines without a letter or digit: pieces of neighbouring
    // symbols (an accent's tip, the top of a pedal mark) cut by the run's edge above or below the number.
    void DropStrayLinesOfNumbers();
    // Re-reads the union of w and a in a word run with the small gaps of worn strokes bridged; a letter
    // gives w the union box and its text. With takeDoubted, the letter a doubting leaf names counts too.
    // The answer.
    double MergeWornPieces(tagOcrChar& w, const tagOcrChar& a, bool takeDoubted);
    // Whether m_charList[index] is an accepted letter of the line lineId.
    bool IsLetterOfLine(size_t index, int32_t lineId) const;
    // Whether characters i and i + 1, accepted narrow readings such as "I1" or "t-" beside a letter, may be
    // the pieces of one worn letter.
    bool IsSuspectWornPair(size_t i) const;
    // Reads the suspect pair w, a as one letter with its narrow gaps bridged; true when w took that letter.
    bool MergeSuspectPair(tagOcrChar& w, const tagOcrChar& a);
    // Applies the line-based corrections to every character.
    void CorrectCharacters();
    // Corrects c by the measurements of line.
    void CorrectChar(const CTextLineMetrics& line, tagOcrChar& c);
    // Gives a letter whose capital has its shape ("o", "s", "v"...) the case its height shows.
    static void SetCaseByHeight(const CTextLineMetrics& line, tagOcrChar& c);

    // The set pixels of image inside box (image coordinates, clipped to the image).
    static int32_t CountInk(const CImage& image, const TPixelRect& box);

    // Fills every blank run of at most gap pixels that lies between two ink pixels of one row or of one
    // column of image (set bits are ink), as the image was before any filling: the gaps that wear leaves
    // where a thin stroke was.
    static void BridgeGaps(CImage& image, int32_t gap);

    std::vector<tagOcrChar>& GetCharList() { return m_charList; }
    const std::vector<tagOcrChar>& GetCharList() const { return m_charList; }
    const std::vector<CTextLineMetrics>& GetLines() const { return m_lines; }
    const std::vector<tagOcrChar>& GetCandidates() const { return m_candidates; }
    const CCharClassifier& GetClassifier() const { return m_classifier; }
    // The raw width and height of the last glyph window measured.
    int32_t GetRawWidth() const { return m_rawWidth; }
    int32_t GetRawHeight() const { return m_rawHeight; }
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

    CCharClassifier m_classifier;
    sagacor::ICharacterNet* m_characterNet = nullptr;
    // Whether the character net may read digits in this run (set by Assemble).
    bool m_netReadsDigits = false;
    CVector m_features{kFeatureCount};
    int32_t m_rawWidth = 0;
    int32_t m_rawHeight = 0;
    // The classification of the last glyph window.
    tagOcrChar m_result;
    // What the glyph being recognised was read as.
    std::vector<tagOcrChar> m_candidates;
    // The page image of the run and its offset on the page.
    const CImage* m_pageImage = nullptr;
    int32_t m_x0 = 0;
    int32_t m_y0 = 0;
    // The result of the run: sorted by left edge while glyphs are recognised, by lines after assembly.
    std::vector<tagOcrChar> m_charList;
    std::vector<CTextLineMetrics> m_lines;
    // The glyph window and the extractor that measures it.
    CNormalizedPictureInterface m_window;
    CGlyphFeatureExtractor m_extractor;
    TPixelRect m_runRect;
};
