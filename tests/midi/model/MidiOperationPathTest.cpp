// MIDI operation paths: the path setters, resolution by persistent ids down the MIDI sequence with the depth,
// what happens when a target is gone, target comparison for merging, and a MIDI operation undone and redone
// through the document's transaction and history.
#include <gtest/gtest.h>

#include <array>

#include "MidiTestDocument.h"
#include "score/undo/MidiAtomOperation.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "score/undo/ScoreAtomOperation.h"

namespace {

using Op = CMidiAtomOperation;
using Path = CMidiAtomOperation::Path;
using Ids = std::array<int32_t, Op::PathLength>;

// Marks or unmarks the target of its path: the event when the path names one, else the measure. The value
// before the change is read when the operation is built and carried for the inverse.
class COpTestMark : public CMidiAtomOperation {
public:
    COpTestMark(const Ids& ids, bool oldValue, bool newValue, int32_t depth = 4, int32_t mergeKey = MergeNone)
        : m_oldValue(oldValue), m_newValue(newValue) {
        OwnPath().ids = ids;
        SetDepth(depth);
        SetMergeKey(mergeKey);
    }

    bool Execute() override {
        ++runs;
        if (!ResolveOwnPath())
            return false;
        CMidiObject* target = GetTargetEvent();
        if (!target)
            target = GetTargetMeasure();
        if (!target)
            return false;
        if (m_newValue)
            target->Mark();
        else
            target->Unmark();
        return true;
    }
    std::unique_ptr<COperation> CreateInverse() const override {
        auto inverse = std::make_unique<COpTestMark>(GetPath().ids, m_newValue, m_oldValue, GetDepth());
        inverse->SetMidi(GetMidi());
        return inverse;
    }

    // The path setters are protected helpers of real operations; the test reaches them through here.
    using CMidiAtomOperation::OwnPath;
    using CMidiAtomOperation::SetDepth;

    int runs = 0;

private:
    bool m_oldValue;
    bool m_newValue;
};

// A score operation with a merge key, to show that MIDI and score operations never share a target.
class CScoreKeyOperation : public CScoreAtomOperation {
public:
    explicit CScoreKeyOperation(int32_t mergeKey) { SetMergeKey(mergeKey); }
    bool Execute() override { return true; }
    std::unique_ptr<COperation> CreateInverse() const override { return nullptr; }
};

class MidiOperationPath : public ::testing::Test {
public:
    void SetUp() override {
        document.AddPart(1, 1);
        part = document.AddPart(3, 3);
        track = part->GetTrack(2);
        system = part->GetSystem(1);
        measure = track->GetMeasure(1);
        event = document.AddEvent(measure);
        history.SetOwner(&document);
    }
    // The ids of the event's full path.
    Ids EventIds() const {
        return {part->GetId(), system->GetId(), track->GetId(), measure->GetId(), event->GetId()};
    }
    // Resolves the ids with the depth in the document's sequence.
    bool Resolves(const Ids& ids, int32_t depth, Path* resolved = nullptr) {
        COpTestMark operation(ids, false, true, depth);
        Path path;
        path.ids = ids;
        bool result = operation.ResolvePath(&document.midi, path);
        if (resolved)
            *resolved = path;
        return result;
    }
    // Records one change in one undo group.
    bool Record(std::unique_ptr<COperation> operation) {
        transaction.Begin(44000);
        bool added = transaction.Add(std::move(operation));
        transaction.End();
        return added;
    }

    CMidiTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    CMidiPart* part = nullptr;
    CMidiTrack* track = nullptr;
    CMidiSystem* system = nullptr;
    CMidiMeasure* measure = nullptr;
    CMidiTrackEvent* event = nullptr;
};

} // namespace

TEST_F(MidiOperationPath, PathSettersFillTheEntriesOfTheirObject) {
    struct Case {
        const char* name;
        void (*set)(COpTestMark&, MidiOperationPath&);
        std::array<bool, Op::PathLength> filled; // part, system, track, measure, event
    };
    const Case cases[] = {
        {"part",
         [](COpTestMark& op, MidiOperationPath& f) { op.SetPathFromPart(f.part, op.OwnPath()); },
         {true, false, false, false, false}},
        {"track",
         [](COpTestMark& op, MidiOperationPath& f) { op.SetPathFromTrack(f.track, op.OwnPath()); },
         {true, false, true, false, false}},
        {"system",
         [](COpTestMark& op, MidiOperationPath& f) { op.SetPathFromSystem(f.system, op.OwnPath(), false); },
         {false, true, false, false, false}},
        {"system with part",
         [](COpTestMark& op, MidiOperationPath& f) { op.SetPathFromSystem(f.system, op.OwnPath(), true); },
         {true, true, false, false, false}},
        {"measure",
         [](COpTestMark& op, MidiOperationPath& f) { op.SetPathFromMeasure(f.measure, op.OwnPath()); },
         {true, true, true, true, false}},
    };
    const Ids full = EventIds();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COpTestMark operation(Ids{}, false, true);
        c.set(operation, *this);
        for (int i = 0; i < Op::PathLength; ++i)
            EXPECT_EQ(operation.GetPath().ids[size_t(i)], c.filled[size_t(i)] ? full[size_t(i)] : 0) << i;
        // Setters write ids only: nothing is resolved until the operation runs.
        for (CMidiObject* object : operation.GetPath().objects)
            EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(COpTestMark(Ids{}, false, true).GetDepth(), 4);
}

TEST_F(MidiOperationPath, DepthDecidesHowFarDownThePathIsLookedUp) {
    const Ids ids = EventIds();
    CMidiObject* const all[] = {part, system, track, measure, event};
    // Depth d resolves the entries 0 to d (a negative depth resolves nothing).
    for (int32_t depth : {-1, 0, 1, 2, 3, 4}) {
        SCOPED_TRACE(depth);
        Path resolved;
        ASSERT_TRUE(Resolves(ids, depth, &resolved));
        for (int entry = 0; entry < Op::PathLength; ++entry) {
            bool wanted = depth >= 0 && entry <= depth;
            EXPECT_EQ(resolved.objects[size_t(entry)], wanted ? all[entry] : nullptr) << entry;
        }
    }

    // With depth 1 the ids in entries 2 to 4 are not looked up, so ids that name nothing do no harm.
    Ids unknownBelow = ids;
    unknownBelow[Op::PathTrack] = 9001;
    unknownBelow[Op::PathMeasure] = 9002;
    unknownBelow[Op::PathEvent] = 9003;
    Path resolved;
    ASSERT_TRUE(Resolves(unknownBelow, 1, &resolved));
    EXPECT_EQ(resolved.objects[Op::PathPart], part);
    EXPECT_EQ(resolved.objects[Op::PathSystem], system);
    EXPECT_EQ(resolved.objects[Op::PathTrack], nullptr);
    EXPECT_FALSE(Resolves(unknownBelow, 2));
}

TEST_F(MidiOperationPath, TheMeasureIsFoundThroughTheSystemElseTheTrack) {
    Path resolved;
    Ids trackOnly = EventIds();
    trackOnly[Op::PathSystem] = 0;
    ASSERT_TRUE(Resolves(trackOnly, 4, &resolved));
    EXPECT_EQ(resolved.objects[Op::PathMeasure], measure);
    EXPECT_EQ(resolved.objects[Op::PathEvent], event);

    Ids systemOnly = EventIds();
    systemOnly[Op::PathTrack] = 0;
    ASSERT_TRUE(Resolves(systemOnly, 4, &resolved));
    EXPECT_EQ(resolved.objects[Op::PathMeasure], measure);

    Ids neither = EventIds();
    neither[Op::PathTrack] = 0;
    neither[Op::PathSystem] = 0;
    EXPECT_FALSE(Resolves(neither, 4));

    // A measure of the same track in another system is not in this system.
    Ids wrongSystem = EventIds();
    wrongSystem[Op::PathSystem] = part->GetSystem(0)->GetId();
    EXPECT_FALSE(Resolves(wrongSystem, 4));

    // An empty part entry names nothing and resolves; a missing sequence never does.
    EXPECT_TRUE(Resolves(Ids{}, 4));
    COpTestMark operation(EventIds(), false, true);
    Path path;
    path.ids = EventIds();
    EXPECT_FALSE(operation.ResolvePath(nullptr, path));
}

TEST_F(MidiOperationPath, APathWhoseTargetWasDeletedFailsWithoutTouchingIt) {
    struct Case {
        const char* name;
        void (*remove)(MidiOperationPath&);
    };
    const Case cases[] = {
        {"event", [](MidiOperationPath& f) { f.measure->RemoveEvent(f.event).reset(); }},
        {"measure", [](MidiOperationPath& f) { f.track->RemoveMeasure(f.measure, false).reset(); }},
        {"track", [](MidiOperationPath& f) { f.part->RemoveTrack(f.track).reset(); }},
        {"system", [](MidiOperationPath& f) { f.part->RemoveSystem(f.system, true).reset(); }},
        {"part", [](MidiOperationPath& f) { f.document.midi.RemovePart(f.part).reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sequence for each case: the previous case took something out.
        document.midi.RemoveAllParts();
        SetUp();
        const Ids ids = EventIds();
        c.remove(*this);

        Path resolved;
        EXPECT_FALSE(Resolves(ids, 4, &resolved));
        for (CMidiObject* object : resolved.objects)
            EXPECT_EQ(object, nullptr);
        auto operation = std::make_unique<COpTestMark>(ids, false, true);
        operation->SetDocument(&document);
        EXPECT_FALSE(operation->Execute());
        EXPECT_FALSE(Record(std::make_unique<COpTestMark>(ids, false, true)));
        EXPECT_FALSE(history.CanUndo());
    }
}

TEST_F(MidiOperationPath, SameTargetNeedsTheSameMergeKeyAndFiveEqualIds) {
    const Ids ids = EventIds();
    Ids otherEvent = ids;
    otherEvent[Op::PathEvent] = ids[Op::PathEvent] + 1;
    COpTestMark base(ids, false, true, 4, COperation::MergeNoteParam);

    EXPECT_TRUE(base.IsSameTarget(COpTestMark(ids, true, false, 4, COperation::MergeNoteParam)));
    EXPECT_FALSE(base.IsSameTarget(COpTestMark(otherEvent, false, true, 4, COperation::MergeNoteParam)));
    EXPECT_FALSE(base.IsSameTarget(COpTestMark(ids, false, true, 4, COperation::MergePointPos)));
    EXPECT_FALSE(COpTestMark(ids, false, true).IsSameTarget(COpTestMark(ids, false, true)));
    EXPECT_FALSE(base.IsSameTarget(CScoreKeyOperation(COperation::MergeNoteParam)));
}

TEST_F(MidiOperationPath, TheOperationTakesTheDocumentsSequence) {
    COpTestMark operation(EventIds(), false, true);
    operation.SetDocument(&document);
    EXPECT_EQ(operation.GetMidi(), &document.midi);
    operation.SetDocument(nullptr);
    EXPECT_EQ(operation.GetMidi(), nullptr);
    EXPECT_FALSE(operation.Execute());

    // A document without a MIDI sequence leaves the operation nothing to resolve in.
    CDocumentContext bare;
    operation.SetDocument(&bare);
    EXPECT_EQ(operation.GetMidi(), nullptr);
    EXPECT_FALSE(operation.Execute());
}

TEST_F(MidiOperationPath, ARecordedMidiOperationIsUndoneAndRedoneByIds) {
    ASSERT_TRUE(Record(std::make_unique<COpTestMark>(EventIds(), false, true)));
    EXPECT_TRUE(event->IsMarked());
    EXPECT_TRUE(document.modified);
    ASSERT_TRUE(history.CanUndo());

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_FALSE(event->IsMarked());
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_TRUE(event->IsMarked());

    // The event is deleted and made anew with the same id (as undo and redo of an insertion do): the path
    // finds the new object.
    const int32_t id = event->GetId();
    measure->RemoveEvent(event).reset();
    auto again = std::make_unique<CMidiMetaText>(id, 1);
    CMidiTrackEvent* recreated = again.get();
    measure->AddEvent(std::move(again));
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_FALSE(recreated->IsMarked());
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_TRUE(recreated->IsMarked());

    // Once the measure is gone outside the history, undo skips the step without touching freed objects.
    track->RemoveMeasure(measure, false).reset();
    EXPECT_EQ(history.Undo(), 1);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_EQ(history.Redo(), 1);
}

TEST_F(MidiOperationPath, AMeasureTargetAndDepthThreeLeaveEventsAlone) {
    COpTestMark probe(Ids{}, false, true);
    probe.SetPathFromMeasure(measure, probe.OwnPath());
    Ids ids = probe.GetPath().ids;
    ids[Op::PathEvent] = event->GetId();
    // Depth 3 stops at the measure: the event id is carried but not looked up, so the measure is changed.
    ASSERT_TRUE(Record(std::make_unique<COpTestMark>(ids, false, true, 3)));
    EXPECT_TRUE(measure->IsMarked());
    EXPECT_FALSE(event->IsMarked());
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_FALSE(measure->IsMarked());
}
