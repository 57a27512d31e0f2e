/*
 * Turns a page bitmap of one bit per pixel into two run-length tables, one by rows and one by
 * columns, and answers questions about ink from them without going back to the pixels. Each table
 * opens with an index of record offsets, one for every 16th line, followed by the records: a
 * header, then pairs of start and end of the black runs. Rebuild fills both tables and then the
 * offset of each line, so it must succeed before the queries find anything; after Release they see
 * an empty page. Run, projection and counting queries all fetch a line's record and search its
 * pairs, which works because the ends ascend and the last one is the line's full length.
 */
#include "recognition/engine/RleImage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/DigitalLine.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocSegment.h"
#include "recognition/engine/RecogNotifier.h"

namespace {

// Growth of the tables: while fewer than the margin's words are free before the next line (rows) or group
// of 16 columns, the table grows by the step.
constexpr size_t kRowMarginWords = 40000;
constexpr size_t kRowGrowWords = 640000 / 2;
constexpr size_t kColumnMarginWords = 160000;
constexpr size_t kColumnGrowWords = 2560000 / 2;
// Widest segment whose band CountBlackAlongSegment measures.
constexpr int kMaxSegmentColumns = 10000;

// A null notifier is allowed: the message is then dropped, and the caller still learns of the
// failure from the return value.
void Notify(IRecogNotifier* notifier, uint32_t textId, uint32_t captionId, ERecogIcon icon) {
    if (notifier)
        notifier->ShowMessage(TRecogMessage{textId, captionId, icon, std::nullopt});
}

void ReportCannotGrow(IRecogNotifier* notifier) {
    Notify(notifier, RecogString::TableCannotGrow, RecogString::Error, ERecogIcon::Error);
}

// An offset takes two table words, so entry n lies at words 2n and 2n + 1. The bytes are copied
// because the table holds 16-bit words and cannot be accessed as 32-bit integers directly.
void SetIndexEntry(std::vector<int16_t>& table, size_t entry, int32_t offset) {
    std::memcpy(table.data() + 2 * entry, &offset, sizeof offset);
}

int32_t GetIndexEntry(const std::vector<int16_t>& table, size_t entry) {
    int32_t offset;
    std::memcpy(&offset, table.data() + 2 * entry, sizeof offset);
    return offset;
}

// Makes room for at least `needed` words after `used`, growing by whole steps while the margin is short.
// Throws std::bad_alloc when the table cannot grow.
void EnsureRoom(std::vector<int16_t>& table, size_t used, size_t margin, size_t step, size_t needed) {
    // Worked through for rows: with 320000 words and 290000 used, the margin asks for 330000, so
    // one step brings the table to 640000. The contents survive the resize but may move, so a
    // pointer into the table must be taken after this call, not before.
    size_t size = table.size();
    while (size < used + margin || size < used + needed)
        size += step;
    if (size != table.size())
        table.resize(size, 0);
}

// The bits of a byte that are black: the bitmap's polarity applied so that a set bit is ink.
inline unsigned InkBits(uint8_t byte, bool zeroIsBlack) {
    // The cast drops the high bits that integer promotion sets in the complement. Without it, byte
    // 0 would become 0xFFFFFFFF instead of 0xFF, and the tests for a fully black byte would fail.
    return zeroIsBlack ? uint8_t(~byte) : byte;
}

// Writes the run pairs of one line, given its bytes as ink bits. Used by the row builder.
class CRowRecordWriter {
public:
    // The writer does not check for space: the caller must have made room for the longest possible
    // record. As an example, the ink bytes 0x3C and 0x00 give the pairs 2, 6 and 16, 16 and a
    // black total of 4.
    CRowRecordWriter(int16_t* pairs) : m_pairs(pairs) {}

    void Byte(unsigned ink) {
        if (ink == 0) {
            if (m_inBlack)
                CloseBlack(m_position);
            m_position += 8;
        } else if (ink == 0xFF) {
            if (!m_inBlack)
                OpenBlack(m_position);
            m_position += 8;
        } else {
            // Mixed bytes go bit by bit from the highest, which is the leftmost pixel. A run is
            // written only where the colour changes, so a run crossing byte borders stays one
            // pair.
            for (int bit = 7; bit >= 0; --bit, ++m_position) {
                const bool black = (ink >> bit) & 1;
                if (black && !m_inBlack)
                    OpenBlack(m_position);
                else if (!black && m_inBlack)
                    CloseBlack(m_position);
            }
        }
    }

    // Eight bytes at once that are all paper (black false) or all ink: as eight calls of Byte.
    void Word(bool black) {
        if (black && !m_inBlack)
            OpenBlack(m_position);
        else if (!black && m_inBlack)
            CloseBlack(m_position);
        m_position += 64;
    }

    // Closes the line at its full length; returns the number of pair words written.
    int Finish() {
        if (m_inBlack) {
            CloseBlack(m_position);
        } else {
            // A line that ends in paper gets an empty pair at its length. Each record thus has at
            // least one pair, and its last end is the line's length, which lets the searches find
            // the end of the final white run.
            m_pairs[m_words++] = int16_t(m_position);
            m_pairs[m_words++] = int16_t(m_position);
        }
        return m_words;
    }
    int Total() const { return m_total; }

private:
    void OpenBlack(int position) {
        m_pairs[m_words++] = int16_t(position);
        m_start = position;
        m_inBlack = true;
    }
    void CloseBlack(int position) {
        m_pairs[m_words++] = int16_t(position);
        // The total grows only when a run closes, so it is complete only after Finish has closed a
        // run still open at the line's end.
        m_total += position - m_start;
        m_inBlack = false;
    }

    int16_t* m_pairs;
    int m_words = 0;
    int m_position = 0;
    int m_start = 0;
    int m_total = 0;
    bool m_inBlack = false;
};

} // namespace

// Lays the row records one behind the other after the index and returns the number of words used.
// Zero means failure; a successful build cannot return it, because the index alone takes at least
// four words. Lines are 8 * bytesPerRow pixels long, so padding bits behind the bitmap's width are
// recorded too and the queries have to clip them.
int BuildRowRuns(const TPageBitmap& bitmap, const uint8_t* data, std::vector<int16_t>& table,
                 IRecogNotifier* notifier) {
    const int height = bitmap.height;
    const int bytesPerRow = bitmap.bytesPerRow;
    const int lineLength = 8 * bytesPerRow;
    const bool zeroIsBlack = bitmap.polarity != 0;
    // The longest record a row can need: the header and a pair for every other pixel plus the closing pair.
    const size_t longestRecord = RunRecord::HeaderWords + size_t(lineLength) + 2;
    try {
        // Room for the index, two words for each 16 rows plus four spare for the last partial
        // group. A height of 100 gives 12 + 4 = 16 words, and its seven entries need 14.
        size_t used = size_t(((height >> 3) & ~1) + 4);
        EnsureRoom(table, 0, 0, kRowGrowWords, used);
        int previousLength = 0;
        for (int y = 0; y < height; ++y) {
            EnsureRoom(table, used, kRowMarginWords, kRowGrowWords, longestRecord);
            if ((y & 15) == 0)
                SetIndexEntry(table, size_t(y >> 4), int32_t(used));
            // Taken anew for each row, since the EnsureRoom above may have moved the table.
            int16_t* record = table.data() + used;
            std::fill(record, record + RunRecord::HeaderWords, 0);
            // The length of the record before lets a reader step backwards through the table; the
            // first record has 0 here.
            record[RunRecord::PreviousLength] = int16_t(uint16_t(previousLength));
            // Row y counted from the top is the (height - 1 - y)th row in memory.
            const uint8_t* row = data + size_t(height - 1 - y) * size_t(bytesPerRow);
            CRowRecordWriter writer(record + RunRecord::FirstPair);
            // Most of a page is plain paper: eight bytes of one colour are taken at once.
            int i = 0;
            for (; i + 8 <= bytesPerRow; i += 8) {
                uint64_t word;
                std::memcpy(&word, row + i, sizeof word);
                // Both accepted words consist of eight equal bytes, so the byte order of the
                // machine does not matter and any one byte tells the colour.
                if (word == 0 || word == ~uint64_t(0)) {
                    writer.Word(InkBits(uint8_t(word), zeroIsBlack) != 0);
                    continue;
                }
                for (int k = 0; k < 8; ++k)
                    writer.Byte(InkBits(row[i + k], zeroIsBlack));
            }
            for (; i < bytesPerRow; ++i)
                writer.Byte(InkBits(row[i], zeroIsBlack));
            const int length = RunRecord::HeaderWords + writer.Finish();
            // Passing through uint16_t stores the length as a 16-bit pattern, so a length above
            // 32767 appears negative when read as a plain int16_t.
            record[RunRecord::Length] = int16_t(uint16_t(length));
            record[RunRecord::BlackTotal] = int16_t(writer.Total());
            used += size_t(length);
            previousLength = length;
        }
        return int(std::min<size_t>(used, INT32_MAX));
    } catch (const std::bad_alloc&) {
        ReportCannotGrow(notifier);
        return 0;
    }
}

// Builds the records of 16 columns at a time in one pass down the page, which reads memory row by
// row instead of once per column. The columns' runs grow side by side in scratch records, since
// their lengths are unknown until the bottom row, and are then appended to the table from left to
// right. Returns the words used, or 0 on failure, as BuildRowRuns does.
int BuildColumnRuns(const TPageBitmap& bitmap, const uint8_t* data, std::vector<int16_t>& table,
                    IRecogNotifier* notifier) {
    constexpr int kGroup = 16;
    const int height = bitmap.height;
    const int bytesPerRow = bitmap.bytesPerRow;
    // The groups follow the bytes of a row, not the width, so the padding columns at the right get
    // records too.
    const int groups = bytesPerRow / 2;
    const bool zeroIsBlack = bitmap.polarity != 0;

    // One scratch record per column of a group; the longest column record is the header, a pair for every
    // other pixel and the closing pair.
    const size_t scratchWords = RunRecord::HeaderWords + size_t(height) + 4;
    std::array<std::vector<int16_t>, kGroup> scratch;
    try {
        for (std::vector<int16_t>& block : scratch)
            block.assign(scratchWords, 0);
    } catch (const std::bad_alloc&) {
        ReportCannotGrow(notifier);
        return 0;
    }

    try {
        // The index has one two-word entry per group; the eight spare words leave four entries
        // beyond the whole groups of the width, for a partial group and row padding.
        size_t used = size_t(((bitmap.width >> 3) & ~1) + 8);
        EnsureRoom(table, 0, 0, kColumnGrowWords, used);
        int previousLength = 0;
        for (int group = 0; group < groups; ++group) {
            std::array<int, kGroup> words{}; // pair words written per column
            std::array<int, kGroup> start{}; // first row of the open black run
            std::array<int, kGroup> total{};
            unsigned inBlack = 0; // bit 15 - c set while column c is in a black run

            auto open = [&](int c, int y) {
                scratch[c][RunRecord::FirstPair + words[c]++] = int16_t(y);
                start[c] = y;
            };
            auto close = [&](int c, int y) {
                scratch[c][RunRecord::FirstPair + words[c]++] = int16_t(y);
                total[c] += y - start[c];
            };

            for (int y = 0; y < height; ++y) {
                const uint8_t* row = data + size_t(height - 1 - y) * size_t(bytesPerRow) + 2 * group;
                // The first byte goes high, so that column c of the group is bit 15 - c, the same
                // order as in inBlack.
                const unsigned ink = (InkBits(row[0], zeroIsBlack) << 8) | InkBits(row[1], zeroIsBlack);
                // Only columns whose colour differs from the row above have a set bit, so rows
                // that repeat the one above cost nothing more. With inBlack 0x8000 and ink 0xC000
                // the change is 0x4000, bit 14, and column 1 opens a run at y.
                unsigned changes = ink ^ inBlack;
                while (changes) {
                    const int bit = std::countr_zero(changes);
                    // Clears the lowest set bit, the one just found. Columns come from right to
                    // left this way, which is harmless because each writes to its own scratch
                    // record.
                    changes &= changes - 1;
                    const int c = 15 - bit;
                    if (ink & (1u << bit))
                        open(c, y);
                    else
                        close(c, y);
                }
                inBlack = ink;
            }

            size_t groupWords = 0;
            for (int c = 0; c < kGroup; ++c) {
                // Ends the columns as CRowRecordWriter::Finish ends a row: an open run closes at
                // the height, and a column ending in paper gets an empty pair there.
                if (inBlack & (1u << (15 - c))) {
                    close(c, height);
                } else {
                    scratch[c][RunRecord::FirstPair + words[c]++] = int16_t(height);
                    scratch[c][RunRecord::FirstPair + words[c]++] = int16_t(height);
                }
                groupWords += size_t(RunRecord::HeaderWords + words[c]);
            }

            // Room is made once for the whole group, whose exact size is now known, so the 16
            // copies below need no further check.
            EnsureRoom(table, used, kColumnMarginWords, kColumnGrowWords, groupWords);
            SetIndexEntry(table, size_t(group), int32_t(used));
            for (int c = 0; c < kGroup; ++c) {
                const int length = RunRecord::HeaderWords + words[c];
                int16_t* record = scratch[c].data();
                std::fill(record, record + RunRecord::HeaderWords, 0);
                record[RunRecord::Length] = int16_t(uint16_t(length));
                record[RunRecord::PreviousLength] = int16_t(uint16_t(previousLength));
                record[RunRecord::BlackTotal] = int16_t(total[c]);
                // Only the record's current length is copied; pairs left in the scratch memory by
                // an earlier, longer column stay behind.
                std::copy(record, record + length, table.begin() + std::ptrdiff_t(used));
                used += size_t(length);
                // Carried on from group to group, so the backward chain runs unbroken through all
                // columns.
                previousLength = length;
            }
        }
        return int(std::min<size_t>(used, INT32_MAX));
    } catch (const std::bad_alloc&) {
        ReportCannotGrow(notifier);
        return 0;
    }
}

// The bitmap's description and the notifier are kept as pointers and read by later calls, so they
// must stay alive as long as the image is in use. No table exists until Rebuild.
CRleImage::CRleImage(const TPageBitmap* bitmap, const int* sixth, const int* unit, IRecogNotifier* notifier)
    : m_bitmap(bitmap), m_sixth(sixth), m_unit(unit), m_notifier(notifier) {}

// Builds both tables, then the line offsets that are derived from them. A bitmap of another size
// than the one given at construction, or null data, is refused before anything is touched, so the
// earlier tables remain. A failure after that point releases everything, so a half-built image is
// never left behind.
bool CRleImage::Rebuild(const TPageBitmap& bitmap, const uint8_t* data) {
    if (bitmap.width != m_bitmap->width || bitmap.height != m_bitmap->height || data == nullptr)
        return false;
    // Both tables start at half the bitmap's size and grow from there.
    const size_t startWords = size_t(bitmap.dataSize) / 4;
    try {
        m_rowTable.assign(startWords, 0);
        m_columnTable.assign(startWords, 0);
    } catch (const std::bad_alloc&) {
        Release();
        Notify(m_notifier, RecogString::NoMemoryRle, RecogString::Message, ERecogIcon::Information);
        return false;
    }
    // No message here: the builders have already reported their failure, and a second one would
    // show the user the same error twice.
    if (BuildRowRuns(bitmap, data, m_rowTable, m_notifier) == 0 ||
        BuildColumnRuns(bitmap, data, m_columnTable, m_notifier) == 0) {
        Release();
        return false;
    }
    try {
        m_rowOffsets = LineOffsets(m_rowTable, bitmap.height);
        m_columnOffsets = LineOffsets(m_columnTable, bitmap.width);
    } catch (const std::bad_alloc&) {
        Release();
        ReportCannotGrow(m_notifier);
        return false;
    }
    return true;
}

// Swapping with empty vectors gives the memory back, which clear() would not do. The emptied
// offsets also make RecordAt return null for each line.
void CRleImage::Release() {
    std::vector<int16_t>().swap(m_rowTable);
    std::vector<int16_t>().swap(m_columnTable);
    std::vector<uint32_t>().swap(m_rowOffsets);
    std::vector<uint32_t>().swap(m_columnOffsets);
}

std::vector<uint32_t> CRleImage::LineOffsets(const std::vector<int16_t>& table, int lineCount) {
    std::vector<uint32_t> offsets(size_t(std::max(lineCount, 0)));
    for (size_t line = 0; line < offsets.size(); ++line) {
        // Every 16th line from the index, the others one record length after the line before.
        offsets[line] = (line & 15) == 0
                            ? uint32_t(GetIndexEntry(table, line >> 4))
                            : offsets[line - 1] + uint32_t(RecordLength(table.data() + offsets[line - 1]));
    }
    return offsets;
}

const int16_t* CRleImage::RecordAt(const std::vector<int16_t>& table, const std::vector<uint32_t>& offsets,
                                   int line) {
    // Null stands for a line outside the page or a table not built; the counting and run functions
    // accept it as a line without ink.
    if (line < 0 || size_t(line) >= offsets.size() || table.empty())
        return nullptr;
    return table.data() + offsets[size_t(line)];
}

// The pointer leads into the table, so it is valid only until the next Rebuild or Release.
const int16_t* CRleImage::GetRowRecord(int y) const {
    return y < m_bitmap->height ? RecordAt(m_rowTable, m_rowOffsets, y) : nullptr;
}

const int16_t* CRleImage::GetColumnRecord(int x) const {
    return x < m_bitmap->width ? RecordAt(m_columnTable, m_columnOffsets, x) : nullptr;
}

namespace {

// Index of the first pair of the record whose end lies after position; the pair count when there is none.
// The halving steps choose without a branch (the choice is a conditional move): the page's projections ask
// this for every column they count, and a mispredicted jump per step costs more than the step.
int FirstPairEndingAfter(const int16_t* record, int pairs, int position) {
    if (pairs <= 0)
        return 0;
    const int16_t* ends = record + RunRecord::FirstPair + 1; // the end of pair i is ends[2 * i]
    int base = 0;
    for (int length = pairs; length > 1;) {
        const int half = length / 2;
        // Each step keeps the rule that all pairs before base end at or before position. With ends
        // 10, 20, 30 and position 20, base goes from 0 to 1 to 2, and the last comparison, 30
        // against 20, leaves 2 as the answer.
        base = ends[2 * (base + half - 1)] <= position ? base + half : base;
        length -= half;
    }
    return base + (ends[2 * base] <= position ? 1 : 0);
}

int PairCount(const int16_t* record) {
    return (RecordLength(record) - RunRecord::HeaderWords) / 2;
}

} // namespace

// Counts the black pixels from a up to but not including b. For the pairs 3-5, 8-12, 20-20 with a
// = 4 and b = 10, the first pair gives 1, the second 2, and the third starts behind b and ends the
// loop, so the result is 3.
int CRleImage::CountRecordBlack(int a, int b, const int16_t* record) {
    if (record == nullptr || a >= b)
        return 0;
    const int pairs = PairCount(record);
    if (pairs <= 0)
        return 0;
    const int16_t* pair = record + RunRecord::FirstPair;
    const int lastStored = pair[2 * pairs - 1];
    if (b < pair[0] || a >= lastStored)
        return 0;
    int sum = 0;
    for (int i = FirstPairEndingAfter(record, pairs, a); i < pairs && pair[2 * i] <= b; ++i) {
        const int overlap = std::min(b, int(pair[2 * i + 1])) - std::max(a, int(pair[2 * i]));
        // A pair that starts exactly at b passes the loop's condition but has no overlap and adds
        // nothing.
        if (overlap > 0)
            sum += overlap;
    }
    return sum;
}

// Gives for each position in ys the black pixels before it, in a single walk along the record. The
// positions must ascend, because the walk never turns back, and counts must be at least as long as
// ys. With the pairs 3-5 and 8-12, positions 4 and 10 give 1 and 4; the difference of two counts
// is the black between them.
void CRleImage::CountRecordBlackBefore(const int16_t* record, std::span<const int> ys,
                                       std::span<int> counts) {
    const int pairs = record != nullptr ? PairCount(record) : 0;
    const int16_t* pair = record != nullptr ? record + RunRecord::FirstPair : nullptr;
    int sum = 0; // the black of the runs that end at or before the current position
    int i = 0;
    for (size_t k = 0; k < ys.size(); ++k) {
        const int y = ys[k];
        for (; i < pairs && pair[2 * i + 1] <= y; ++i)
            sum += pair[2 * i + 1] - pair[2 * i];
        counts[k] = sum + (i < pairs && pair[2 * i] < y ? y - pair[2 * i] : 0);
    }
}

// Widens position to the run that contains it and returns 0 for black, 1 for white. With the pairs
// 3-5, 8-12, 20-20, position 9 gives the black run 8-12, position 6 the white run 5-8 and position
// 14 the white run 12-20, whose end comes from the closing pair. A record that is null or has no
// pairs gives an empty white run at 0.
int CRleImage::FindRunInRecord(int& position, int& end, const int16_t* record, int limit) {
    const int pairs = record ? PairCount(record) : 0;
    if (pairs <= 0) {
        position = end = 0;
        return 1;
    }
    const int16_t* pair = record + RunRecord::FirstPair;
    const int p = position;
    const int i = FirstPairEndingAfter(record, pairs, p);
    int result;
    if (i == pairs) {
        position = end = pair[2 * pairs - 1];
        result = 0;
    } else if (p >= pair[2 * i]) {
        position = pair[2 * i];
        end = pair[2 * i + 1];
        result = 0;
    } else {
        // White lies between the end of the pair before and the start of this one; before the
        // first pair it begins at the line's start.
        position = i == 0 ? 0 : pair[2 * i - 1];
        end = pair[2 * i];
        result = 1;
    }
    // Row records reach to the end of the padding, so a run may go past the page. At a width of
    // 100, a run 90-128 is reported as 90-100.
    position = std::min(position, limit);
    end = std::min(end, limit);
    return result;
}

// Positions outside the page give an empty white run, at 0 before the page and at the width behind
// it. A caller walking along a row by setting x to end must therefore stop at the width, where end
// no longer advances.
int CRleImage::GetRowRun(int& x, int& end, int y) const {
    const int width = m_bitmap->width;
    if (y < 0 || y >= m_bitmap->height || x < 0) {
        x = end = 0;
        return 1;
    }
    if (x >= width) {
        x = end = width;
        return 1;
    }
    return FindRunInRecord(x, end, GetRowRecord(y), width);
}

int CRleImage::GetColumnRun(int x, int& y, int& end) const {
    const int height = m_bitmap->height;
    if (x < 0 || x >= m_bitmap->width || y < 0) {
        y = end = 0;
        return 1;
    }
    if (y >= height) {
        y = end = height;
        return 1;
    }
    return FindRunInRecord(y, end, GetColumnRecord(x), height);
}

namespace {

// Right and bottom are exclusive, so they may equal the page's size; empty and inverted boxes are
// refused, which gives ProjectLines its one line at least.
bool BoxInsidePage(const TShortRect& box, int width, int height) {
    return box.top >= 0 && box.left >= 0 && box.bottom <= height && box.right <= width &&
           box.top < box.bottom && box.left < box.right;
}

// The projection of lines (at least one) whose black counts countOf(i) gives: each count into buffer, their
// minimum (starting from length, the most a line holds), maximum and rounded mean. Returns the sum.
template <class TCountOf>
int64_t ProjectLines(int lines, int length, TCountOf countOf, int& min, int& max, int& mean,
                     std::span<int16_t> buffer) {
    // Only min is set here; max must come in as 0 from the caller.
    min = length;
    int64_t sum = 0;
    for (int i = 0; i < lines; ++i) {
        const int count = countOf(i);
        buffer[size_t(i)] = int16_t(count);
        min = std::min(min, count);
        max = std::max(max, count);
        sum += count;
    }
    // Adding half the number of lines rounds to nearest: a sum of 7 over 2 lines gives (7 + 1) / 2
    // = 4.
    mean = int((sum + lines / 2) / lines);
    return sum;
}

} // namespace

// Returns the spread between the fullest and the emptiest row. Zero can mean equal rows or a
// refused call (a box not inside the page, a buffer too short, no table); in the refused case the
// buffer is left unwritten.
int CRleImage::GetRowProjection(const TShortRect& box, int& min, int& max, int& mean,
                                std::span<int16_t> buffer) const {
    min = max = mean = 0;
    const int rows = box.bottom - box.top;
    if (!BoxInsidePage(box, m_bitmap->width, m_bitmap->height) || buffer.size() < size_t(rows) ||
        m_rowTable.empty())
        return 0;
    ProjectLines(
        rows, box.right - box.left,
        [&](int i) { return CountRecordBlack(box.left, box.right, GetRowRecord(box.top + i)); }, min, max,
        mean, buffer);
    return max - min;
}

int CRleImage::GetColumnProjection(const TShortRect& box, int& min, int& max, int& mean,
                                   std::span<int16_t> buffer, int* total) const {
    min = max = mean = 0;
    if (total)
        *total = 0;
    const int columns = box.right - box.left;
    if (!BoxInsidePage(box, m_bitmap->width, m_bitmap->height) || buffer.size() < size_t(columns) ||
        m_columnTable.empty())
        return 0;
    const int64_t sum = ProjectLines(
        columns, box.bottom - box.top,
        [&](int i) { return CountRecordBlack(box.top, box.bottom, GetColumnRecord(box.left + i)); }, min, max,
        mean, buffer);
    // The sum is kept in 64 bits and capped, so a very large box cannot wrap to a negative total.
    if (total)
        *total = int(std::min<int64_t>(sum, INT32_MAX));
    return max - min;
}

int CRleImage::CountBlackByColumns(const TBox& box, std::span<int16_t> buffer) const {
    int min, max, mean, total = 0;
    GetColumnProjection(ShortRectFromBox(box), min, max, mean, buffer, &total);
    return total;
}

// Takes the direction with fewer lines, so a box 5 wide and 40 high costs 5 column lookups instead
// of 40 row lookups. The buffer therefore needs room only for the shorter side, and afterwards
// holds columns or rows depending on the box's shape.
int CRleImage::CountBlack(const TBox& box, std::span<int16_t> buffer) const {
    const TShortRect rect = ShortRectFromBox(box);
    int min, max, mean, count;
    if (box.width < box.height) {
        GetColumnProjection(rect, min, max, mean, buffer);
        count = rect.right - rect.left;
    } else {
        GetRowProjection(rect, min, max, mean, buffer);
        count = rect.bottom - rect.top;
    }
    // Covers a blank box and a refused projection alike; in the second case the buffer holds no
    // counts of this box and must not be summed.
    if (max == 0)
        return 0;
    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += buffer[size_t(i)];
    return int(std::min<int64_t>(sum, INT32_MAX));
}

// Sums the ink of a slanted band: in each column, the segment's thickness in pixels downwards from
// the line's y. Returns -1 when the segment is too wide for the limit or the buffer, and 0 when x1
// lies left of x0. Columns outside the page have no record and count as 0.
int CRleImage::CountBlackAlongSegment(const TLocSegment& segment, std::span<int16_t> buffer) const {
    const int64_t columns = int64_t(segment.x1) - segment.x0 + 1;
    if (columns > kMaxSegmentColumns || columns > int64_t(buffer.size()))
        return -1;
    if (columns <= 0)
        return 0;
    std::vector<int> ys(size_t(columns), 0);
    TraceDigitalLine(segment.x0, segment.y0, segment.x1, segment.y1, ys, segment.x0);
    int sum = 0;
    for (int i = 0; i < int(columns); ++i) {
        const int y = ys[size_t(i)];
        // The lower edge is computed in 64 bits and capped, as y plus the thickness could overflow
        // an int.
        const int count =
            CountRecordBlack(y, int(std::min<int64_t>(int64_t(y) + segment.thickness, INT32_MAX)),
                             GetColumnRecord(segment.x0 + i));
        buffer[size_t(i)] = int16_t(count);
        sum += count;
    }
    return sum;
}

// Left and top are raised to 0 but not lowered to the page's size. A rectangle wholly to the
// right, such as 120-150 on a page 100 wide, becomes 120-100, which BoxInsidePage then refuses as
// empty.
void CRleImage::ClipShortRectToPage(TShortRect& rect) const {
    const int width = m_bitmap->width, height = m_bitmap->height;
    rect.left = int16_t(std::max<int>(rect.left, 0));
    rect.top = int16_t(std::max<int>(rect.top, 0));
    rect.right = int16_t(std::clamp<int>(rect.right, 0, width));
    rect.bottom = int16_t(std::clamp<int>(rect.bottom, 0, height));
}

void CRleImage::ClipRectToPage(TPixelRect& rect) const {
    const int width = m_bitmap->width, height = m_bitmap->height;
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::clamp(rect.right, 0, width);
    rect.bottom = std::clamp(rect.bottom, 0, height);
}

// Stores the line's y for each x at ys[x - base]; points outside the span are skipped, so entries
// the line does not reach keep the caller's values. Where several points share an x, the last one
// visited remains.
int TraceDigitalLine(int x0, int y0, int x1, int y1, std::span<int> ys, int base) {
    return int(ForEachDigitalLinePoint(x0, y0, x1, y1, [&](int32_t x, int32_t y) {
        const int64_t index = int64_t(x) - base;
        if (index >= 0 && index < int64_t(ys.size()))
            ys[size_t(index)] = y;
    }));
}
