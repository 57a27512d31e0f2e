#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/model/Chunk.h"
#include "score/model/MeasureChunk.h"

class CNoteChunk;
class CVerticalEventChunk;
class IPropertiesOwner;

// An arpeggio ('arpg'): the wavy line before a chord that tells the player to roll it. It belongs to one
// vertical event (which owns it) and covers the notes of that event's chords between a top and a bottom staff
// position word. Arpeggios of the same moment on neighbouring staves can be connected into a chain (upper and
// lower links) that reads as one line across the staves: the chain is drawn once, by its last member, and
// played once, by its first member.
//
// Record body, after the record header: u32 owner event id, u32 upper arpeggio id, u32 lower arpeggio id (0
// for none), u8 direction, u32 top, u32 bottom, u8 roll length.
//
// Loaded links are kept only when both records name each other; every walk along a chain carries a visited
// set, so a chain that a file makes loop ends at the first repeat.
class CArpeggioChunk : public CChunk {
public:
    static constexpr uint32_t kTag = MakeTag("arpg");
    // Palette command "Arpeggio".
    static constexpr uint32_t kCommandArpeggio = 16556;
    // Undo labels "Delete arpeggio" and "Insert arpeggio".
    static constexpr uint32_t kLabelDeleteArpeggio = 44119;
    static constexpr uint32_t kLabelInsertArpeggio = 44118;
    // Program setting with the roll length of a new arpeggio, and its default.
    static constexpr int32_t kSettingRollLength = 1062;
    static constexpr int32_t kDefaultRollLength = 32;
    // Limits of a new arpeggio: none (every note of the event is covered).
    static constexpr int32_t kNoTopLimit = 0x7FFFFFFF;
    static constexpr int32_t kNoBottomLimit = 0;
    // Pending-reference rows: the owner in row 0, upper and lower in row 2.
    static constexpr int kOwnerRow = 0;
    static constexpr int kLinkRow = 2;
    // Placement types of the two drag handles.
    static constexpr int32_t kHandleTop = 0;
    static constexpr int32_t kHandleBottom = 1;

    // Direction 0 rolls upwards, 1 downwards. The roll length comes from the program setting when the
    // settings hold it, else its default.
    explicit CArpeggioChunk(int32_t id, int32_t direction = 0, const IPropertiesOwner* settings = nullptr);
    // Deletes its playback arpeggio, leaves the owner and unlinks both neighbours (each only when it points
    // back here).
    ~CArpeggioChunk() override;

    // Records the creation of an arpeggio with a new id at the event (created directly without a history)
    // and returns it; null without a transaction or event, or when the event holds an arpeggio already.
    static CArpeggioChunk* InsertArpeggio(COperationTransaction* transaction, CVerticalEventChunk* event,
                                          int32_t direction);

    int32_t GetDirection() const { return m_direction; }
    CArpeggioChunk* GetUpper() const { return m_upper; }
    CArpeggioChunk* GetLower() const { return m_lower; }
    CVerticalEventChunk* GetOwner() const { return m_owner; }
    int32_t GetTop() const { return m_top; }
    int32_t GetBottom() const { return m_bottom; }
    uint8_t GetRollLength() const { return m_rollLength; }

    // Hands the arpeggio to the event, which owns it from then on. False (and the caller keeps it) without an
    // event or when the event holds another arpeggio.
    bool AttachToVe(CVerticalEventChunk* event);
    // Leaves the owner event and hands the arpeggio to the caller; null when it has no owner.
    std::unique_ptr<CArpeggioChunk> DetachFromVe();

    // Stores both limits (staff position words) and refreshes the playback arpeggio.
    void SetRange(int32_t top, int32_t bottom);
    void SetRangeWithUndo(COperationTransaction* transaction, int32_t top, int32_t bottom);
    // Stores the roll length here and along the whole chain; the chain's first member refreshes its playback
    // arpeggio.
    void SetRollLength(uint8_t value);
    void SetPropertyWithUndo(COperationTransaction* transaction, uint8_t value);
    // Makes the arpeggio the lower neighbour (null: none). With bothSides the former lower one loses its
    // upper link and the new one takes this one as upper.
    void ConnectTo(CArpeggioChunk* lower, bool bothSides);
    // The mirror image: makes the arpeggio the upper neighbour.
    void SetUpper(CArpeggioChunk* upper, bool bothSides);
    // Records linking the arpeggio above the lower one; false when the link was refused (the two lie in
    // different systems or parts).
    bool ConnectWithUndo(COperationTransaction* transaction, CArpeggioChunk* lower);
    // Records unlinking the neighbour (upper or lower); nothing for another arpeggio.
    void DisconnectWithUndo(COperationTransaction* transaction, CArpeggioChunk* neighbour);

    // The chain from its first (topmost) member to its last, each member once.
    std::vector<CArpeggioChunk*> GetChain() const;
    CArpeggioChunk* GetChainFirst() const;
    CArpeggioChunk* GetChainLast() const;
    // The highest note (largest position word) of the chords of the chain's first member's event, and the
    // lowest of the last member's event; null when those events hold no chord note.
    CNoteChunk* GetChainTopNote() const;
    CNoteChunk* GetChainBottomNote() const;
    // The note heads the arpeggio covers: those of its event's chords at or below the top and at or above the
    // bottom; a member with an upper (lower) neighbour covers up to the top (down to the bottom) of its
    // staff whatever its limit says.
    std::vector<CNoteChunk*> GetCoveredNotes() const;
    // Whether a head at the position word lies in the covered range (see GetCoveredNotes).
    bool CoversPosition(int32_t word) const;
    // The limits as drawn: a limit without value stands at the highest (lowest) covered note; with no note
    // covered, at the middle line of the own staff.
    int32_t GetEffectiveTop() const;
    int32_t GetEffectiveBottom() const;

    // Whether the events of the chain (this member's, then those above with up and those below with down)
    // all accept the position; false as soon as one refuses.
    bool CanChainMoveTo(int32_t position, bool up, bool down) const;
    // Moves those events to the position with undo.
    void MoveChainWithUndo(COperationTransaction* transaction, int32_t position, bool up, bool down);
    // Rebuilds the note list of the playback arpeggio (CMidiArpeggio, the arpeggio's partner, which it owns)
    // from the covered notes' MIDI notes and queues the chain's measures, old and new. An arpeggio without a
    // partner gets one when its event stands in a measure with a MIDI partner.
    void UpdateMidiArpeggio();

    // The largest accidental width (+ 2) of the voice chunks of the events along the whole chain, in
    // quarters of the head column.
    int32_t GetChainAccidentalWidth() const;
    // The hit box left of the event's x: 9/8 of the unit wide, moved left past the accidentals, from one step
    // below the bottom to one step above the top; the anchor is its right edge.
    void BuildHitRect(CChunkHitRectPool& pool, int32_t x, int32_t unit, std::vector<int32_t>& hitRects);

    // Selecting or deselecting one member does the same to the whole chain.
    void Select() override;
    void Deselect() override;

    // Two drag handles: the top end of the first member and the bottom end of the last.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // Dragging the top (point 0) or bottom (point 1) end to a new word (the fine code's word).
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;
    // The chain's last member draws the whole chain; the others draw nothing (with extra set they pass the
    // request on to the lower member).
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // Deletes the whole chain, each member after its range, roll length and links, in "Delete arpeggio".
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    uint32_t GetPaletteCommandId() const override { return kCommandArpeggio; }
    // Pastes a copy into the target event with its range and roll length, linked to the copies of its
    // neighbours that were pasted before it.
    void PasteCopy(CVerticalEventChunk* target, COperationTransaction* transaction, PasteMap& pasteMap);

    void Read(CZudReader& reader) override;
    // Takes the arpeggios named as upper and lower when their records name this one back.
    void ResolveReference(CScoreObject* object) override;
    void PrepareReferences() override;
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;
    // After a load: a chain that loops is cut above this member.
    void Update() override;
    // The event id the record names as owner.
    int32_t GetPendingOwnerId() const;

private:
    friend class CVerticalEventChunk;
    int32_t GetPendingLinkId(int index) const;
    void SetRollLengthAlongChain(uint8_t value);
    // The measure of the owner event, or null.
    CMeasure* GetOwnerMeasure() const;

    int32_t m_direction = 0;
    CArpeggioChunk* m_upper = nullptr;
    CArpeggioChunk* m_lower = nullptr;
    CVerticalEventChunk* m_owner = nullptr;
    int32_t m_top = kNoTopLimit;
    int32_t m_bottom = kNoBottomLimit;
    uint8_t m_rollLength = kDefaultRollLength;
};
