// Playback styles: the styles group's list and reference counts, swing of beamed eighths and the randomiser,
// on scores built with the editor's own edits and followed by their sequence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiRandomStyle.h"
#include "midi/model/MidiStyle.h"
#include "midi/model/MidiStylesGroup.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/StyleSwing.h"
#include "score/model/StemChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/undo/Operation.h"

namespace {

// A style that tells when it dies.
class CCountedStyle : public CMidiStyle {
public:
    CCountedStyle(int32_t kind, int* destroyed) : CMidiStyle(kind, -1), m_destroyed(destroyed) {}
    ~CCountedStyle() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

TEST(MidiStylesGroup, KeepsTheRandomiserLastAndCountsReferences) {
    int destroyed = 0;
    auto* swing = new CCountedStyle(CMidiNoteGroup::KindSwing, &destroyed);
    auto* random = new CCountedStyle(CMidiNoteGroup::KindRandom, &destroyed);
    {
        CMidiStylesGroup group;
        group.AddStyle(random);
        group.AddStyle(swing);
        group.AddStyle(swing);
        ASSERT_EQ(group.GetStyleCount(), 2);
        EXPECT_EQ(group.GetStyle(0), swing);
        EXPECT_EQ(group.GetStyle(1), random);
        EXPECT_EQ(group.FindStyle(CMidiNoteGroup::KindRandom), random);
        EXPECT_EQ(group.FindStyle(CMidiNoteGroup::KindStyles), nullptr);

        CMidiStylesGroup copy;
        copy.CopyFrom(group);
        EXPECT_EQ(swing->GetReferenceCount(), 2);
        EXPECT_EQ(copy.GetStyle(1), random);
        // Removed from one group, the style lives on in the other.
        EXPECT_TRUE(group.RemoveStyle(CMidiNoteGroup::KindSwing));
        EXPECT_FALSE(group.RemoveStyle(CMidiNoteGroup::KindSwing));
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(swing->GetReferenceCount(), 1);
        copy.Clear();
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(copy.GetStyleCount(), 0);
        EXPECT_EQ(random->GetReferenceCount(), 1);
    }
    EXPECT_EQ(destroyed, 2);
}

// Always the same number: 0 gives u = -1, the largest move to the left and the largest velocity drop.
class CFixedGenerator : public CMidiRandomGenerator {
public:
    explicit CFixedGenerator(int32_t value) : m_value(value) {}
    int32_t Next() override { return m_value; }

private:
    int32_t m_value;
};

// One part with one staff and four 4/4 columns, the sequence linked before the first edit.
class MidiStyles : public ::testing::Test, public CGMajorRepeatFixture {
protected:
    CMidiTrack* track = nullptr;
    // The quarters of column 2.
    std::vector<CStemChunk*> quarters;

    void SetUp() override {
        document.AddPart(1, 1, 4);
        document.score->SetAutoSpacing(false);
        document.midi->AttachToScore(document.score.get());
        Edit(
            [&] { ASSERT_NE(document.Grid()->GetSystem(0)->SetTimeSignature(&transaction, 4, 4), nullptr); });
        track = document.midi->GetPart(0)->GetTrack(1);
        ASSERT_NE(track, nullptr);
    }

    // A chord at the index-th place of the measure (the places only order the events).
    CStemChunk* Add(int column, int index, int value, int dots = 0) {
        CNoteChunk* head = nullptr;
        Edit([&] { head = Chord(document.Measure(column, 0), 0x800 + 0x400 * index, value, {4, 4}); });
        auto* chord = head ? dynamic_cast<CStemChunk*>(head->GetStem()) : nullptr;
        if (chord && dots)
            Edit([&] { chord->SetDotsWithUndo(&transaction, dots, false); });
        return chord;
    }
    void Beam(std::vector<CStemChunk*> chords) {
        Edit([&] {
            CBeamChunkData* beam = CreateBeamChunkData(&transaction, document.Grid()->GetStaff(0));
            ASSERT_NE(beam, nullptr);
            for (CStemChunk* chord : chords)
                ASSERT_TRUE(beam->AddStem(chord));
        });
    }

    // The track's notes as "start+duration" in absolute sounding ticks ("g" for a generated note), or the
    // notated start and duration of the notes the score made; measures separated by " | ".
    std::string Notes(bool notated = false) const {
        std::ostringstream out;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasure(m);
            out << (m ? " |" : "");
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(e));
                if (!note || note->IsNoteOff())
                    continue;
                if (notated && note->GetGeneratingGroup())
                    continue;
                if (notated)
                    out << ' ' << note->GetNotatedTime() << '+' << note->GetNotatedDuration();
                else
                    out << ' ' << note->GetTime() << '+' << note->GetDuration()
                        << (note->GetGeneratingGroup() ? "g" : "");
            }
        }
        return out.str();
    }
    std::vector<CMidiNote*> AllNotes() const {
        std::vector<CMidiNote*> notes;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            for (int e = 0; e < track->GetMeasure(m)->GetEventCount(); ++e) {
                auto* note = dynamic_cast<CMidiNote*>(track->GetMeasure(m)->GetEvent(e));
                if (note && !note->IsNoteOff())
                    notes.push_back(note);
            }
        }
        return notes;
    }

    // Column 0: two beamed eighths, three beamed eighths, a quarter, an unbeamed eighth. Column 1: a dotted
    // eighth and a sixteenth beamed, a beamed triplet of eighths, two beamed eighths tied, a quarter. Column
    // 2: three quarters, an unbeamed eighth, an eighth beamed over the bar line with the first eighth of
    // column 3, which goes on with three quarters and an eighth.
    void BuildRhythms() {
        using D = CDurationChunk;
        Beam({Add(0, 0, D::kEighth), Add(0, 1, D::kEighth)});
        Beam({Add(0, 2, D::kEighth), Add(0, 3, D::kEighth), Add(0, 4, D::kEighth)});
        Add(0, 5, D::kQuarter);
        Add(0, 6, D::kEighth);

        Beam({Add(1, 0, D::kEighth, 1), Add(1, 1, D::kEighth + 1)});
        std::vector<CStemChunk*> triplet{Add(1, 2, D::kEighth), Add(1, 3, D::kEighth), Add(1, 4, D::kEighth)};
        Beam(triplet);
        Edit([&] {
            CTupletChunkData* tuplet =
                CreateTuplet(&transaction, document.Measure(1, 0), 0x800 + 0x400 * 2 - 0x100,
                             document.Measure(1, 0), 0x800 + 0x400 * 4 + 0x100);
            ASSERT_NE(tuplet, nullptr);
            tuplet->SetVoice(0);
            tuplet->SetRatioWithUndo(&transaction, 3, 2, "");
            tuplet->RebuildChunkList();
        });
        CStemChunk* tiedFirst = Add(1, 5, D::kEighth);
        CStemChunk* tiedSecond = Add(1, 6, D::kEighth);
        Beam({tiedFirst, tiedSecond});
        Edit([&] {
            ASSERT_NE(CreateTie(&transaction, tiedFirst->GetFirstNote(), tiedSecond->GetFirstNote()),
                      nullptr);
        });
        Add(1, 7, D::kQuarter);

        for (int i = 0; i < 3; ++i)
            quarters.push_back(Add(2, i, D::kQuarter));
        Add(2, 3, D::kEighth);
        CStemChunk* before = Add(2, 4, D::kEighth);
        CStemChunk* after = Add(3, 0, D::kEighth);
        Beam({before, after});
        for (int i = 1; i < 4; ++i)
            Add(3, i, D::kQuarter);
        Add(3, 4, D::kEighth);
    }
};

TEST_F(MidiStyles, SwingPlaysPairsOfBeamedEighthsLongShortAndTurnsOffAgain) {
    BuildRhythms();
    const std::string straight = Notes();
    const std::string notated = Notes(true);
    ASSERT_EQ(straight, " 0+60 60+60 120+60 180+60 240+60 300+120 420+60 |"
                        " 480+90 570+30 600+40 640+40 680+40 720+60 780+60 840+120 |"
                        " 960+120 1080+120 1200+120 1320+60 1380+60 |"
                        " 1440+60 1500+120 1620+120 1740+120 1860+60");

    document.midi->AddStyle(new CStyleSwing(document.midi->NewObjectId()));
    // Pairs swing 2:1; the third eighth of a beam, dotted, triplet, tied, unbeamed eighths and quarters stay.
    // Over the bar line the first eighth is lengthened into the next measure by a generated piece.
    EXPECT_EQ(Notes(), " 0+80 80+40 120+80 200+40 240+60 300+120 420+60 |"
                       " 480+90 570+30 600+40 640+40 680+40 720+60 780+60 840+120 |"
                       " 960+120 1080+120 1200+120 1320+60 1380+60 |"
                       " 1440+20g 1460+40 1500+120 1620+120 1740+120 1860+60");
    EXPECT_EQ(Notes(true), notated);
    // The conductor plays no style; the note track and the part list it.
    EXPECT_EQ(document.midi->GetPart(0)->GetTrack(0)->GetStylesGroup().GetStyleCount(), 0);
    EXPECT_NE(track->GetStylesGroup().FindStyle(CMidiNoteGroup::KindSwing), nullptr);

    // Recomputing again changes nothing.
    const std::string swung = Notes();
    track->RefreshStyles();
    EXPECT_EQ(Notes(), swung);

    // An edit of the measure before the bar line recomputes it alone at first; the pair over the bar line
    // swings again, after the edit and after its undo.
    Edit([&] { quarters[0]->GetFirstNote()->SetVelocityWithUndo(&transaction, 70); });
    EXPECT_EQ(quarters[0]->GetFirstNote()->GetMidiNote()->GetVelocity(), 70);
    EXPECT_EQ(Notes(), swung);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Notes(), swung);

    document.midi->RemoveStyle(CMidiNoteGroup::KindSwing);
    EXPECT_EQ(track->GetStylesGroup().GetStyleCount(), 0);
    EXPECT_EQ(document.midi->GetStylesGroup().GetStyleCount(), 0);
    EXPECT_EQ(Notes(), straight);
    EXPECT_EQ(Notes(true), notated);
}

TEST_F(MidiStyles, RandomiserMovesStartsWithinTheRangeAndMirrorsBelowTheSystemStart) {
    BuildRhythms();
    const std::vector<CMidiNote*> notes = AllNotes();
    std::vector<int32_t> starts;
    for (const CMidiNote* note : notes)
        starts.push_back(note->GetTime());

    // The largest move left: -5 ticks and -19 velocity (1.27 x 15, truncated). A note at a system's start is
    // mirrored to +5.
    auto* fixed = new CMidiRandomStyle(5, 15, document.midi->NewObjectId());
    fixed->SetGenerator(std::make_unique<CFixedGenerator>(0));
    document.midi->AddStyle(fixed);
    EXPECT_EQ(notes[0]->GetTime(), 5);
    EXPECT_EQ(notes[1]->GetTime(), 55);
    EXPECT_EQ(notes[0]->GetVelocity(), 85 - 19);
    EXPECT_EQ(notes[0]->GetNotatedVelocity(), 85);
    EXPECT_EQ(notes[1]->GetNotatedTime(), 60);
    document.midi->RemoveStyle(CMidiNoteGroup::KindRandom);
    EXPECT_EQ(notes[0]->GetTime(), 0);
    EXPECT_EQ(notes[0]->GetVelocity(), 85);

    auto* seeded = new CMidiRandomStyle(5, 15, document.midi->NewObjectId());
    seeded->SetGenerator(std::make_unique<CMidiRandomGenerator>(1234u));
    document.midi->AddStyle(seeded);
    bool moved = false;
    for (size_t i = 0; i < notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(std::abs(notes[i]->GetTime() - starts[i]), 5);
        EXPECT_GE(notes[i]->GetVelocity(), 85 - 19);
        EXPECT_LE(notes[i]->GetVelocity(), 85 + 19);
        moved = moved || notes[i]->GetTime() != starts[i];
    }
    EXPECT_TRUE(moved);
}

TEST_F(MidiStyles, SwingActsBeforeTheRandomiserWhateverTheOrderOfAdding) {
    auto* random = new CMidiRandomStyle(5, 15, document.midi->NewObjectId());
    document.midi->AddStyle(random);
    document.midi->AddStyle(new CStyleSwing(document.midi->NewObjectId()));
    for (CMidiStylesGroup* group : {&document.midi->GetStylesGroup(),
                                    &document.midi->GetPart(0)->GetStylesGroup(), &track->GetStylesGroup()}) {
        ASSERT_EQ(group->GetStyleCount(), 2);
        EXPECT_EQ(group->GetStyle(0)->GetKind(), CMidiNoteGroup::KindSwing);
        EXPECT_EQ(group->GetStyle(1), random);
    }
    EXPECT_EQ(random->GetReferenceCount(), 3);
}

} // namespace
