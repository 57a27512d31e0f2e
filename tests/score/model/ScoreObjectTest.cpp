/*
 * Checks the base score object: its tag and id, its selection state, the pending ids that later
 * become pointers, and the two-way counterpart link to a MIDI object. Pending ids are filled in
 * first and resolved against an id map afterwards, as happens on loading. The link cases end
 * lifetimes in both orders, because either side may die first and the survivor must not keep a
 * dangling pointer.
 */
#include "score/model/ScoreObject.h"
#include "midi/model/MidiSyncObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A score object that remembers what it was offered during reference resolution.
class CRecordingObject : public CScoreObject {
public:
    using CScoreObject::CScoreObject;
    // Only records the pointer and links nothing, so the order and number of the offers can be
    // compared.
    void ResolveReference(CScoreObject* object) override { offered.push_back(object); }
    std::vector<CScoreObject*> offered;
};

} // namespace

TEST(ScoreObject, TagsAreBigEndianCharacters) {
    // The first character lands in the highest byte: 'm' 6D, 'e' 65, 'a' 61, 's' 73.
    static_assert(MakeTag("meas") == 0x6D656173);
    static_assert(MakeTag("note") == 0x6E6F7465);
    CScoreObject object(MakeTag("meas"), 7);
    EXPECT_EQ(object.GetTag(), 0x6D656173u);
    EXPECT_EQ(object.GetId(), 7);
}

TEST(ScoreObject, FreshObjectHasClearedStateAndTheSelectionFlagsFollow) {
    CScoreObject object(MakeTag("rest"), 1);
    EXPECT_FALSE(object.IsSelected());
    EXPECT_FALSE(object.IsHighlighted());
    EXPECT_FALSE(object.IsInSelection());
    EXPECT_EQ(object.GetCounterpart(), nullptr);
    EXPECT_TRUE(object.PendingReferences().empty());
    EXPECT_FALSE(object.HasPendingReference(0, 1));

    EXPECT_FALSE(object.UpdateInSelection());
    object.Select();
    EXPECT_TRUE(object.UpdateInSelection());
    EXPECT_TRUE(object.IsInSelection());
    object.Deselect();
    EXPECT_FALSE(object.UpdateInSelection());
    EXPECT_FALSE(object.IsInSelection());
}

TEST(ScoreObject, ResolvesPendingReferencesInRowAndStoredOrder) {
    CScoreObject a(MakeTag("stem"), 10), b(MakeTag("beam"), 11);
    ScoreObjectIdMap idMap{{10, &a}, {11, &b}};

    CRecordingObject empty(MakeTag("note"), 1);
    empty.ResolvePendingReferences(idMap);
    EXPECT_TRUE(empty.offered.empty());

    CRecordingObject object(MakeTag("note"), 2);
    // Row 1 holds 11, row 2 exists but is empty, and row 5 does not exist; asking about either of
    // the last two gives false.
    object.PendingReferences() = {{10}, {10, 99, 11}, {}};
    EXPECT_TRUE(object.HasPendingReference(1, 11));
    EXPECT_FALSE(object.HasPendingReference(2, 11));
    EXPECT_FALSE(object.HasPendingReference(5, 11));
    object.ResolvePendingReferences(idMap);
    // An id stored in rows 0 and 1 is offered once per place; unknown ids are passed over.
    EXPECT_EQ(object.offered, (std::vector<CScoreObject*>{&a, &a, &b}));
    // Resolving leaves the stored ids in place, even the unknown 99.
    EXPECT_EQ(object.PendingReferences()[1][1], 99);
}

TEST(ScoreObject, DestructionUnlinksAPartnerOnlyWhenItPointsBack) {
    CMidiSyncObject partner;
    {
        CScoreObject object(MakeTag("note"), 1);
        object.SetCounterpart(&partner);
        EXPECT_EQ(partner.GetCounterpart(), &object);
        EXPECT_EQ(object.GetCounterpart(), &partner);
    }
    EXPECT_EQ(partner.GetCounterpart(), nullptr);

    CScoreObject other(MakeTag("note"), 2);
    {
        CScoreObject stale(MakeTag("note"), 3);
        stale.SetCounterpart(&partner);
        partner.SetCounterpart(&other); // the partner moves on; stale's one-sided pointer is dropped
        EXPECT_EQ(stale.GetCounterpart(), nullptr);
        EXPECT_EQ(other.GetCounterpart(), &partner);
    }
    // Destroying stale must not clear a link that by now belongs to other.
    EXPECT_EQ(partner.GetCounterpart(), &other);
}

TEST(ScoreObject, RelinkingUnlinksTheFormerPartnersOnBothSides) {
    CScoreObject object(MakeTag("note"), 1);
    // Held by pointer so that it can be destroyed while object is still alive.
    auto first = std::make_unique<CMidiSyncObject>();
    CMidiSyncObject second;
    object.SetCounterpart(first.get());
    object.SetCounterpart(&second);
    EXPECT_EQ(first->GetCounterpart(), nullptr);
    EXPECT_EQ(second.GetCounterpart(), &object);

    EXPECT_EQ(object.ReleaseCounterpart(), &second);
    EXPECT_EQ(second.GetCounterpart(), nullptr);
    EXPECT_EQ(object.GetCounterpart(), nullptr);

    object.SetCounterpart(first.get());
    first.reset(); // the MIDI side dies first
    EXPECT_EQ(object.GetCounterpart(), nullptr);
}
