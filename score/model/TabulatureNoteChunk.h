#pragma once

#include <cstdint>
#include <vector>

#include "score/model/NoteBaseChunk.h"

class CChunkHitRectPool;
class CStemChunk;
class CTabulatureStemChunk;
class CPasteAssociationsMap;
class CZudReader;
class CZudWriter;

// A fret number of a tablature chord (tag 'tnot'): the note head of a tablature staff. It stands on one
// string line (string 0 is the lowest line, which carries the lowest string) and sounds the string's tuning
// plus the fret. Giving it a pitch chooses the string and the fret. The chord owns it in its list.
//
// A fret number made from a tied note head keeps the tie to the next note of its pitch as tie flags (tied,
// below, hidden), so that converting the staff back to standard notation ties the heads again; the flags
// are neither drawn nor played on the tablature staff.
//
// Record body: u32 chord id, u8 string, u8 fret, u8 velocity and i8 pitch cache (both read from version 579
// on, always written), u8 tie flags (always written; a record that ends before it reads as untied, and
// readers that predate it stop at the record's length). The recognition rectangle is not stored.
class CTabulatureNoteChunk : public CNoteBaseChunk {
public:
    static constexpr uint32_t kTag = MakeTag("tnot");

    // Parameters by index (GetParam, SetParam); 3 is the velocity of the base.
    enum Param : int32_t { ParamFret = 5, ParamString = 6, ParamTie = 7 };
    // Tie flags (parameter 7): tied to the next note of the pitch in the voice, the tie lies below its
    // heads, the tie is hidden.
    static constexpr int32_t kTieToNext = 0x1;
    static constexpr int32_t kTieBelow = 0x2;
    static constexpr int32_t kTieHidden = 0x4;
    static constexpr int32_t kTieFlagMask = kTieToNext | kTieBelow | kTieHidden;

    // Edit states of fret entry (set by the score editor, not stored): 1 the next digit replaces the fret,
    // 2 digits append.
    static constexpr int32_t kEditNone = 0;
    static constexpr int32_t kEditStarted = 1;
    static constexpr int32_t kEditTyping = 2;
    // Highest fret a pitch is given on, and highest fret that typing and dragging allow.
    static constexpr int32_t kMaxPitchFret = 24;
    static constexpr int32_t kMaxFret = 99;
    // String and fret are stored in one unsigned byte each.
    static constexpr int32_t kMaxStoredByte = 255;
    // Row of the pending-reference table that holds the chord id.
    static constexpr int kStemRow = 0;
    // First stream version whose fret-number records carry velocity and pitch.
    static constexpr uint16_t kFirstVersionWithPitch = 579;
    // Undo labels.
    static constexpr uint32_t kLabelDeleteNotehead = 44008;
    static constexpr uint32_t kLabelChangeVoice = 44095;

    // No chord, string 0, fret 0, edit state 0, velocity 85.
    explicit CTabulatureNoteChunk(int32_t id);

    // ---- Chord
    CTabulatureStemChunk* GetTabulatureStem() const { return m_stem; }
    CDurationChunk* GetStem() const override;
    // Stores the link when the chunk is a tablature chord ('tstm'); anything else clears it.
    void SetStem(CDurationChunk* stem) override;
    bool DeleteFromStem() override;
    // Makes the chord own the fret number: false when it already belongs to it (or chord is null). A fret
    // number still listed by another chord leaves that chord first.
    bool MoveToStem(CTabulatureStemChunk* chord);
    // Records moving the fret number to the chord (directly without a history).
    void MoveToStemWithUndo(COperationTransaction* transaction, CTabulatureStemChunk* chord);
    // A new fret number with a new id in the chord (recorded when the transaction keeps a history), put on
    // the string with undo; null without chord or transaction.
    static CTabulatureNoteChunk* InsertTabulatureNoteChunk(COperationTransaction* transaction,
                                                           CTabulatureStemChunk* chord, int32_t string);
    // The same on the string whose line the position word names: (low 16 bits of the word − low 16 bits of
    // the measure's lowest line word) / 2, kept within the measure's strings.
    static CTabulatureNoteChunk* InsertTabulatureNoteAt(COperationTransaction* transaction,
                                                        CTabulatureStemChunk* chord, int32_t word);

    // ---- String and fret
    // The stored values. The setters keep them within the stored byte range.
    int32_t GetString() const { return m_string; }
    int32_t GetFret() const { return m_fret; }
    void SetString(int32_t string);
    void SetFret(int32_t fret);
    // The string every lookup uses: the stored one taken to the nearest string the measure has (a damaged
    // file may name a string beyond them).
    int32_t GetEffectiveString() const;
    // The measure's line count (1 at least; 6 without measure) and the own-staff word of its lowest line.
    int32_t GetStringCount() const;
    int32_t GetLowestLineWord() const;
    // The own-staff position word of the fret number's string line.
    int32_t GetLineWord() const;
    // The pitch of a string at fret 0 in the chord's measure (the measure's tablature tuning).
    int32_t GetOpenPitch(int32_t string) const;
    int32_t GetEditState() const { return m_editState; }
    // The tie flags; the setter keeps the known bits.
    int32_t GetTieFlags() const { return m_tieFlags; }
    void SetTieFlags(int32_t flags) { m_tieFlags = flags & kTieFlagMask; }
    void SetEditState(int32_t state) { m_editState = state; }

    // ---- Parameters and pitch
    // 5 fret, 6 string, 7 tie flags, others as the base. After a change the chord's event re-arranges its
    // voices, the pitch cache follows and the playback note is refreshed.
    int32_t GetParam(int32_t index) const override;
    void SetParam(int32_t index, int32_t value) override;
    // The string's pitch at the fret; the pitch cache without measure.
    int32_t GetMidiPitch(bool raw) const override;
    // Keeps the string when the pitch lies within its 24 frets, else tries the strings below (for a lower
    // pitch) or above, one by one, and takes the first that reaches it; string and fret are set with undo.
    // Nothing changes when no string reaches the pitch. The event then re-arranges its voices.
    void SetMidiPitch(int32_t pitch, COperationTransaction* transaction) override;

    // ---- Fret entry
    // In one undo group: the digit replaces the fret in edit state 1, else it is appended, (fret × 10 +
    // digit) mod 100. A digit outside 0..9 changes nothing.
    void TypeFretDigit(COperationTransaction* transaction, int32_t digit);
    // In one undo group: the last digit goes (fret / 10).
    void EraseFretDigit(COperationTransaction* transaction);

    // ---- Layout, drawing and editing
    // The fret number's hit area: centred on x with half-width 9w/8 × 3/4, from one step below to one step
    // above its string's line; appended to the list.
    void LayoutArea(CChunkHitRectPool& pool, int64_t x, int32_t headWidth, std::vector<int32_t>& hitRects);
    // One handle at the middle of the area on its string's line.
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override;
    // A vertical drag moves the fret number one string up or down, exchanging places with a fret number of
    // its chord on that string; the frets follow so that both keep their pitches. Nothing when a fret would
    // leave 0..99.
    void HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                          COperationTransaction* transaction) override;
    // The number on its string's line in the voice colour (knocked out of the line), with a frame around it
    // while it is being typed.
    bool Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) override;
    // Voices 0 and 1 only: the target is voice mod 2. In the undo group "Change voice" the fret number moves
    // to the tablature chord of that voice (made when missing); a chord holding only this fret number moves
    // as a whole, and a chord left empty is deleted.
    void SetVoiceWithUndo(COperationTransaction* transaction, int32_t voice) override;
    bool MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                        uint32_t extra) const override;
    // In the undo group "Delete notehead". Deleted from its own area
    // (CTabulatureStemChunk::kDeleteFromOwnArea in the flag) while it is its chord's only fret number, it
    // takes the chord along, or the whole event when the chord is the event's only voice. Otherwise, with a
    // history, string, fret and tie flags are first recorded as 0 so that undo restores them, then the fret
    // number goes. True.
    bool DeleteWithUndo(COperationTransaction* transaction, int32_t flag) override;

    // ---- Paste
    // A new fret number on the same string in the target tablature chord, with the same fret, entered under
    // the own id in the map.
    CTabulatureNoteChunk* PasteIntoLikeChord(CTabulatureStemChunk* target, COperationTransaction* transaction,
                                             CPasteAssociationsMap& pasteMap);
    // A new note head in the target chord of a normal staff that sounds the fret number's pitch.
    void PasteIntoOtherChord(CStemChunk* target, COperationTransaction* transaction,
                             CPasteAssociationsMap& pasteMap);

    // ---- Record
    // The chord id of the record (0 when none).
    int32_t GetPendingStemId() const;
    // Row 0 holds the chord id; rows 1 and 2 stay empty.
    void PrepareReferences() override;
    void Read(CZudReader& reader) override;
    // The chord takes the fret number in its own resolution; nothing here.
    void ResolveReference(CScoreObject* /*object*/) override {}
    void WriteBody(CZudWriter& writer, bool selectionOnly) override;

private:
    // The chord's event re-arranges its voices and the playback note follows the new pitch.
    void NotifyChanged();

    CTabulatureStemChunk* m_stem = nullptr;
    int32_t m_string = 0;
    int32_t m_fret = 0;
    int32_t m_editState = kEditNone;
    int32_t m_tieFlags = 0;
};
