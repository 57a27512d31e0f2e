#pragma once

// A NIFF writer set up to walk placed records written by hand, for the symbol writer tests: a container
// with its length table, string table and one page, system and staff list; records given in NIFF units;
// the staff walk's loop over them; the bytes read back with NiffBytes. Model objects are built detached
// (chords, events, spanning symbols without a measure), as the writers only read them.

#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/niff/export/Zud_FIN.h"
#include "exchange/niff/format/FinScore.h"
#include "score/model/NoteChunk.h"
#include "score/model/ScoreObject.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "tests/exchange/niff/export/NiffBytes.h"

namespace niff_test {

// Page units that the writer converts back to the NIFF value n (v × 300 / 9144, truncated toward zero).
inline int32_t PageUnits(int32_t n) {
    const int64_t scaled = int64_t(n) * 9144;
    return int32_t(n >= 0 ? (scaled + 299) / 300 : (scaled - 299) / 300);
}

// Staff step s of the own staff as a note head's position word.
constexpr int32_t OwnStep(int32_t step) {
    return 0x88000 + step;
}

// Tag ids of NIFF 6b.
enum : uint8_t {
    kAbsPlace = 1,
    kAnchorOvr = 3,
    kBezierIn = 5,
    kBezierOut = 6,
    kFontID = 13,
    kGraceNote = 14,
    kHeight = 17,
    kID = 18,
    kInvisible = 19,
    kLogPlace = 22,
    kMEndSys = 25,
    kMStartSys = 26,
    kNumFlags = 27,
    kNumNodes = 28,
    kSlashed = 37,
    kSmallSize = 38,
    kTieDir = 44,
    kTupletDes = 45,
    kVoiceID = 47,
    kWidth = 48,
};

struct SFlavour {
    bool longOffsets = false;
    bool ffin = false;
    bool sibC = false;
};

class CWalkHarness : public CZud_FIN {
public:
    static constexpr int32_t kStaffHeight = 100;

    explicit CWalkHarness(SFlavour flavour = {}) {
        m_longOffsets = flavour.longOffsets;
        m_ffin = flavour.ffin;
        m_sibC = flavour.sibC;
        m_container = std::make_unique<finscore>(flavour.ffin ? finscore::kFormFfin : finscore::kFormNiff);
        finlist* setup = m_container->GetSetup();
        if (flavour.longOffsets)
            m_container->NewlLengthTbl(setup);
        else
            m_container->NewLengthTbl(setup);
        m_strings = m_container->NewStringTbl(setup);
        m_container->NewPage();
        m_container->NewSystem();
        m_container->NewStaff();
        m_timings.assign(1, CStaffTiming());
        m_timing = &m_timings[0];
        m_staffHeight = kStaffHeight;
    }

    // A record of the object with its box (and x, the box's left by default) in NIFF units; its index.
    int Add(CChunk* object, uint32_t type, int32_t left, int32_t top = 0, int32_t right = INT_MIN,
            int32_t bottom = INT_MIN, int32_t x = INT_MIN) {
        CPlacedRecord record;
        record.object = object;
        record.type = type;
        record.left = PageUnits(left);
        record.top = PageUnits(top);
        record.right = PageUnits(right == INT_MIN ? left : right);
        record.bottom = PageUnits(bottom == INT_MIN ? top : bottom);
        record.x = PageUnits(x == INT_MIN ? left : x);
        m_cursor.AppendRecord(record);
        return m_cursor.GetRecordCount() - 1;
    }
    // Records of a chord and its heads, the chord's box given.
    void AddChord(CStemChunk* chord, int32_t left, int32_t top, int32_t right, int32_t bottom) {
        Add(chord, MakeTag("stem"), left, top, right, bottom);
        for (int i = 0; i < chord->GetNoteCount(); ++i)
            Add(chord->GetNoteAt(i), MakeTag("note"), left, top, right, bottom);
    }
    // A slur marker's record with its four control points (x, y pairs, NIFF units).
    int AddSlurMarker(CChunk* marker, uint32_t type, const std::array<int32_t, 8>& points) {
        CPlacedRecord record;
        record.object = marker;
        record.type = type;
        for (size_t i = 0; i < points.size(); ++i)
            record.points[i] = PageUnits(points[i]);
        record.hasPoints = true;
        m_cursor.AppendRecord(record);
        return m_cursor.GetRecordCount() - 1;
    }

    // The staff walk's loop from the first record on; false when a handler stopped the export.
    bool Walk() {
        for (int i = 0; i < m_cursor.GetRecordCount(); ++i) {
            m_cursor.SetCurrentRecord(i);
            bool stop = false;
            if (!HandleRecord(i, stop) && stop)
                return false;
            if (m_failed)
                return false;
        }
        return true;
    }
    // The next staff line of the next system: fresh records, origins and chord; ids and queues go on.
    void NextSystem() {
        m_cursor.ClearRecords();
        m_container->NewSystem();
        m_container->NewStaff();
        m_eventOriginX = 0;
        m_measureOriginX = 0;
        m_currentChord = nullptr;
        m_currentDuration = nullptr;
        m_grace.Clear();
    }

    NiffBytes Bytes() const { return NiffBytes(m_container->GetBytes()); }
    CStaffTiming& Timing() { return *m_timing; }
    void SetLastNiffId(int32_t id) { m_lastNiffId = id; }
    void SetStaffHeight(int32_t height) { m_staffHeight = height; }
};

// The chunks of every staff list in file order, and their ids as text.
inline std::vector<const NiffChunk*> StaffChunks(const NiffBytes& bytes, uint32_t id = 0) {
    std::vector<const NiffChunk*> found;
    for (const NiffChunk* staff : bytes.FindAll("data/page/syst/staf"))
        for (const NiffChunk* chunk : NiffBytes::Children(*staff, id))
            found.push_back(chunk);
    return found;
}
inline std::vector<std::string> StaffKinds(const NiffBytes& bytes) {
    std::vector<std::string> kinds;
    for (const NiffChunk* chunk : StaffChunks(bytes))
        kinds.push_back(FourccText(chunk->id));
    return kinds;
}

// A tag's two SHORTs (or one) as text: "h,v"; "-" when the chunk lacks the tag.
inline std::string Shorts(const NiffBytes& bytes, const NiffChunk& chunk, uint8_t tag) {
    auto found = bytes.FindTag(chunk, tag);
    if (!found)
        return "-";
    std::string text = std::to_string(found->Short(0));
    for (size_t at = 2; at + 1 < found->value.size(); at += 2)
        text += "," + std::to_string(found->Short(at));
    return text;
}
inline std::string Bytes3(const NiffBytes& bytes, const NiffChunk& chunk, uint8_t tag) {
    auto found = bytes.FindTag(chunk, tag);
    if (!found)
        return "-";
    std::string text;
    for (size_t i = 0; i < found->value.size(); ++i)
        text += (i ? "," : "") + std::to_string(int(found->value[i]));
    return text;
}
inline bool HasTag(const NiffBytes& bytes, const NiffChunk& chunk, uint8_t tag) {
    return bytes.FindTag(chunk, tag).has_value();
}

// Detached model objects with ids of their own.
class CModelBuilder {
public:
    std::unique_ptr<CStemChunk> Chord(int code, const std::vector<int32_t>& steps, int dots = 0,
                                      bool stemDown = false) {
        auto chord = std::make_unique<CStemChunk>(++m_id, code, dots);
        for (int32_t step : steps)
            chord->CreateNote(++m_id)->SetPosition(OwnStep(step), true);
        chord->SortNotes();
        if (stemDown)
            chord->SetStemLength(-1792);
        return chord;
    }
    // A vertical event that owns a chord of the code in voice 0; the chord through `chord`.
    std::unique_ptr<CVerticalEventChunk> Event(int code, CStemChunk*& chord, bool grace = false) {
        auto event = std::make_unique<CVerticalEventChunk>(++m_id);
        event->SetGrace(grace);
        auto owned = Chord(code, {4});
        chord = owned.get();
        int32_t voice = 0;
        EXPECT_TRUE(event->TakeVoiceChunk(owned.release(), voice));
        return event;
    }
    int32_t NextId() { return ++m_id; }

private:
    int32_t m_id = 1000;
};

} // namespace niff_test
