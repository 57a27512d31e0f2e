#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "score/model/RemovedObjectList.h"
#include "score/model/ScoreObject.h"

class CChunk;
class CDurationChunk;
class CLongChunk;
class CLongChunkEnd;
class CMeasure;
class CMidiNoteGroup;
class COperationTransaction;
class CPasteAssociationsMap;
class CStaff;
class CStemChunk;
class CZudReader;
class CZudWriter;

// The data object of a spanning symbol (slur, tuplet, octave line ...): the symbol itself, as opposed to its
// start and end markers (CLongChunkEnd, measure chunks that carry its extent) and its visual pieces
// (CLongChunk, one per measure it crosses, rebuilt from the markers and never saved).
//
// All three roles share one three-letter tag stem; the fourth letter tells the role: '-' data, '~' piece,
// '[' start marker, ']' end marker.
//
// Ownership: the staff owns its data objects (its list of spanning symbols); each measure owns the markers
// and pieces in its chunk list. The data object links to both markers and keeps the list of its pieces; a
// dying data object removes its pieces from their measures and clears the links of its markers, a dying
// marker clears the data object's link to it, and a dying piece leaves the data object's list.
//
// Common record body (every kind appends its own fields after it): u32 staff id, u32 start-marker id (0 when
// absent), u32 end-marker id (0 when absent), u8 hidden. 13 bytes.
//
// Pending references: row 0 the staff id, row 1 the start- and end-marker ids, row 2 associated chunks.
class CLongChunkData : public CScoreObject {
public:
    static constexpr int kStaffRow = 0;
    static constexpr int kMarkerRow = 1;
    static constexpr int kChunkRow = 2;
    // Size of the common body.
    static constexpr size_t kCommonBodySize = 13;
    // Undo label of SetHiddenWithUndo: "Change chunk visibility".
    static constexpr uint32_t kLabelChangeVisibility = 44115;

    // The stem of a tag (its first three letters) and the tag of a role of that stem.
    static constexpr uint32_t StemOf(uint32_t tag) { return tag & 0xFFFFFF00u; }
    static constexpr uint32_t RoleTag(uint32_t tag, char role) { return StemOf(tag) | uint8_t(role); }

    CLongChunkData(uint32_t tag, int32_t id);
    CLongChunkData(const CLongChunkData&) = delete;
    CLongChunkData& operator=(const CLongChunkData&) = delete;
    // Removes every piece from its measure and deletes it, then clears the data link of each marker that is
    // still linked; a performance group the symbol plays through queues its measures and is deleted.
    ~CLongChunkData() override;

    uint32_t GetStartTag() const { return RoleTag(GetTag(), '['); }
    uint32_t GetEndTag() const { return RoleTag(GetTag(), ']'); }
    uint32_t GetPieceTag() const { return RoleTag(GetTag(), '~'); }

    CLongChunkEnd* GetStart() const { return m_start; }
    CLongChunkEnd* GetEnd() const { return m_end; }
    CStaff* GetStaff() const { return m_staff; }

    // ---- Staff
    // Moves the data object into the staff's list of spanning symbols (out of the list of the staff it was in
    // before, so that one staff owns it); the staff owns it from then on. True.
    bool SetStaff(CStaff* staff);
    // Appends the pieces and then the data object to the list when one is given, takes the data object out
    // of its staff's list and destroys it. False, and nothing happens, for a data object that no staff holds.
    bool DeleteFromStaff(RemovedObjectList* removed);

    // ---- Markers
    // A marker tagged stem + '[' becomes the start marker, one tagged stem + ']' the end marker; the marker
    // links back to this data object. A marker of another tag is ignored. A marker linked to another data
    // object leaves that one first.
    virtual void AttachEnd(CLongChunkEnd* marker);
    // By the same test clears the start or end link and the marker's data link.
    virtual void DetachEnd(CLongChunkEnd* marker);
    // Both markers are present.
    virtual bool IsComplete() const { return m_start && m_end; }
    // The symbol can stand in the score; a staff deletes the symbols that are not (RebuildSpanningSymbols).
    // Complete symbols are valid here.
    virtual bool IsValid() const { return IsComplete(); }

    // ---- Pieces
    // Rebuilds the pieces from the markers: one piece per measure from the start marker's measure to the end
    // marker's measure along the staff (to the staff's last measure when the end is never reached). Pieces
    // already standing in a measure are reused with their ids; new ones take the reused ids given for their
    // measures, else ids from the staff's id counter (none are made without a counter); pieces no longer
    // needed are removed and deleted. Without both markers every piece goes. Then the kind re-associates its
    // chunks and the extents are updated.
    virtual void RebuildPieces();
    // Every piece runs over its measure's width; the first starts at the start marker's x and the last ends
    // at the end marker's x; then the running lengths before and after each piece.
    virtual void UpdatePieceExtents();
    // Sets or clears the highlight of the chunks the symbol is attached to (the chords under a slur, ...),
    // which the editor shows while a handle of the symbol is dragged; nothing for symbols attached to none.
    virtual void HighlightAssociatedChunks(bool /*on*/) {}
    // Appends the pieces in order.
    void GetPieces(std::vector<CScoreObject*>& list) const;
    const std::vector<CLongChunk*>& GetPieceList() const { return m_pieces; }
    CLongChunk* GetFirstPiece() const { return m_pieces.empty() ? nullptr : m_pieces.front(); }
    CLongChunk* GetLastPiece() const { return m_pieces.empty() ? nullptr : m_pieces.back(); }
    // Called by a dying piece.
    void ForgetPiece(const CLongChunk* piece);
    // The pieces as (measure id, piece id), in piece order.
    using PieceIds = std::vector<std::pair<int32_t, int32_t>>;
    PieceIds GetPieceIds() const;
    // Ids that rebuilds give the new pieces of these measures in place of new ones from the counter, until
    // cleared: an undone or redone edit gets back the pieces it had, with their ids.
    void SetReusedPieceIds(PieceIds ids) { m_reusedPieceIds = std::move(ids); }
    void ClearReusedPieceIds() { m_reusedPieceIds.clear(); }

    // ---- Playback
    // The performance group that plays the symbol (its MIDI counterpart), or null. The symbol owns it.
    CMidiNoteGroup* GetPlaybackGroup() const;
    // The playback group, made for the kinds that play through one when the symbol's staff has a MIDI track
    // (while the MIDI build is on) and it has none yet; null otherwise. The paths that join chords or heads
    // to the symbol ask for it, so that a symbol made, loaded or re-associated while the sequence follows the
    // score plays at once.
    CMidiNoteGroup* EnsurePlaybackGroup();
    // Has the staff's MIDI track apply its queued changes, note groups included; nothing without a staff or
    // a track. Value setters call it after changing a value that playback uses.
    void RefreshPlayback();
    // Rebuilds the group's member notes from the chunks the symbol acts on; nothing for kinds without a
    // group.
    virtual void UpdatePlayback() {}

    // ---- Associated chords
    // The number of chords (and rests) that the symbol lists: a beam's chords, a tuplet's chords and rests;
    // 0 for the kinds that keep no such list.
    virtual int GetAssociatedCount() const { return 0; }
    // The chord is the first (last) that the symbol lists; false for the kinds that keep no such list.
    virtual bool IsFirstListed(const CDurationChunk* /*chord*/) const { return false; }
    virtual bool IsLastListed(const CDurationChunk* /*chord*/) const { return false; }
    // Joins the chord to the symbol: COpLongChunkAssociate with a transaction that keeps a history, else at
    // once by the symbol's kind (AssociateWithLongChunk). False when nothing was joined.
    bool Associate(COperationTransaction* transaction, CChunk* chunk);
    // The same, for the kinds whose anchors join and leave one by one (a pedal line's steps).
    bool AssociateWithUndo(COperationTransaction* transaction, CChunk* chunk) {
        return Associate(transaction, chunk);
    }
    // Lets the chunk go: COpLongChunkDeassociate with a transaction that keeps a history, else at once by
    // the symbol's kind (DeassociateFromLongChunk) and the pieces are rebuilt. False when nothing was let go.
    bool DissociateWithUndo(COperationTransaction* transaction, CChunk* chunk);

    // Brings the markers' positions into the kind's form after a marker moved; nothing here.
    virtual void NormalizeEnds(COperationTransaction* /*transaction*/) {}

    // ---- Values
    virtual bool IsHidden() const { return m_hidden != 0; }
    virtual void SetHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }
    // Inside the undo group "Change chunk visibility", records COpHideLongChunk (directly without a history).
    void SetHiddenWithUndo(COperationTransaction* transaction, bool hidden);
    // The type value the symbol is recreated with; 0 here.
    virtual int32_t GetType() const { return 0; }
    // -1 applies the symbol to all voices, else 0..3.
    virtual int32_t GetVoice() const { return -1; }
    virtual void SetVoice(int32_t /*voice*/) {}
    // Records COpLongChunkVoice (directly without a history).
    void SetVoiceWithUndo(COperationTransaction* transaction, int32_t voice);
    // Indexed properties of the kinds; index 0 is the main property, the others are none here (0, and
    // setting changes nothing).
    virtual int32_t GetProperty(int32_t index) const { return index == 0 ? GetMainProperty() : 0; }
    virtual void SetProperty(int32_t index, int32_t value) {
        if (index == 0)
            SetMainProperty(value);
    }
    // The one size a kind may have besides its height (a hairpin's opening, a pedal line's height); none
    // here (0, and setting changes nothing).
    virtual bool HasMainProperty() const { return false; }
    virtual int32_t GetMainProperty() const { return 0; }
    virtual void SetMainProperty(int32_t /*value*/) {}
    // SetPropertyWithUndo of index 0.
    void SetMainPropertyWithUndo(COperationTransaction* transaction, int32_t value) {
        SetPropertyWithUndo(transaction, 0, value);
    }
    // Records COpLongChunkProperty (directly without a history).
    void SetPropertyWithUndo(COperationTransaction* transaction, int32_t index, int32_t value);
    // Kinds with one vertical position of their own keep it as a packed vertical position (staff position
    // word shifted left by 8; 256 a staff step); the others have none (0, and setting changes nothing).
    virtual bool HasBasePitch() const { return false; }
    virtual int32_t GetBasePitch() const { return 0; }
    virtual void SetBasePitch(int32_t /*basePitch*/) {}
    // Records COpLongChunkBasePitchEx (directly without a history).
    void SetBasePitchWithUndo(COperationTransaction* transaction, int32_t basePitch);
    // Kinds that show a word may show a text of the user's in its place; the others have none (empty, and
    // setting changes nothing).
    virtual bool HasUncommonName() const { return false; }
    virtual std::string GetUncommonName() const { return {}; }
    virtual void SetUncommonName(const std::string& /*text*/) {}
    // Records COpLongChunkUncommonName (directly without a history); nothing when the text is unchanged.
    void SetUncommonNameWithUndo(COperationTransaction* transaction, const std::string& text);
    // How far the symbol reaches before its start and beyond its end, for a staff size; 0 here.
    virtual int32_t GetStartIndent(int32_t /*staffSize*/) const { return 0; }
    virtual int32_t GetEndIndent(int32_t /*staffSize*/) const { return 0; }

    // Deletes the whole symbol (both markers, the data object and its pieces), with undo when the transaction
    // keeps a history. The object may be destroyed by the call.
    virtual bool DeleteWithUndo(COperationTransaction* transaction) = 0;
    // Copies the kind's values from another symbol of the same kind onto this one, with undo; nothing here.
    virtual void CopyPropertiesFrom(COperationTransaction* /*transaction*/,
                                    const CLongChunkData* /*source*/) {}
    // Pastes a copy of a symbol with markers into the target staff: a new data object, markers in the
    // measures the paste map gives for the markers' measures and positions, at their positions plus the
    // offset (less 0x8000 where the map sent the marker on to the following measure), and the kind's values.
    // Nothing is pasted when the map has no measure for a marker; an end that would come before its start in
    // the same measure moves to the measure's end. Kinds without markers override it.
    virtual void PasteCopy(CStaff* target, COperationTransaction* transaction,
                           const CPasteAssociationsMap& pasteMap, int32_t offset);
    // After staves were re-linked, brings the symbol to the staff its markers lie in: nothing without both
    // markers or when both lie in its own staff; deleted when they lie in different staves; when both lie in
    // one other staff, recreated there (new ids from the counter, the markers at their measures and
    // positions, the kind's values copied) and this one deleted. The operations go into the transaction's
    // open group; the object may be destroyed by the call.
    virtual void MoveToEndsStaff(COperationTransaction* transaction);

    // ---- Selection
    // Stores the flag and passes it to both markers.
    void SetInSelection(bool inSelection) override;
    // In the selection when selected itself, when a marker's measure is selected as a whole or a marker is in
    // the selection; the markers are then put into the selection too.
    bool UpdateInSelection() override;
    // For each listed voice: puts the symbol into the selection when it applies to all voices or to that one.
    void SelectIfInVoices(const int32_t* voices, int count);

    // ---- Record
    // Three rows: row 0 one id (the staff), row 1 two ids (the markers), row 2 empty.
    virtual void PrepareReferences();
    // The record: header, WriteBody, end.
    void Save(CZudWriter& writer);
    // The common body; the kinds append their fields.
    virtual void WriteBody(CZudWriter& writer);
    // Reads the common body: the ids go into the pending rows, the hidden flag is any non-zero byte. Fields a
    // short record lacks keep their initial values.
    void Read(CZudReader& reader) override;
    // Takes the markers the record names when their records name this data object too and the slot is free.
    // The staff is not taken here: the staff sets the link as it takes the data object into its list.
    void ResolveReference(CScoreObject* object) override;
    // The ids of row 0 and row 1 (0 when absent).
    int32_t GetPendingStaffId() const;
    int32_t GetPendingMarkerId(bool start) const;

protected:
    // A new piece of the kind's class, linked to this data object, with the id.
    virtual std::unique_ptr<CLongChunk> CreatePiece(int32_t id) = 0;
    // The kind's re-association step of RebuildPieces; nothing here.
    virtual void RebuildAssociations() {}
    // Removes every piece from its measure and deletes it.
    void DestroyPieces();
    // The walk of RebuildPieces from the first to the last measure (either null: every piece goes), without
    // the re-association and the extents.
    void RebuildPiecesOver(CMeasure* first, CMeasure* last);
    // The extents of UpdatePieceExtents: every piece over its measure's width, the first from startX and the
    // last to endX where they are given, then the running lengths.
    void SetPieceExtents(const int32_t* startX, const int32_t* endX);
    // Visits the voice chunks of the vertical events from the start marker up to, not including, the end
    // marker along the staff, in event order and slot order: every slot when voice is -1, else that slot
    // only. Without an end marker the walk runs to the end of the staff when untilStaffEnd is set and does
    // not run otherwise; without a start marker it never runs.
    void ForEachVoiceChunkBetweenMarkers(int32_t voice, bool untilStaffEnd,
                                         const std::function<void(CDurationChunk*)>& visit) const;
    // Playback-group steps of the kinds that act on notes; each does nothing while the symbol has no group.
    // The MIDI notes of a chord's heads join the group, or leave it; with queueMeasure the group then queues
    // the chord's MIDI measure.
    void AddChordToPlayback(const CDurationChunk* chord, bool queueMeasure);
    void RemoveChordFromPlayback(const CDurationChunk* chord, bool queueMeasure);
    // The group drops every member (the first step of UpdatePlayback).
    void ClearPlaybackNotes();
    // The group re-registers with the measures of its members and queues them for recomputation.
    void RecomputePlayback();
    // UpdatePlayback of the kinds that act on a list of chords: the group's members become the MIDI notes of
    // the chords' heads, then it recomputes.
    void RebuildPlaybackNotes(const std::vector<CStemChunk*>& chords);
    // Sum of the pieces' drawn lengths (end x - start x), at least 1 and clamped to 32 bits.
    int32_t SumPieceLengths() const;

    // The closing steps every kind's DeleteWithUndo shares, after it recorded its own values. The markers go:
    // recorded (COpLongChunkEndDel) when the transaction keeps a history, else detached from their measures
    // at once.
    void DeleteMarkersWithUndo(COperationTransaction* transaction);
    // The symbol goes (COpLongChunkDel with a history, else at once; it may be destroyed by the call) and the
    // group the caller opened on the transaction closes. Whether the symbol went.
    bool DeleteSelfAndEndGroup(COperationTransaction* transaction);
    // MoveToEndsStaff of the kinds anchored on two chunks without markers, given the staves of the two ends:
    // in two staves the symbol deletes itself (DeleteWithUndo); in one staff other than its own it moves
    // there (COpLongChunkChangeStaff with a history, else at once with its pieces rebuilt).
    void FollowEndsStaff(COperationTransaction* transaction, CStaff* startStaff, CStaff* endStaff);
    // The voice of the kinds that act on one voice slot or on all (slurs, trills, tuplets): a slot 0..3, -1
    // (all voices) for anything else.
    static int32_t VoiceSlotOrAll(int32_t voice) { return voice >= 0 && voice < 4 ? voice : -1; }
    // Reads such a record's i8 voice field (0xFF and anything outside the four slots: all voices) into voice
    // when the record holds it.
    static void ReadVoiceSlot(CZudReader& reader, int32_t& voice);
    // Sets or clears the highlight of every chunk of the list (HighlightAssociatedChunks of a list holder).
    template <typename T> static void HighlightListedChunks(const std::vector<T*>& list, bool on) {
        for (T* chunk : list) {
            if (on)
                chunk->SetHighlight();
            else
                chunk->ClearHighlight();
        }
    }

    // The chunk list of a symbol that holds the voice chunks between its markers (a slur's or trill's chords,
    // a tuplet's chunks). The chunk keeps its own list of symbols; both sides change through the chunk, which
    // calls Add/RemoveListedChunk, so the two lists agree.
    template <typename T> static void AddListedChunk(std::vector<T*>& list, T* chunk) {
        if (chunk && std::find(list.begin(), list.end(), chunk) == list.end())
            list.push_back(chunk);
    }
    template <typename T> static void RemoveListedChunk(std::vector<T*>& list, T* chunk) {
        std::erase(list, chunk);
    }
    // The same for the kinds that play their chords (slurs, trills, dynamics lines): the chord's MIDI notes
    // also join or leave the playback group, which queues the chord's MIDI measure.
    template <typename T> void AddPlayedChunk(std::vector<T*>& list, T* chord) {
        AddListedChunk(list, chord);
        AddChordToPlayback(chord, true);
    }
    template <typename T> void RemovePlayedChunk(std::vector<T*>& list, T* chord) {
        RemoveListedChunk(list, chord);
        RemoveChordFromPlayback(chord, true);
    }
    // Every chunk of the list lets go of the symbol (dropSymbol(chunk), which calls back into
    // RemoveListedChunk); the list is then empty.
    template <typename T, typename Drop>
    static void ReleaseListedChunks(std::vector<T*>& list, Drop dropSymbol) {
        const std::vector<T*> chunks = list;
        for (T* chunk : chunks)
            dropSymbol(chunk);
        list.clear();
    }
    // Releases the list, then walks the voice chunks between the markers (ForEachVoiceChunkBetweenMarkers)
    // and lets each that is a T take the symbol (takeSymbol(chunk), which calls back into AddListedChunk).
    // For a T other than CDurationChunk only chunks of T's tag are taken: a chord list passes over rests and
    // tablature chords.
    template <typename T, typename Drop, typename Take>
    void RebuildListedChunks(std::vector<T*>& list, Drop dropSymbol, int32_t voice, bool untilStaffEnd,
                             Take takeSymbol) {
        ReleaseListedChunks(list, dropSymbol);
        if constexpr (std::is_same_v<T, CDurationChunk>) {
            ForEachVoiceChunkBetweenMarkers(voice, untilStaffEnd, [&](auto* chunk) { takeSymbol(chunk); });
        } else {
            ForEachVoiceChunkBetweenMarkers(voice, untilStaffEnd, [&](auto* chunk) {
                if (chunk->GetTag() != T::kTag)
                    return;
                if (auto* taken = dynamic_cast<T*>(chunk))
                    takeSymbol(taken);
            });
        }
    }

private:
    // The staff sets and clears the link as it takes the data object into its list and lets it go.
    friend class CStaff;

    CLongChunkEnd* m_start = nullptr;
    CLongChunkEnd* m_end = nullptr;
    CStaff* m_staff = nullptr;
    uint8_t m_hidden = 0;
    std::vector<CLongChunk*> m_pieces;
    PieceIds m_reusedPieceIds;
};

// Creates a symbol with markers of the data tag in the start measure's staff, its start marker at the start
// measure and position and its end marker at the end measure and position. Without a transaction the ids come
// from the staff's counter and everything is made at once (also with a transaction that keeps no history);
// with a history the creations are recorded into the open group, with ids from the transaction. The caller
// opens the group. Kinds that take a type are made with the given one. The new data object, or null when the
// staff or a measure is missing.
CLongChunkData* CreateMarkedLongChunk(COperationTransaction* transaction, uint32_t tag,
                                      CMeasure* startMeasure, int32_t startPosition, CMeasure* endMeasure,
                                      int32_t endPosition, int32_t type = 0);
