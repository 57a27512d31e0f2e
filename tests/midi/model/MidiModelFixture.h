#pragma once

// The document and sequence most MIDI model tests work on, built the way a MIDI document builds one: the
// document holds the sequence, the instrument list, an undo history with its transaction and the settings;
// the views' update hints are recorded. The main fixture is one part at 120 ticks per quarter with the
// conductor track and two tracks, and four systems: 4/4, 4/4, 3/4 and a free 6/8 of two bars, starting at 0,
// 480, 960 and 1320 and ending at 2040.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "MidiModelTools.h"
#include "MidiTestDocument.h"
#include "midi/model/MidiHints.h"
#include "midi/model/MidiInstrumentList.h"
#include "score/model/PropertiesOwner.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

class CMidiModelDocument : public CMidiTestDocument {
public:
    static constexpr int32_t kSettingRawTicks = 1282;

    CMidiModelDocument() {
        settings.CreateSettingSet(false);
        settings.AddInt(kSettingRawTicks, false, 0);
    }
    // The sequence's events name the list's instruments: they go first.
    ~CMidiModelDocument() override {
        while (midi.GetPartCount() > 0)
            midi.RemovePart(midi.GetPart(0)).reset();
    }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }
    COperationTransaction* GetTransaction() override { return &transaction; }
    IPropertiesOwner* GetSettings() override { return &settings; }
    // The hint data live only for the call: the recording keeps the code, the object and its id.
    void UpdateMidiViews(int32_t hint, CMidiHint* data) override {
        Hint recorded{hint, nullptr, 0};
        if (auto* part = dynamic_cast<CMidiPartRemoveHint*>(data))
            recorded = {hint, part->part, part->id};
        else if (auto* inserted = dynamic_cast<CMidiPartInsertHint*>(data))
            recorded = {hint, inserted->part, 0};
        else if (auto* track = dynamic_cast<CMidiTrackRemoveHint*>(data))
            recorded = {hint, track->track, track->id};
        else if (auto* added = dynamic_cast<CMidiTrackInsertHint*>(data))
            recorded = {hint, added->track, 0};
        hints.push_back(recorded);
    }
    struct Hint {
        int32_t code;
        const void* object;
        int32_t id;
    };

    CMidiInstrumentList instruments{&counter};
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    IPropertiesOwner settings;
    std::vector<Hint> hints;
};

class MidiModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        document.instruments.SetDocument(&document);
        part = document.AddPart(3, 4);
        CMidiSystem* third = part->GetSystem(2);
        third->SetSignatureFields(3, 4, 120, 8);
        CMidiSystem* fourth = part->GetSystem(3);
        fourth->SetSignatureFields(6, 8, 120, 8);
        fourth->SetMeasureCount(2);
        first = document.instruments.CreateInstrument();
        first->SetChannel(0);
        second = document.instruments.CreateInstrument();
        second->SetChannel(1);
    }

    // Every edit runs in one undo group.
    template <class F> void Edit(F edit) {
        document.transaction.Begin(0);
        edit(&document.transaction);
        document.transaction.End();
    }
    std::string DumpNow() const { return midi_test::Dump(document.midi); }
    CMidiTrack* Track(int i) const { return part->GetTrack(i); }
    CMidiMeasure* Measure(int track, int system) const { return part->GetSystem(system)->GetMeasure(track); }
    COperationTransaction* Transaction() { return &document.transaction; }

    CMidiModelDocument document;
    CMidiPart* part = nullptr;
    CMidiInstrument* first = nullptr;
    CMidiInstrument* second = nullptr;
};

#define EXPECT_CONSISTENT(midi) EXPECT_EQ(midi_test::Check(midi), "")
