/*
 * Exercises staff edits on small in-memory scores: conversion between standard, tablature and
 * percussion notation, removal of repeated key signatures, staff and voice names, the MIDI
 * track-name event, and beam highlights. The conversion tests write their setup straight into the
 * model, take a text dump, run one edit as an undo group and compare dumps across undo, redo and
 * undo. The track-name tests use a second fixture whose document also owns a MIDI sequence and
 * hands its transaction to the model; they compare the event's text with its MIDI partner, and
 * some compare whole saved files byte for byte.
 */
#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiTrack.h"
#include "score/instruments/InstrumentSets.h"
#include "score/instruments/InstrumentTable.h"
#include "score/model/MidiChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/structure/Part.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A one-part document together with the history and transaction that record edits on it. The setup
// helpers write past the history, so an undo takes back the edit under test and leaves the setup
// standing.
struct StaffFixture {
    StaffFixture(int staves, int columns) {
        document.AddPart(1, staves, columns);
        history.SetOwner(&document);
    }
    CSystemManager* Grid() const { return document.Grid(); }
    CStaff* Staff(int i) const { return Grid()->GetStaff(i); }
    // The grid dump plus what the conversions change: clef kinds and tunings, keys, the staves' entries.
    std::string Dump() const {
        std::ostringstream out;
        out << DumpGrid(*Grid());
        for (int row = 0; row < Grid()->GetStaffCount(); ++row) {
            const CStaff* staff = Staff(row);
            for (int i = 0; i < staff->GetMeasureCount(); ++i) {
                const CMeasure* measure = staff->GetMeasure(i);
                out << "cell " << row << ',' << i;
                for (int c = 0; c < measure->GetChunkCount(); ++c) {
                    // A measure holds chunks of several types; the cast picks out the clefs and
                    // passes over the rest. Printing the pitches after the kind lets a dump tell
                    // apart two tablature clefs that differ in tuning alone.
                    if (const auto* clef = dynamic_cast<const CClefChunk*>(measure->GetChunk(c))) {
                        out << " clef " << clef->GetKind() << " tuning";
                        for (int32_t pitch : clef->GetTabStringPitches())
                            out << ' ' << pitch;
                    }
                }
                // A measure reports the key in force, which may have begun in an earlier column,
                // so one signature can show up in several cells. The casts to int print kind and
                // mode as numbers whatever their underlying type.
                if (const CKeySignatureChunk* key = measure->GetKeySignature())
                    out << " key " << key->GetCount() << '/' << int(key->GetKind()) << '/'
                        << int(key->GetMode());
                out << '\n';
            }
        }
        return out.str();
    }
    // Puts whatever the edit records into one group, so a single Undo takes it back. An edit that
    // records nothing leaves no group behind, and Undo then returns 0; the test of refused string
    // counts relies on this.
    template <typename Edit> void Run(Edit edit) {
        transaction.Begin(1);
        edit(&transaction);
        transaction.End();
    }
    // Expects the edit to be applied and to be the newest group in the history. It ends on an
    // undo, so the caller is left with the old state and must call Redo to go on from the edited
    // score. Passing Dump() as the second argument works because arguments are evaluated before
    // the first Undo runs.
    void ExpectRoundTrip(const std::string& before, const std::string& after) {
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Dump(), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(Dump(), after);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Dump(), before);
    }
    // Every measure of the staff gets the line count, spacing and base.
    void SetLines(int row, int32_t count, int32_t spacing, int32_t base) {
        for (int i = 0; i < Staff(row)->GetMeasureCount(); ++i) {
            CMeasure* measure = Staff(row)->GetMeasure(i);
            measure->SetParamDirect(CMeasure::ParamLineCount, count);
            measure->SetParamDirect(CMeasure::ParamLineSpacing, spacing);
            measure->SetParamDirect(CMeasure::ParamLineBase, base);
        }
    }
    // Starts a key of the given number of sharps in one column of the first staff, without
    // recording it.
    CKeySignatureChunk* AddKey(int column, int32_t count) {
        CMeasure* measure = Staff(0)->GetMeasure(column);
        // The id is taken 1000 above the counter, apart from the 500 and 501 that the tests give
        // their clefs, and the counter then moves on so that the next key gets another id.
        CKeySignatureChunk* key = InsertKeySignature(nullptr, document.counter + 1000, measure);
        ++document.counter;
        key->ChangeWithUndo(nullptr, count, CKeySignatureChunk::kSharps, 0);
        // Relinking lets the measures after this column find the new key until another one begins.
        // Without it they would go on answering with what was linked before the insertion.
        Staff(0)->LinkKeySignatures();
        return key;
    }

    // The order of these members matters: the transaction points to the history, the document and
    // its counter. Members are destroyed in reverse order, so the transaction and then the history
    // go before the document.
    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

// Looks in the first measure alone, so the result is null when no clef chunk stands at the start
// of the staff.
CClefChunk* StartClefChunk(const CStaff& staff) {
    return staff.GetMeasure(0)->FindStartClefChunk();
}

// The clef kinds as stored: treble 1, bass 2, tablature 11.
static_assert(CClefChunk::KindTreble == 1 && CClefChunk::KindBass == 2 && CClefChunk::KindTablature == 11);

} // namespace

// A conversion keeps the staff's height and spreads the strings over it. Five lines at 609 are 4 *
// 609 = 2436 high: six strings get 2436 / 5 = 487 and four get 2436 / 3 = 812. The base moves by
// one per line from 32768 at five lines, giving 32767 for six and 32769 for four. The expected
// table entry depends on the string count too.
TEST(StaffConversion, TablatureLinesClefEntryAndNamesFollowTheStringCount) {
    struct Case {
        int32_t strings;
        int32_t spacing, base, entry;
    };
    for (const Case& c : {Case{6, 487, 32767, 9}, Case{4, 812, 32769, 13}}) {
        StaffFixture f(1, 2);
        // The expected spacings are worked out from a default staff of five lines at 609, so these
        // two checks guard the numbers in the table above.
        ASSERT_EQ(f.Staff(0)->GetMeasure(0)->GetParam(CMeasure::ParamLineCount), 5);
        ASSERT_EQ(f.Staff(0)->GetMeasure(0)->GetParam(CMeasure::ParamLineSpacing), 609);
        AddClef(*f.Staff(0)->GetMeasure(0), 500, 0, CClefChunk::KindTreble);
        // The key begins in the second column, so the conversion has to clear keys beyond the
        // first measure as well.
        f.AddKey(1, 2);
        // An own name and an own voice program are set here so that their clearing can be seen
        // below; a fresh staff would pass those checks without any work being done.
        f.Staff(0)->SetNameText("Lute");
        f.Staff(0)->SetVoiceProgramValue(1, 40);
        // With four strings the conversion uses just the first four pitches: 64 goes to string 3
        // and 50 to string 0. With six, 64 goes to string 5 and 40 to string 0.
        const std::array<int32_t, 6> pitches{64, 59, 55, 50, 45, 40};
        const std::string before = f.Dump();
        f.Run([&](COperationTransaction* t) {
            EXPECT_TRUE(f.Staff(0)->ConvertToTablature(t, c.strings, pitches.data(), false, nullptr));
        });
        SCOPED_TRACE(c.strings);
        for (int i = 0; i < 2; ++i) {
            const CMeasure* measure = f.Staff(0)->GetMeasure(i);
            EXPECT_EQ(measure->GetParam(CMeasure::ParamLineCount), c.strings);
            EXPECT_EQ(measure->GetParam(CMeasure::ParamLineSpacing), c.spacing);
            EXPECT_EQ(measure->GetParam(CMeasure::ParamLineBase), c.base);
            EXPECT_EQ(measure->GetKeySignature(), nullptr);
        }
        const CClefChunk* clef = StartClefChunk(*f.Staff(0));
        ASSERT_NE(clef, nullptr);
        EXPECT_EQ(clef->GetKind(), CClefChunk::KindTablature);
        // The first pitch tunes the highest string.
        EXPECT_EQ(clef->GetTabStringPitch(c.strings - 1), 64);
        EXPECT_EQ(clef->GetTabStringPitch(0), pitches[size_t(c.strings - 1)]);
        EXPECT_TRUE(f.Staff(0)->IsTablature());
        EXPECT_EQ(f.Staff(0)->GetInstrumentIndex(), c.entry);
        // An empty own name and a program of 255 both mean that the staff takes the value from its
        // instrument entry, so the converted staff shows the name of its new entry instead of
        // "Lute".
        EXPECT_EQ(f.Staff(0)->GetOwnName(), "");
        for (int voice = 0; voice < CStaff::kVoiceCount; ++voice)
            EXPECT_EQ(f.Staff(0)->GetVoiceInstrumentSlot(voice)->GetOwnProgram(), 255);
        f.ExpectRoundTrip(before, f.Dump());
    }
}

// The values 1 and 33 lie directly outside the accepted range. A refusal returns false, leaves the
// dump as it was and records nothing, so there is no group for Undo to take back.
TEST(StaffConversion, TablatureRefusesStringCountsOutsideTwoToThirtyTwo) {
    for (int32_t strings : {-1, 0, 1, 33}) {
        StaffFixture f(1, 1);
        AddClef(*f.Staff(0)->GetMeasure(0), 500, 0, CClefChunk::KindTreble);
        const std::string before = f.Dump();
        f.Run([&](COperationTransaction* t) {
            EXPECT_FALSE(f.Staff(0)->ConvertToTablature(t, strings, nullptr, false, nullptr));
        });
        EXPECT_EQ(f.Dump(), before) << strings;
        EXPECT_EQ(f.history.Undo(), 0) << strings;
    }
}

// The reverse conversion shares the old height among four gaps. Six lines at 487 give 5 * 487 / 4
// = 608 after truncation, one less than the default 609, so going to six strings and back does not
// restore the spacing exactly. Four lines at 812 give 3 * 812 / 4 = 609. Six lines lead to a
// treble clef and four to a bass clef.
TEST(StaffConversion, TablatureToStandardKeepsTheHeightAndPicksTheClefByLineCount) {
    struct Case {
        int32_t lines, spacing;
        int32_t expectedSpacing, expectedClef;
    };
    for (const Case& c :
         {Case{6, 487, 608, CClefChunk::KindTreble}, Case{4, 812, 609, CClefChunk::KindBass}}) {
        StaffFixture f(1, 2);
        // 32773 minus the line count is the base that a tablature staff of this size has: 32767
        // for six lines and 32769 for four.
        f.SetLines(0, c.lines, c.spacing, 32773 - c.lines);
        AddClef(*f.Staff(0)->GetMeasure(0), 500, 0, CClefChunk::KindTablature);
        // A second tablature clef inside the next measure. The conversion must remove it, since it
        // would otherwise switch the standard staff back to tablature halfway through.
        AddClef(*f.Staff(0)->GetMeasure(1), 501, 0x2000, CClefChunk::KindTablature);
        const std::string before = f.Dump();
        f.Run([&](COperationTransaction* t) { f.Staff(0)->ConvertTabToStandard(t, nullptr); });
        SCOPED_TRACE(c.lines);
        for (int i = 0; i < 2; ++i) {
            const CMeasure* measure = f.Staff(0)->GetMeasure(i);
            EXPECT_EQ(measure->GetParam(CMeasure::ParamLineCount), 5);
            EXPECT_EQ(measure->GetParam(CMeasure::ParamLineSpacing), c.expectedSpacing);
            EXPECT_EQ(measure->GetParam(CMeasure::ParamLineBase), 0x8000);
        }
        ASSERT_NE(StartClefChunk(*f.Staff(0)), nullptr);
        EXPECT_EQ(StartClefChunk(*f.Staff(0))->GetKind(), c.expectedClef);
        EXPECT_EQ(f.Staff(0)->GetMeasure(1)->FindFirstChunk(MakeTag("clef")), nullptr);
        f.ExpectRoundTrip(before, f.Dump());
    }
}

TEST(StaffConversion, PercussionReplacesClefsAndKeysOnceOnly) {
    StaffFixture f(1, 2);
    AddClef(*f.Staff(0)->GetMeasure(0), 500, 0, CClefChunk::KindTreble);
    f.AddKey(0, 3);
    const std::string before = f.Dump();
    f.Run([&](COperationTransaction* t) { f.Staff(0)->MakePercussion(t, nullptr); });
    EXPECT_TRUE(f.Staff(0)->IsPercussion());
    EXPECT_EQ(f.Staff(0)->GetMeasure(0)->GetKeySignature(), nullptr);
    // The setup gave the second measure no clef, so this asks for the clef carried over from the
    // measure before.
    EXPECT_EQ(f.Staff(0)->GetMeasure(1)->GetStartClef()->GetKind(), CClefChunk::KindPercussion);
    const std::string after = f.Dump();
    f.ExpectRoundTrip(before, after);

    // The round trip ended on an undo, so the percussion state has to be brought back first.
    // Converting a staff that is already percussion must then leave the dump unchanged.
    ASSERT_EQ(f.history.Redo(), 1);
    f.Run([&](COperationTransaction* t) { f.Staff(0)->MakePercussion(t, nullptr); });
    EXPECT_EQ(f.Dump(), after);
}

// The counts 1, 1, 2, 2 make the second and fourth keys repeats of their neighbours. Once these
// are removed, columns 1 and 3 must answer with the very objects that begin in columns 0 and 2;
// comparing pointers proves the relinking, where equal counts would not.
TEST(StaffConversion, RedundantKeySignaturesGoAndTheKeysRelink) {
    StaffFixture f(1, 4);
    f.AddKey(0, 1);
    f.AddKey(1, 1);
    f.AddKey(2, 2);
    f.AddKey(3, 2);
    const std::string before = f.Dump();
    f.Run([&](COperationTransaction* t) { f.Staff(0)->RemoveRedundantKeySignatures(t); });
    const CStaff& staff = *f.Staff(0);
    EXPECT_TRUE(staff.GetMeasure(0)->GetKeySignature()->IsFirstMeasure(staff.GetMeasure(0)));
    EXPECT_EQ(staff.GetMeasure(1)->GetKeySignature(), staff.GetMeasure(0)->GetKeySignature());
    EXPECT_EQ(staff.GetMeasure(2)->GetKeySignature()->GetCount(), 2);
    EXPECT_TRUE(staff.GetMeasure(2)->GetKeySignature()->IsFirstMeasure(staff.GetMeasure(2)));
    EXPECT_EQ(staff.GetMeasure(3)->GetKeySignature(), staff.GetMeasure(2)->GetKeySignature());
    f.ExpectRoundTrip(before, f.Dump());
}

// A text equal to the entry's is stored as empty, and a program equal to the entry's as 255. The
// staff therefore keeps following its entry if the entry is changed later, while a differing value
// such as program 71 is stored as given.
TEST(StaffNames, EntryTextsAreStoredEmptyAndTheEntryProgramAsFollow) {
    StaffFixture f(1, 1);
    CStaff* staff = f.Staff(0);
    const CInstrumentTable* table = staff->GetInstrumentTable();
    ASSERT_NE(table, nullptr);
    const std::string entryName = table->GetName(0);
    const std::string entryAbbreviation = table->GetAbbreviation(0);
    EXPECT_EQ(entryName, "PianoR");
    EXPECT_EQ(entryAbbreviation, "PiaR");
    EXPECT_EQ(staff->GetName(), entryName);

    const std::string before = f.Dump();
    f.Run([&](COperationTransaction* t) {
        staff->SetNames(t, entryName, entryAbbreviation);
        staff->ChangeVoiceProgram(t, 2, uint8_t(table->GetProgram(0)));
        staff->ChangeVoiceProgram(t, 3, 71);
    });
    EXPECT_EQ(staff->GetOwnName(), "");
    EXPECT_EQ(staff->GetOwnAbbreviation(), "");
    EXPECT_EQ(staff->GetName(), entryName);
    EXPECT_EQ(staff->GetAbbreviation(), entryAbbreviation);
    EXPECT_EQ(staff->GetVoiceInstrumentSlot(2)->GetOwnProgram(), 255);
    EXPECT_EQ(staff->GetVoiceInstrumentSlot(3)->GetOwnProgram(), 71);
    f.ExpectRoundTrip(before, f.Dump());

    // The staff is back in its original state after the round trip. Texts that differ from the
    // entry's are kept and take precedence over them.
    f.Run([&](COperationTransaction* t) { staff->SetNames(t, "Cembalo", "Cemb."); });
    EXPECT_EQ(staff->GetName(), "Cembalo");
    EXPECT_EQ(staff->GetAbbreviation(), "Cemb.");
}

// The two setters check different limits. SetTemplateValue ignores an index the staff's table does
// not have, so 3 survives the calls with -1, count and count + 5. SetInstrumentIndex accepts count
// itself, and the name lookups then have to cope with an index that has no entry.
TEST(StaffNames, TemplateIndexOutsideTheTableIsIgnored) {
    StaffFixture f(1, 1);
    CStaff* staff = f.Staff(0);
    const int count = staff->GetInstrumentTable()->GetCount();
    staff->SetTemplateValue(3);
    for (int32_t index : {-1, count, count + 5})
        staff->SetTemplateValue(index);
    EXPECT_EQ(staff->GetInstrumentIndex(), 3);
    // An index read from a file at or above the table's count finds no entry.
    ASSERT_LT(count, CStaff::kMaxInstrumentEntries);
    staff->SetInstrumentIndex(count);
    ASSERT_EQ(staff->GetInstrumentIndex(), count);
    EXPECT_EQ(staff->GetName(), "");
    EXPECT_EQ(staff->GetAbbreviation(), "");
    // A staff in no score has no table.
    CStaff loose(77);
    // With no table to check against, the call is ignored and the index stays at 0.
    loose.SetTemplateValue(2);
    EXPECT_EQ(loose.GetInstrumentIndex(), 0);
    EXPECT_EQ(loose.GetName(), "");
}

namespace {

// A two-staff score whose MIDI sequence is built from it, so that the track-name events get their partners.
struct TrackNameFixture {
    struct Document : CGridTestDocument {
        // The sequence is destroyed in the destructor body, while the score in the base class
        // still exists and the overrides below still apply. unique_ptr::reset stores null before
        // it deletes, so GetMidi returns null during that time.
        ~Document() override { midi.reset(); }
        CMidi* GetMidi() override { return midi.get(); }
        COperationTransaction* GetTransaction() override { return edit; }
        std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
        // The document's edit transaction, as the program's document hands it to the model.
        COperationTransaction* edit = nullptr;
    };
    TrackNameFixture() {
        // The model reaches the transaction through GetTransaction, so code such as Update, which
        // takes no transaction argument, can still record into an open edit.
        document.edit = &transaction;
        document.AddPart(1, 2, 2);
        history.SetOwner(&document);
        // The part has to exist before this point, because the sequence is built from the staves
        // the score has when the changes are applied.
        document.midi->AttachToScore(document.score.get());
        document.midi->ApplyAllChanges(true);
    }
    CStaff* Staff(int i) const { return document.Grid()->GetStaff(i); }
    template <typename Edit> void Run(Edit edit) {
        transaction.Begin(1);
        edit(&transaction);
        transaction.End();
    }
    Document document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

// Null when the staff has no such event, and also when the event found is of another type.
CMetaEvChunk* TrackName(const CStaff* staff) {
    return dynamic_cast<CMetaEvChunk*>(staff->FindTrackNameEvent());
}

// The staff's track-name events in all its measures.
int CountTrackNames(const CStaff* staff) {
    int count = 0;
    for (int i = 0; i < staff->GetMeasureCount(); ++i) {
        for (int c = 0; c < staff->GetMeasure(i)->GetChunkCount(); ++c) {
            const auto* meta = dynamic_cast<const CMetaEvChunk*>(staff->GetMeasure(i)->GetChunk(c));
            // The null test guards the type query, and the result adds 0 or 1 to the count.
            count += meta && meta->GetMetaType() == CMetaEvChunk::kMetaTrackName;
        }
    }
    return count;
}

// The text the MIDI model plays for the staff's track-name event, or "<none>".
std::string PartnerText(const CStaff* staff) {
    const CMetaEvChunk* event = TrackName(staff);
    const auto* text = event ? dynamic_cast<const CMidiTrackNameText*>(event->GetMidiMetaEvent()) : nullptr;
    return text ? text->GetText() : "<none>";
}

} // namespace

// A name lives in three places: the score's event, the MIDI event behind it and the MIDI track.
// The first rename creates the event at the start of the first measure, and the second must change
// that same object instead of adding another. Undo and redo have to carry the three along
// together.
TEST(StaffNames, RenamingKeepsTheTrackNameEventAndTheMidiTrackInStepWithUndo) {
    TrackNameFixture f;
    CStaff* staff = f.Staff(0);
    ASSERT_EQ(TrackName(staff), nullptr);
    ASSERT_NE(staff->GetMidiTrack(), nullptr);

    f.Run([&](COperationTransaction* t) { staff->SetNames(t, "Flute", "Fl."); });
    CMetaEvChunk* event = TrackName(staff);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetMeasure(), staff->GetMeasure(0));
    EXPECT_EQ(event->GetPosition(), 0);
    EXPECT_EQ(event->GetText(), "Flute");
    EXPECT_EQ(PartnerText(staff), "Flute");
    EXPECT_EQ(staff->GetMidiTrack()->GetName(), "Flute");

    f.Run([&](COperationTransaction* t) { staff->SetNames(t, "Oboe", "Ob."); });
    EXPECT_EQ(TrackName(staff), event);
    EXPECT_EQ(event->GetText(), "Oboe");
    EXPECT_EQ(PartnerText(staff), "Oboe");
    EXPECT_EQ(CountTrackNames(staff), 1);

    ASSERT_EQ(f.history.Undo(), 1);
    // The event is looked up afresh from here on instead of through the earlier pointer, because
    // the next undo takes it off the staff.
    ASSERT_NE(TrackName(staff), nullptr);
    EXPECT_EQ(TrackName(staff)->GetText(), "Flute");
    EXPECT_EQ(PartnerText(staff), "Flute");
    EXPECT_EQ(staff->GetMidiTrack()->GetName(), "Flute");
    // Undoing the first rename takes the event away again; redoing brings it back with its text.
    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(TrackName(staff), nullptr);
    ASSERT_EQ(f.history.Redo(), 1);
    ASSERT_NE(TrackName(staff), nullptr);
    EXPECT_EQ(TrackName(staff)->GetText(), "Flute");
    EXPECT_EQ(PartnerText(staff), "Flute");
    // The other staff was never named and has no event.
    EXPECT_EQ(TrackName(f.Staff(1)), nullptr);
}

TEST(StaffNames, OssiaStaffLosesItsTrackNameEventAndDirectSyncWorksWithoutHistory) {
    TrackNameFixture f;
    CStaff* staff = f.Staff(1);
    // Without a transaction the event is made from the document's counter, and set directly.
    staff->SetNames(nullptr, "Viola", "Vla.");
    ASSERT_NE(TrackName(staff), nullptr);
    EXPECT_GT(TrackName(staff)->GetId(), 0);
    // Syncing again with an event already present must not add a second one.
    staff->SyncTrackNameEvent(nullptr);
    EXPECT_EQ(CountTrackNames(staff), 1);

    // The ossia kind is set outside the history, so the undo further down brings back the event
    // but not the kind. That is why the kind is set to 0 by hand before the undo.
    staff->SetOssiaKind(1);
    f.Run([&](COperationTransaction* t) { staff->SyncTrackNameEvent(t); });
    EXPECT_EQ(CountTrackNames(staff), 0);
    // An ossia staff makes none either, and records nothing.
    f.Run([&](COperationTransaction* t) { staff->SyncTrackNameEvent(t); });
    EXPECT_EQ(CountTrackNames(staff), 0);
    staff->SetOssiaKind(0);
    // The second sync recorded nothing, so the newest group is still the removal, and one undo is
    // enough to restore the event.
    ASSERT_EQ(f.history.Undo(), 1);
    ASSERT_NE(TrackName(staff), nullptr);
    EXPECT_EQ(TrackName(staff)->GetText(), "Viola");

    staff->SetOssiaKind(1);
    staff->SyncTrackNameEvent(nullptr);
    EXPECT_EQ(CountTrackNames(staff), 0);
}

TEST(StaffNames, SwappedCellsKeepEachStaffsTrackNameEvent) {
    TrackNameFixture f;
    CStaff* upper = f.Staff(0);
    CStaff* lower = f.Staff(1);
    f.Run([&](COperationTransaction* t) {
        upper->SetNames(t, "Violin", "Vl.");
        lower->SetNames(t, "Cello", "Vc.");
    });
    CMeasure* upperFirst = upper->GetMeasure(0);
    // Across rows in the same column, and within one row between columns.
    ASSERT_TRUE(f.document.Grid()->SwapMeasures(upper, 0, lower, 0));
    ASSERT_EQ(lower->GetMeasure(0), upperFirst);
    ASSERT_TRUE(f.document.Grid()->SwapMeasures(upper, 0, upper, 1));
    for (auto [staff, name] : {std::pair{upper, "Violin"}, std::pair{lower, "Cello"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CountTrackNames(staff), 1);
        ASSERT_NE(TrackName(staff), nullptr);
        EXPECT_EQ(TrackName(staff)->GetMeasure(), staff->GetMeasure(0));
        EXPECT_EQ(TrackName(staff)->GetText(), name);
        EXPECT_EQ(PartnerText(staff), name);
    }
}

namespace {

// Loads the saved bytes into the document and builds its MIDI sequence.
bool Reopen(const std::vector<uint8_t>& bytes, TrackNameFixture::Document& document) {
    CZudWriter stream;
    for (uint8_t byte : bytes)
        stream.WriteU8(byte);
    CZudReader reader(stream, &document);
    if (!CScoreFile::LoadZud(*document.score, &document, reader).ok)
        return false;
    document.midi->AttachToScore(document.score.get());
    document.midi->ApplyAllChanges(true);
    return true;
}

std::vector<uint8_t> Save(CScore& score) {
    CZudWriter writer;
    // An EXPECT is needed here, since the ASSERT macros return without a value and do not compile
    // in a function that returns one. A failed save is reported and the bytes written so far are
    // still returned.
    EXPECT_TRUE(CScoreFile::SaveZud(score, writer, false));
    return WrittenBytes(writer);
}

} // namespace

TEST(StaffNames, SavedAndReopenedScoreKeepsOneTrackNameEventPerStaff) {
    TrackNameFixture f;
    // The lower staff is never named: its sync gives it the event with its entry's name.
    f.Run([&](COperationTransaction* t) { f.Staff(0)->SetNames(t, "Horn", "Hn."); });
    f.Staff(1)->SyncTrackNameEvent(nullptr);
    const std::string entryName = f.Staff(1)->GetName();
    ASSERT_FALSE(entryName.empty());

    TrackNameFixture::Document once;
    ASSERT_TRUE(Reopen(Save(*f.document.score), once));
    // The comparison starts from the reopened document and not from the fixture's, so it tests
    // whether a loaded score saves back to the same bytes.
    const std::vector<uint8_t> saved = Save(*once.score);
    TrackNameFixture::Document twice;
    ASSERT_TRUE(Reopen(saved, twice));
    // A second round trip adds nothing and shifts no id: the file comes out the same.
    EXPECT_EQ(Save(*twice.score), saved);
    for (const TrackNameFixture::Document* document : {&once, &twice}) {
        const CSystemManager* grid = document->score->GetPart(0)->GetSystemManager();
        for (auto [row, name] : {std::pair{0, std::string("Horn")}, std::pair{1, entryName}}) {
            SCOPED_TRACE(name);
            const CStaff* staff = grid->GetStaff(row);
            EXPECT_EQ(CountTrackNames(staff), 1);
            ASSERT_NE(TrackName(staff), nullptr);
            EXPECT_EQ(TrackName(staff)->GetMeasure(), staff->GetMeasure(0));
            EXPECT_EQ(TrackName(staff)->GetText(), name);
            EXPECT_EQ(PartnerText(staff), name);
        }
    }
}

TEST(StaffNames, UpdateMakesTheTrackNameEventThroughTheOpenEditElseDirectly) {
    TrackNameFixture f;
    CStaff* upper = f.Staff(0);
    CStaff* lower = f.Staff(1);
    const std::string upperName = upper->GetName();
    ASSERT_FALSE(upperName.empty());
    // Saved bytes are a stricter measure than a dump: an event or id left behind by the undo would
    // show up in them.
    const std::vector<uint8_t> before = Save(*f.document.score);

    // Relinking the first column swaps the rows' measures and updates the staves inside the one edit: the
    // events the update makes belong to it, and its undo gives back the score as it was.
    const int32_t order[] = {1, 0};
    f.Run([&](COperationTransaction* t) {
        f.document.Grid()->GetSystem(0)->RelinkParts(order, 2, t, 0);
        f.document.Grid()->RelinkUpdateStaves();
    });
    ASSERT_EQ(f.history.CountUndoable(), 1);
    for (const CStaff* staff : {upper, lower}) {
        SCOPED_TRACE(staff->GetName());
        EXPECT_EQ(CountTrackNames(staff), 1);
        ASSERT_NE(TrackName(staff), nullptr);
        EXPECT_EQ(TrackName(staff)->GetMeasure(), staff->GetMeasure(0));
        EXPECT_EQ(TrackName(staff)->GetText(), staff->GetName());
        EXPECT_EQ(PartnerText(staff), staff->GetName());
    }
    const std::vector<uint8_t> after = Save(*f.document.score);
    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(TrackName(upper), nullptr);
    EXPECT_EQ(TrackName(lower), nullptr);
    EXPECT_EQ(Save(*f.document.score), before);
    ASSERT_EQ(f.history.Redo(), 1);
    EXPECT_EQ(Save(*f.document.score), after);

    // A name stored without history reaches the event at an update inside an edit, and its undo takes the
    // text back.
    TrackNameFixture g;
    upper = g.Staff(0);
    lower = g.Staff(1);
    // Update takes no transaction; it finds the open one through the document. This first call
    // creates the event with the entry's name.
    g.Run([&](COperationTransaction*) { upper->Update(); });
    ASSERT_NE(TrackName(upper), nullptr);
    upper->SetNameText("Harp");
    g.Run([&](COperationTransaction*) { upper->Update(); });
    EXPECT_EQ(TrackName(upper)->GetText(), "Harp");
    EXPECT_EQ(PartnerText(upper), "Harp");
    // The undo returns the event to the entry's name but leaves "Harp" in the staff, since
    // SetNameText was not recorded. Event and staff now differ, which gives the next Update
    // something to do. Both fixtures are built alike, so the name read from the first one holds
    // here.
    ASSERT_EQ(g.history.Undo(), 1);
    EXPECT_EQ(TrackName(upper)->GetText(), upperName);

    // With no edit open the update works directly and records nothing; an ossia staff loses its event.
    const int undoable = g.history.CountUndoable();
    // The document still hands out its transaction here, but that one has been ended. What counts
    // is whether an edit is open, not whether a transaction exists.
    upper->Update();
    EXPECT_EQ(TrackName(upper)->GetText(), "Harp");
    EXPECT_EQ(CountTrackNames(upper), 1);
    lower->SetOssiaKind(1);
    lower->Update();
    EXPECT_EQ(CountTrackNames(lower), 0);
    EXPECT_EQ(g.history.CountUndoable(), undoable);
}

TEST(StaffVoices, VoiceInstrumentNameIsTheVoiceProgramsElseTheEntrys) {
    StaffFixture f(1, 1);
    CStaff* staff = f.Staff(0);
    const CInstrumentTable* table = staff->GetInstrumentTable();
    ASSERT_NE(table, nullptr);
    staff->SetTemplateValue(2);
    const int set = table->GetInstrumentSet();
    // Voice 0 follows the entry; voice 1 plays a program of its own (41, Viola in General MIDI).
    staff->SetVoiceProgramValue(1, 41);
    EXPECT_EQ(staff->GetVoiceInstrumentName(0), table->GetProgramName(2));
    EXPECT_EQ(staff->GetVoiceInstrumentName(1), GetInstrumentName(41, set));
    // Makes sure the two names differ; otherwise a voice that ignored its own program would go
    // unnoticed.
    EXPECT_NE(staff->GetVoiceInstrumentName(0), staff->GetVoiceInstrumentName(1));
    for (int voice : {-1, 4})
        EXPECT_EQ(staff->GetVoiceInstrumentName(voice), "") << voice;
    // Back to the entry's program: the voice follows the entry again.
    staff->SetVoiceProgramValue(1, 255);
    EXPECT_EQ(staff->GetVoiceInstrumentName(1), table->GetProgramName(2));
}

TEST(StaffSpanning, ClearLongChunkHighlightsClearsEverySpanningSymbolOfTheStaffOnly) {
    StaffFixture f(2, 1);
    // A transaction without a history: the insertions take their ids from the document's counter
    // and nothing is recorded.
    COperationTransaction direct{&f.document, nullptr, &f.document.counter};
    std::vector<CBeamChunkData*> beams;
    for (int row : {0, 1}) {
        CMeasure* measure = f.Grid()->GetSystem(0)->GetMeasure(row);
        CNoteChunk* a = measure->InsertNoteAt(&direct, 72, 0.0, 0x40, 0);
        CNoteChunk* b = measure->InsertNoteAt(&direct, 74, 0.125, 0x40, 0);
        // Both notes must exist before their stems are used to build the beam.
        ASSERT_TRUE(a && b);
        CBeamChunkData* beam = measure->BeamChords(&direct, {a->GetStem(), b->GetStem()});
        ASSERT_NE(beam, nullptr);
        beam->SetHighlight();
        beams.push_back(beam);
    }
    // The call is made on the first staff, so the second beam has to stay lit. It shows that the
    // clearing does not spill over to other staves in the same column.
    f.Staff(0)->ClearLongChunkHighlights();
    EXPECT_FALSE(beams[0]->IsHighlighted());
    EXPECT_TRUE(beams[1]->IsHighlighted());
    // The part's pass clears them on every staff.
    f.Grid()->GetPart()->ClearHighlights();
    EXPECT_FALSE(beams[1]->IsHighlighted());
}
