#pragma once

// What the grid tests share: a document with a real score, the document settings the grid reads (starting
// number 8242, clefs shown 8254, play as written 8321), an instrument list for the staves' voices, a dump of
// a whole grid (ids, slots, links, barlines, numbers and values) that edit tests compare before and after, a
// check that the cells of a grid agree, and a builder of hand-made record bytes.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

class CGridTestDocument : public CDocumentContext {
public:
    CGridTestDocument() : instruments(&counter), score(std::make_unique<CScore>()) {
        settings.CreatePreferenceSet(false);
        settings.AddInt(CSystemManager::kPreferenceStartingNumber, false, 1);
        settings.AddInt(8254, false, 0);
        settings.AddInt(CSystem::kPreferencePlayAsWritten, false, 0);
        score->SetDocument(this);
    }
    ~CGridTestDocument() override { score.reset(); }

    CScore* GetScore() override { return score.get(); }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    IPropertiesOwner* GetSettings() override { return &settings; }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    // Adds a part whose grid has the staves and columns (single barlines, ids from the counter).
    CPart* AddPart(int32_t partId, int staffCount, int systemCount) {
        auto part = std::make_unique<CPart>(partId);
        part->SetScore(score.get());
        CSystemManager* grid = part->GetSystemManager();
        for (int row = 0; row < staffCount; ++row)
            grid->CreateStaff(0, 0, row);
        for (int column = 0; column < systemCount; ++column)
            grid->InsertSystemAt(column, CSystem::kDefaultWidth, CBarlineChunk::TypeSingle);
        CPart* added = part.get();
        score->AddPart(std::move(part));
        return added;
    }
    CSystemManager* Grid(int part = 0) const { return score->GetPart(part)->GetSystemManager(); }
    CMeasure* Measure(int column, int row) const { return Grid()->GetSystem(column)->GetMeasure(row); }

    ObjectIdCounter counter{0};
    IPropertiesOwner settings;
    CMidiInstrumentList instruments;
    std::unique_ptr<CScore> score;
};

// A clef chunk with a kind at a position, attached to the measure; the staff relinks its clefs.
inline CClefChunk* AddClef(CMeasure& measure, int32_t id, int32_t position, int32_t kind) {
    auto clef = std::make_unique<CClefChunk>(id);
    clef->SetMeasurePosition(position);
    clef->SetKind(kind);
    CClefChunk* added = clef.get();
    measure.AddChunk(clef.release());
    if (measure.GetStaff())
        measure.GetStaff()->RelinkClefs();
    return added;
}

// A plain measure chunk of the tag at a position.
inline CMeasureChunk* AddTagged(CMeasure& measure, uint32_t tag, int32_t id, int32_t position) {
    auto chunk = std::make_unique<CMeasureChunk>(tag, id);
    chunk->SetMeasurePosition(position);
    CMeasureChunk* added = chunk.get();
    measure.AddChunk(chunk.release());
    return added;
}

inline int32_t IdOf(const CScoreObject* object) {
    return object ? object->GetId() : 0;
}

// Everything a grid edit may touch, as text: equal dumps mean equal grids.
// A tag's four characters.
inline std::string TagText(uint32_t tag) {
    return {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
}

// The voice slots of a vertical event: per occupied slot its chunk id, tag, note value, dots and beam, and
// the position words and accidentals of a chord's heads.
inline void DumpVoices(std::ostream& out, const CVerticalEventChunk& event) {
    out << '[';
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        const CDurationChunk* chunk = event.GetVoiceChunk(slot);
        if (!chunk)
            continue;
        out << " v" << slot << ' ' << IdOf(chunk) << TagText(chunk->GetTag()) << ' ' << chunk->GetNoteValue()
            << '.' << chunk->GetDots() << " beam " << IdOf(chunk->GetBeam());
        if (const auto* chord = dynamic_cast<const CStemChunk*>(chunk)) {
            for (int n = 0; n < chord->GetNoteCount(); ++n)
                out << " h" << IdOf(chord->GetNoteAt(n)) << ':' << chord->GetNoteAt(n)->GetPositionWord()
                    << '/' << int(chord->GetNoteAt(n)->GetAccidentalFlags());
        }
    }
    out << ']';
}

// The staff's own program of each voice slot (-1 for an empty slot), then the notes of its drum kits.
inline void DumpProgramsAndDrums(std::ostream& out, const CStaff& staff) {
    for (int voice = 0; voice < CStaff::kVoiceCount; ++voice) {
        const CMidiInstrument* instrument = staff.GetVoiceInstrumentSlot(voice);
        out << ' ' << (instrument ? int(instrument->GetOwnProgram()) : -1);
    }
    out << " drums";
    for (const CDrumKitTable::Kit& kit : staff.GetDrumKits().GetKits())
        for (uint8_t note : kit)
            out << ' ' << int(note);
}

inline std::string DumpGrid(const CSystemManager& grid) {
    std::ostringstream out;
    for (int row = 0; row < grid.GetStaffCount(); ++row) {
        const CStaff* staff = grid.GetStaff(row);
        out << "staff " << IdOf(staff);
        if (!staff) {
            out << '\n';
            continue;
        }
        out << " row " << staff->GetRowIndex() << " ossia " << staff->GetOssiaKind() << " flags "
            << staff->GetGroupFlags() << " name '" << staff->GetOwnName() << "' abbr '"
            << staff->GetOwnAbbreviation() << "' entry " << staff->GetInstrumentIndex() << " programs";
        DumpProgramsAndDrums(out, *staff);
        out << " measures";
        for (int i = 0; i < staff->GetMeasureCount(); ++i)
            out << ' ' << IdOf(staff->GetMeasure(i));
        // In the staff's order, which is the order they are saved in.
        out << " spanning";
        for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
            const CLongChunkData* data = staff->GetLongChunk(i);
            out << ' ' << IdOf(data) << TagText(data->GetTag());
            if (const auto* beam = dynamic_cast<const CBeamChunkData*>(data)) {
                out << '(';
                for (const CDurationChunk* chord : beam->GetStems())
                    out << ' ' << IdOf(chord);
                out << ')';
            }
        }
        out << '\n';
    }
    for (int column = 0; column < grid.GetSystemCount(); ++column) {
        const CSystem* system = grid.GetSystem(column);
        out << "system " << IdOf(system);
        if (!system) {
            out << '\n';
            continue;
        }
        const CBarlineChunk* left = system->GetLeftBarline();
        const CBarlineChunk* right = system->GetRightBarline();
        out << " column " << system->GetColumnIndex() << " width " << system->GetStoredWidth() << " rest "
            << system->GetMultiRestCount() << " meter " << IdOf(system->GetTimeSignature()) << " props";
        for (int i = 0; i < CSystem::PropertyCount; ++i)
            out << ' ' << system->GetProperty(i);
        out << " left " << IdOf(left);
        if (left)
            out << '(' << IdOf(left->GetLeftSystem()) << ',' << IdOf(left->GetRightSystem()) << ",#"
                << left->GetMeasureNumber() << ",t" << left->GetType() << ",m" << left->GetEndingMask()
                << ",e" << left->GetEndingEnd() << ')';
        out << " right " << IdOf(right);
        if (right)
            out << '(' << IdOf(right->GetLeftSystem()) << ',' << IdOf(right->GetRightSystem()) << ",#"
                << right->GetMeasureNumber() << ",t" << right->GetType() << ",m" << right->GetEndingMask()
                << ",e" << right->GetEndingEnd() << ')';
        out << '\n';
        for (int row = 0; row < system->GetMeasureCount(); ++row) {
            const CMeasure* measure = system->GetMeasure(row);
            out << "  measure " << IdOf(measure);
            if (!measure) {
                out << '\n';
                continue;
            }
            out << " system " << IdOf(measure->GetSystem()) << " staff " << IdOf(measure->GetStaff())
                << " visible " << measure->IsVisible() << " repeat " << measure->IsRepeatLast() << " params";
            for (int i = 0; i < CMeasure::ParamCount; ++i)
                out << ' ' << measure->GetParam(i);
            const tagRecogRect rect = measure->GetRecognitionRect();
            out << " rect " << rect.page << ':' << rect.left << ',' << rect.top << ',' << rect.right << ','
                << rect.bottom << " clefs " << IdOf(measure->GetStartClef()) << '/'
                << IdOf(measure->GetEndClef()) << " key " << IdOf(measure->GetKeySignature()) << " chunks";
            // Pieces of spanning symbols are rebuilt, never saved: their order in the list means nothing, so
            // they follow the other chunks by id.
            std::vector<std::pair<int32_t, int32_t>> pieces;
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                const CMeasureChunk* chunk = measure->GetChunk(i);
                if ((chunk->GetTag() & 0xFF) == '~') {
                    pieces.emplace_back(IdOf(chunk), chunk->GetPosition());
                    continue;
                }
                out << ' ' << IdOf(chunk) << '@' << chunk->GetPosition();
                if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk))
                    DumpVoices(out, *event);
            }
            std::sort(pieces.begin(), pieces.end());
            for (const auto& [id, position] : pieces)
                out << " ~" << id << '@' << position;
            out << '\n';
        }
    }
    return out.str();
}

// Record bytes written by hand, big-endian, as the record tables give them.
struct CRecordBytes {
    std::vector<uint8_t> bytes;

    CRecordBytes& U8(uint32_t value) {
        bytes.push_back(uint8_t(value));
        return *this;
    }
    CRecordBytes& U16(uint32_t value) {
        bytes.push_back(uint8_t(value >> 8));
        bytes.push_back(uint8_t(value));
        return *this;
    }
    CRecordBytes& U32(uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(value >> shift));
        return *this;
    }
    CRecordBytes& Tag(const char (&text)[5]) { return U32(MakeTag(text)); }
    // A string as the stream stores it: kind 3 (UTF-8), u16 length, the bytes.
    CRecordBytes& Text(const std::string& text) {
        U8(3).U16(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    CRecordBytes& Raw(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // Tag, length of the whole record (header included), id, then the body.
    static CRecordBytes Record(const char (&tag)[5], int32_t id, const CRecordBytes& body) {
        CRecordBytes record;
        record.Tag(tag).U16(uint32_t(10 + body.bytes.size())).U32(uint32_t(id));
        return record.Raw(body.bytes);
    }
};

inline std::vector<uint8_t> WrittenBytes(const CZudWriter& writer) {
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

// A reader over a stream of the given version whose first record is the given one, positioned at the start
// of the record's body.
class CRecordReader {
public:
    CRecordReader(uint16_t version, const std::vector<uint8_t>& record, CDocumentContext* document) {
        for (uint8_t byte : std::vector<uint8_t>{'Z', 'U', 'D', ' ', uint8_t(version >> 8), uint8_t(version)})
            m_writer.WriteU8(byte);
        for (uint8_t byte : record)
            m_writer.WriteU8(byte);
        m_reader = std::make_unique<CZudReader>(m_writer, document);
        m_reader->ReadHeader();
        m_reader->Skip(10);
    }
    CZudReader& operator*() { return *m_reader; }
    CZudReader* operator->() { return m_reader.get(); }

private:
    CZudWriter m_writer;
    std::unique_ptr<CZudReader> m_reader;
};

// Every row and column index equals its position, every staff has one slot per system and every system one
// per staff, and the two sides of each cell agree.
inline void ExpectConsistentCells(const CSystemManager& grid) {
    for (int row = 0; row < grid.GetStaffCount(); ++row) {
        const CStaff* staff = grid.GetStaff(row);
        ASSERT_NE(staff, nullptr);
        EXPECT_EQ(staff->GetRowIndex(), row);
        EXPECT_EQ(staff->GetMeasureCount(), grid.GetSystemCount());
    }
    for (int column = 0; column < grid.GetSystemCount(); ++column) {
        const CSystem* system = grid.GetSystem(column);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->GetColumnIndex(), column);
        ASSERT_EQ(system->GetMeasureCount(), grid.GetStaffCount());
        for (int row = 0; row < grid.GetStaffCount(); ++row) {
            CMeasure* measure = system->GetMeasure(row);
            EXPECT_EQ(grid.GetStaff(row)->GetMeasure(column), measure);
            if (measure) {
                EXPECT_EQ(measure->GetSystem(), system);
                EXPECT_EQ(measure->GetStaff(), grid.GetStaff(row));
            }
        }
    }
}
