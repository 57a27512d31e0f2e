#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "recognition/engine/ShortRect.h"
#include "recognition/engine/StaveLines.h"

class CRleImage;
struct TStave;

// Key codes of the stave-start column: the low byte counts the accidentals, a bit gives their kind.
constexpr int kKeySharps = 0x100;
constexpr int kKeyFlats = 0x200;
// Accidental kinds of the position finders.
constexpr int kAccidentalFlat = 1;
constexpr int kAccidentalSharp = 16;

// The staff position codes (128 the bottom line of a five-line stave, 136 the top line, odd codes the spaces)
// of the first to seventh sharp or flat of a key after the clef; null for a clef code without a table.
// Codes 7 and 8 read with the treble and bass tables.
const std::array<uint8_t, 7>* KeyPositionTable(int clefCode, bool flats);

// Reads a key signature, or the naturals that cancel one, on one stave by position: for the stave's clef the
// staff position of every accidental of a key is known, and the reader looks for one accidental after the
// other there with the sharp and flat tests. Stateless between calls; every call reads the page afresh.
class CKeySignatureReader {
public:
    // image: the run-length page; unit: the recognition unit (dpi / 64, at least 1); stave: the stave read.
    CKeySignatureReader(const CRleImage& image, int unit, const TStave& stave);

    // The time-signature test the runs after a clef ask before they take an accidental (true: a time
    // signature stands in the box). Without one no box is taken for a time signature.
    void SetTimeSignatureTest(std::function<bool(const TShortRect&)> test) {
        m_isTimeSignature = std::move(test);
    }

    // The key after boxes[0] (the clef's box, or a barline's strip): the count with kKeySharps or kKeyFlats,
    // 0 for none. On success boxes[i - 1] is accidental i and the boxes after the last accidental hold the
    // run's working boxes; otherwise boxes are untouched.
    int ReadKeySignature(bool afterClef, int clefCode, std::span<TShortRect, 8> boxes);
    // The naturals right of box that cancel the key in force (a key code): their count, or 0. candidates are
    // the thin vertical strokes of the stave ordered by left edge; when they do not show the first natural
    // (packed naturals join their strokes), it is looked for at the key's positions. The box moves onto the
    // naturals found; when none is found it shrinks to a zero-width box halfway back to where it started.
    int ReadNaturals(int clefCode, int key, TShortRect& box, std::span<const TShortRect> candidates);
    // One accidental after the other at the table's positions from q[0]: the number found (0 .. 7).
    int ReadAccidentalRun(std::span<TShortRect, 8> q, int kind, const std::array<uint8_t, 7>& table,
                          bool afterBarline, bool octaveRetry);
    // Score (per mille) of an accidental of kind at staff position code p in box, which becomes the
    // accidental's box when found; 0 for any other kind or when rejected.
    int FindAccidentalAt(int kind, TShortRect& box, int p);
    int FindSharpAtPosition(TShortRect& box, int p);
    // Moves the box's left edge one unit left before it looks.
    int FindFlatAtPosition(TShortRect& box, int p);

    // The lines of the stave at column x.
    TStaveLines LinesAt(int x) const;
    // Row of staff position code p on the lines (positions beyond the stave repeat it an octave away).
    static int PositionY(const TStaveLines& lines, int p);

    // Every position the runs tested, in order (the octave retries included), for a caller that follows
    // the reading.
    const std::vector<int>& GetTriedPositions() const { return m_tried; }

private:
    // The staff position code nearest row y on the lines (the naturals' list: two above the stave, the lines
    // and spaces, two below it), with its distance.
    static int NaturalPosition(const TStaveLines& lines, int y, int& distance);
    // The row where the naturals reader looks for the natural of position code p.
    static int NaturalRow(const TStaveLines& lines, int p);
    // The two strokes of a natural around row ey, in a window from column x + 1 half a stave height wide:
    // false when there is none; found becomes its box and centre the row between its bars.
    bool FindNaturalNear(const TStaveLines& lines, int x, int ey, TShortRect& found, int& centre);
    // The first natural from the first two strokes of candidates right of box: its index in the table of
    // the key in force (n accidentals) and its box. box becomes the first stroke once one stands close.
    bool FindFirstNatural(const TStaveLines& lines, const std::array<uint8_t, 7>& table, int n,
                          TShortRect& box, std::span<const TShortRect> candidates, int& index,
                          TShortRect& natural);
    // The first natural right of column x looked for at each position of the key in force: the one furthest
    // left whose centre lies on the position it was looked for at.
    bool FindFirstNaturalAtPositions(const TStaveLines& lines, const std::array<uint8_t, 7>& table, int n,
                                     int x, int& index, TShortRect& natural);
    int TestAt(int kind, TShortRect& box, int p, bool octaveRetry);
    bool IsTimeSignatureAt(const TShortRect& box) const {
        return m_isTimeSignature && m_isTimeSignature(box);
    }
    int PageRight() const;

    const CRleImage& m_image;
    int m_unit;
    const TStave& m_stave;
    std::vector<int16_t> m_buffer; // one projection at a time, as long as the page's longer side
    std::function<bool(const TShortRect&)> m_isTimeSignature;
    std::vector<int> m_tried;
};
