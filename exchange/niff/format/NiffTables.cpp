/*
 * Builds and serialises NIFF setup chunks: the fixed chunk-length table in two layouts, the string
 * table and the RIFF info texts. Adding text updates the lengths of the chunk and its ancestors at
 * once, so texts have to go in before the tree is written. The Write methods change nothing: each
 * lets the base class write first, then appends its own body. Pad bytes count towards the
 * ancestors' lengths, not the chunk's own.
 */
#include "exchange/niff/format/NiffTables.h"

#include <array>
#include <limits>

namespace {

// The chunk-length table: kind, fixed length in 6a, in 6b (−1: variable body).
constexpr std::array<SNiffLengthEntry, 41> kLengthTable = {{
    {MakeFourCC("acdl"), 1, 1},   {MakeFourCC("altg"), 3, 5},   {MakeFourCC("arpg"), 1, 1},
    {MakeFourCC("artc"), 2, 2},   {MakeFourCC("augd"), 0, 0},   {MakeFourCC("barl"), 4, 4},
    {MakeFourCC("beam"), 2, 2},   {MakeFourCC("chrd"), 2, 4},   {MakeFourCC("clef"), 3, 3},
    {MakeFourCC("clt "), -1, -1}, {MakeFourCC("dynm"), 1, 1},   {MakeFourCC("fing"), 1, 1},
    {MakeFourCC("fntd"), 9, 11},  {MakeFourCC("glis"), 0, 0},   {MakeFourCC("gtgr"), 4, 6},
    {MakeFourCC("hrpn"), 1, 1},   {MakeFourCC("keys"), 1, 1},   {MakeFourCC("lyrc"), 3, 5},
    {MakeFourCC("nnfo"), 14, 14}, {MakeFourCC("note"), 6, 6},   {MakeFourCC("octv"), 5, 7},
    {MakeFourCC("ornm"), 2, 2},   {MakeFourCC("part"), 10, 14}, {MakeFourCC("pghd"), 0, 0},
    {MakeFourCC("pren"), 1, 1},   {MakeFourCC("pdlp"), 1, 1},   {MakeFourCC("rept"), 3, 3},
    {MakeFourCC("rest"), 6, 6},   {MakeFourCC("slur"), 0, 0},   {MakeFourCC("stbl"), -1, -1},
    {MakeFourCC("stem"), 0, 0},   {MakeFourCC("sthd"), 0, 0},   {MakeFourCC("stfg"), 5, 5},
    {MakeFourCC("syhd"), 0, 0},   {MakeFourCC("text"), 2, 4},   {MakeFourCC("tie "), 0, 0},
    {MakeFourCC("time"), 2, 2},   {MakeFourCC("tmlo"), 2, 2},   {MakeFourCC("tmpo"), 8, 10},
    {MakeFourCC("tmsl"), 5, 5},   {MakeFourCC("tupl"), 0, 0},
}};

// Each entry takes 8 bytes, so 41 entries fill the 328 bytes that both table classes pass to their
// constructor; adding or removing an entry means changing that number too. For "altg" the second
// value is 3, or 5 with longLayouts.
void WriteLengthTable(std::vector<uint8_t>& out, bool longLayouts) {
    for (const SNiffLengthEntry& entry : kLengthTable) {
        NiffAppendLong(out, entry.id);
        // The cast turns −1 into 0xFFFFFFFF, the same 32 bits as the signed value.
        NiffAppendLong(out, uint32_t(longLayouts ? entry.length6b : entry.length6a));
    }
}

} // namespace

std::span<const SNiffLengthEntry> NiffChunkLengthTable() {
    return kLengthTable;
}

void chk_LengthTbl::Write(std::vector<uint8_t>& out) const {
    chunk::Write(out);
    WriteLengthTable(out, false);
}

void chk_lLengthTbl::Write(std::vector<uint8_t>& out) const {
    chunk::Write(out);
    WriteLengthTable(out, true);
}

int32_t chk_StringTbl::AddString(std::string_view text, bool longOffsets) {
    const auto found = m_offsets.find(text);
    if (found != m_offsets.end()) {
        const int32_t offset = found->second;
        if (longOffsets || offset <= std::numeric_limits<int16_t>::max())
            return offset;
    }

    // Offsets are signed 32-bit: a table that would pass that cannot be addressed.
    const uint64_t grown = uint64_t(m_body.size()) + text.size() + 1;
    if (grown > uint64_t(std::numeric_limits<int32_t>::max()))
        return -1;
    // The new text starts where the body ends: in an empty table "ab" gets 0 and, with its NUL,
    // moves the next text to 3.
    const int32_t offset = int32_t(m_body.size());
    try {
        // Both steps that can run out of memory come before the body or any length changes. With
        // the space reserved, the appends below need no allocation, so the map cannot name a text
        // that is missing from the body.
        m_body.reserve(size_t(grown));
        if (found == m_offsets.end())
            m_offsets.emplace(std::string(text), offset);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    m_body.append(text);
    m_body.push_back('\0');
    AddLength(uint32_t(text.size() + 1));

    // The ancestors count this chunk's pad byte exactly while the body's length is odd.
    const bool odd = (m_body.size() & 1) != 0;
    // The flag makes the parent change just when the parity flips: "ab" gives 3 bytes and adds a
    // pad, then "abc" gives 7 and leaves it, then an empty text gives 8 and removes it.
    if (odd && !m_padCounted) {
        if (GetParent() != nullptr)
            GetParent()->AddLength(1);
        m_padCounted = true;
    } else if (!odd && m_padCounted) {
        if (GetParent() != nullptr)
            GetParent()->SubtractLength(1);
        m_padCounted = false;
    }
    return offset;
}

void chk_StringTbl::Write(std::vector<uint8_t>& out) const {
    chunk::Write(out);
    out.insert(out.end(), m_body.begin(), m_body.end());
    if (GetPad() != 0)
        out.push_back(0);
}

void chk_RiffInfoBase::SetText(std::string_view text) {
    std::string stored(text); // may throw; nothing has changed yet
    // GetPad follows the current length, so the old pad is taken out before the length shrinks and
    // the new one is added after it has grown. Replacing "ab" with "abc" takes 1 and 3 from the
    // ancestors, then adds 4 with no pad.
    if (m_hasText) {
        // Take the earlier text and its pad byte out again.
        if (GetParent() != nullptr && GetPad() != 0)
            GetParent()->SubtractLength(1);
        SubtractLength(uint32_t(m_text.size() + 1));
    }
    m_text = std::move(stored);
    m_hasText = true;
    AddLength(uint32_t(m_text.size() + 1));
    if (GetParent() != nullptr && GetPad() != 0)
        GetParent()->AddLength(1);
}

void chk_RiffInfoBase::Write(std::vector<uint8_t>& out) const {
    chunk::Write(out);
    // An empty text that was set still writes its NUL; a chunk without SetText has no body.
    if (m_hasText) {
        out.insert(out.end(), m_text.begin(), m_text.end());
        out.push_back(0);
    }
    if (GetPad() != 0)
        out.push_back(0);
}
