#pragma once

// A score built in code on a grid test document: parts whose staves start with a treble clef, vertical
// events with chords and rests in their voice slots, and the refresh of links, pitches and event times that
// follows the building. The exchange tests (MusicXML, NIFF) build their scores with it.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "tests/score/structure/GridTestDocument.h"

class CGridScoreBuilder {
public:
    explicit CGridScoreBuilder(CGridTestDocument& document) : m_document(document) {}

    // Staff step s on the own staff as a note head's position word (step 0 is the bottom line).
    static constexpr int32_t OwnStep(int32_t step) { return 0x88000 + step; }

    // A part whose staves have the ossia kinds (0 a regular staff), each starting with a treble clef, with
    // the columns (single barlines); its id is 90000 plus the parts before it.
    CPart* BuildPart(const std::vector<int32_t>& ossiaKinds, int systemCount) {
        auto owned = std::make_unique<CPart>(90000 + m_document.score->GetPartCount());
        owned->SetScore(m_document.score.get());
        CSystemManager* grid = owned->GetSystemManager();
        for (size_t row = 0; row < ossiaKinds.size(); ++row)
            grid->CreateStaff(0, ossiaKinds[row], int(row));
        for (int column = 0; column < systemCount; ++column)
            grid->InsertSystemAt(column, CSystem::kDefaultWidth, CBarlineChunk::TypeSingle);
        CPart* part = owned.get();
        m_document.score->AddPart(std::move(owned));
        for (size_t row = 0; row < ossiaKinds.size(); ++row) {
            CStaff* staff = part->GetSystemManager()->GetStaff(int(row));
            AddClef(*staff->GetMeasure(0), ++m_document.counter, 0, CClefChunk::KindTreble);
        }
        return part;
    }
    CPart* BuildPart(int staffCount, int systemCount) {
        return BuildPart(std::vector<int32_t>(size_t(staffCount), 0), systemCount);
    }

    CVerticalEventChunk* AddEvent(CMeasure* measure, int32_t position) {
        auto event = std::make_unique<CVerticalEventChunk>(++m_document.counter);
        event->SetMeasurePosition(position);
        CVerticalEventChunk* added = event.get();
        EXPECT_TRUE(measure->AddChunk(event.release()));
        return added;
    }
    // A chord of the note-value code and dots with one head per own-staff step, in the voice slot.
    CStemChunk* AddChord(CVerticalEventChunk* event, int32_t voice, int code, std::vector<int32_t> steps,
                         int dots = 0) {
        auto chord = std::make_unique<CStemChunk>(++m_document.counter, code, dots);
        for (int32_t step : steps)
            chord->CreateNote(++m_document.counter)->SetPosition(OwnStep(step), true);
        chord->SortNotes();
        CStemChunk* added = chord.get();
        added->SetVoiceIndex(voice);
        EXPECT_TRUE(event->TakeVoiceChunk(chord.release(), voice));
        return added;
    }
    CRestChunk* AddRest(CVerticalEventChunk* event, int32_t voice, int code, int dots = 0) {
        auto rest = std::make_unique<CRestChunk>(++m_document.counter, code, dots);
        CRestChunk* added = rest.get();
        added->SetVoiceIndex(voice);
        EXPECT_TRUE(event->TakeVoiceChunk(rest.release(), voice));
        return added;
    }

    // Brings clef and key links, measure numbers, event times and pitches up to date after building.
    void Refresh() {
        for (int p = 0; p < m_document.score->GetPartCount(); ++p) {
            CSystemManager* grid = m_document.score->GetPart(p)->GetSystemManager();
            for (int row = 0; row < grid->GetStaffCount(); ++row) {
                grid->GetStaff(row)->RelinkClefs();
                grid->GetStaff(row)->LinkKeySignatures();
            }
            grid->RenumberMeasures();
            for (int column = 0; column < grid->GetSystemCount(); ++column) {
                CSystem* system = grid->GetSystem(column);
                system->ComputeEventTimes(false);
                for (int row = 0; row < system->GetMeasureCount(); ++row) {
                    system->GetMeasure(row)->UpdatePitchContext();
                    system->GetMeasure(row)->RefreshNotePitches();
                }
            }
        }
    }

private:
    CGridTestDocument& m_document;
};
