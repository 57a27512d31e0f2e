#pragma once

#include <string_view>

#include "exchange/niff/format/NiffChunk.h"

// One class per NIFF chunk kind and per tag kind the writer produces. Each adds only setters; a setter
// stores one field, big-endian, at its fixed offset. String offsets are 2 bytes wide in the short layouts
// and 4 bytes wide in the long layouts (the chk_l... classes) that NIFF 6b uses; −1 means "no string".
// Time values are rationals in whole notes (a quarter is 1/4); positions and sizes are in 1/300 inch.

// ---------------------------------------------------------------------------------------------------------
// Setup chunks. The length table, the string table and the info chunks are in NiffTables.h.

// 'nnfo': version text (8 bytes, NUL-padded), program type, standard units, absolute units per standard
// unit, MIDI clocks per quarter.
class chk_FFINInfo : public finchunk<MakeFourCC("nnfo"), 14> {
public:
    // Stores at most 8 bytes of the text and NUL in the rest of the field.
    void SetVersion(std::string_view text) {
        for (size_t i = 0; i < 8; ++i)
            StoreByte(i, i < text.size() ? uint8_t(text[i]) : 0);
    }
    void SetProgramType(uint8_t type) { StoreByte(8, type); }
    void SetStandardUnits(uint8_t units) { StoreByte(9, units); }
    void SetAbsoluteUnits(int16_t perStandardUnit) { StoreShort(10, perStandardUnit); }
    void SetMidiClocks(int16_t perQuarter) { StoreShort(12, perQuarter); }
};

// 'part' part description with 2-byte string offsets.
class chk_PartDescr : public finchunk<MakeFourCC("part"), 10> {
public:
    void SetPartID(int16_t id) { StoreShort(0, id); }
    void SetName(int16_t offset) { StoreShort(2, offset); }
    void SetAbbreviation(int16_t offset) { StoreShort(4, offset); }
    void SetNumStaves(uint8_t count) { StoreByte(6, count); }
    void SetMidiChannel(int8_t channel) { StoreByte(7, uint8_t(channel)); }
    void SetMidiCable(int8_t cable) { StoreByte(8, uint8_t(cable)); }
    void SetTranspose(int8_t semitones) { StoreByte(9, uint8_t(semitones)); }
};

// 'part' part description with 4-byte string offsets.
class chk_lPartDescr : public finchunk<MakeFourCC("part"), 14> {
public:
    void SetPartID(int16_t id) { StoreShort(0, id); }
    void SetName(int32_t offset) { StoreLong(2, offset); }
    void SetAbbreviation(int32_t offset) { StoreLong(6, offset); }
    void SetNumStaves(uint8_t count) { StoreByte(10, count); }
    void SetMidiChannel(int8_t channel) { StoreByte(11, uint8_t(channel)); }
    void SetMidiCable(int8_t cable) { StoreByte(12, uint8_t(cable)); }
    void SetTranspose(int8_t semitones) { StoreByte(13, uint8_t(semitones)); }
};

// 'fntd' font description with a 2-byte string offset. Style bits: 1 bold, 2 italic, 4 underline.
class chk_FontDescr : public finchunk<MakeFourCC("fntd"), 9> {
public:
    void SetFontName(int16_t offset) { StoreShort(0, offset); }
    void SetSize(int16_t twentiethsOfPoint) { StoreShort(2, twentiethsOfPoint); }
    void SetSpaceHeight(int16_t height) { StoreShort(4, height); }
    void SetWhereUsed(int16_t where) { StoreShort(6, where); }
    void SetStyle(uint8_t bits) { StoreByte(8, bits); }
};

// 'fntd' font description with a 4-byte string offset.
class chk_lFontDescr : public finchunk<MakeFourCC("fntd"), 11> {
public:
    void SetFontName(int32_t offset) { StoreLong(0, offset); }
    void SetSize(int16_t twentiethsOfPoint) { StoreShort(4, twentiethsOfPoint); }
    void SetSpaceHeight(int16_t height) { StoreShort(6, height); }
    void SetWhereUsed(int16_t where) { StoreShort(8, where); }
    void SetStyle(uint8_t bits) { StoreByte(10, bits); }
};

// 'stfg' staff grouping: kind (2 brace, 3 bracket), first and last staff index within the system.
class chk_StaffGrp : public finchunk<MakeFourCC("stfg"), 5> {
public:
    void SetKind(uint8_t kind) { StoreByte(0, kind); }
    void SetFirstStaff(int16_t index) { StoreShort(1, index); }
    void SetLastStaff(int16_t index) { StoreShort(3, index); }
};

// ---------------------------------------------------------------------------------------------------------
// Data chunks.

class chk_PageHdr : public finchunk<MakeFourCC("pghd"), 0> {};
class chk_SystemHdr : public finchunk<MakeFourCC("syhd"), 0> {};
class chk_StaffHdr : public finchunk<MakeFourCC("sthd"), 0> {};

// 'tmsl': type (1 measure start, 2 event) and start time.
class chk_TimeSlice : public finchunk<MakeFourCC("tmsl"), 5> {
public:
    void SetType(uint8_t type) { StoreByte(0, type); }
    void SetStartTime(int16_t numerator, int16_t denominator) { StoreRational(1, numerator, denominator); }
};

class chk_Stem : public finchunk<MakeFourCC("stem"), 0> {};

// 'note': shape (1 breve, 2 whole, 3 half, 4 filled), staff step (0 = bottom line, 2 per line), duration.
class chk_Notehead : public finchunk<MakeFourCC("note"), 6> {
public:
    void SetShape(uint8_t shape) { StoreByte(0, shape); }
    void SetStaffStep(int8_t step) { StoreByte(1, uint8_t(step)); }
    void SetDuration(int16_t numerator, int16_t denominator) { StoreRational(2, numerator, denominator); }
};

// 'rest': shape (the note-value code; 14 for a breath mark), staff step, duration.
class chk_Rest : public finchunk<MakeFourCC("rest"), 6> {
public:
    void SetShape(uint8_t shape) { StoreByte(0, shape); }
    void SetStaffStep(int8_t step) { StoreByte(1, uint8_t(step)); }
    void SetDuration(int16_t numerator, int16_t denominator) { StoreRational(2, numerator, denominator); }
};

// 'acdl': shape (1 double flat, 2 flat, 3 natural, 4 sharp, 5 double sharp).
class chk_Accidental : public finchunk<MakeFourCC("acdl"), 1> {
public:
    void SetShape(uint8_t shape) { StoreByte(0, shape); }
};

class chk_AugmnDot : public finchunk<MakeFourCC("augd"), 0> {};

// 'pren': shape (7 for parentheses around an accidental).
class chk_Parenthesis : public finchunk<MakeFourCC("pren"), 1> {
public:
    void SetShape(uint8_t shape) { StoreByte(0, shape); }
};

// 'artc': shape (1 strong accent, 2 accent, 3 tenuto, 4 staccato, 8 fermata).
class chk_Articln : public finchunk<MakeFourCC("artc"), 2> {
public:
    void SetShape(int16_t shape) { StoreShort(0, shape); }
};

// 'ornm': shape (1 inverted mordent, 2 mordent, 5 turn, 7 trill, 10 trill with a wavy line).
class chk_Ornament : public finchunk<MakeFourCC("ornm"), 2> {
public:
    void SetShape(int16_t shape) { StoreShort(0, shape); }
};

// 'tmlo': number of strokes and a second value.
class chk_Tremolo : public finchunk<MakeFourCC("tmlo"), 2> {
public:
    void SetStrokes(uint8_t strokes) { StoreByte(0, strokes); }
    void SetSecondValue(uint8_t value) { StoreByte(1, value); }
};

// 'beam': beam parts to the left and to the right.
class chk_Beam : public finchunk<MakeFourCC("beam"), 2> {
public:
    void SetPartsLeft(uint8_t count) { StoreByte(0, count); }
    void SetPartsRight(uint8_t count) { StoreByte(1, count); }
};

class chk_Tie : public finchunk<MakeFourCC("tie "), 0> {};
class chk_Slur : public finchunk<MakeFourCC("slur"), 0> {};
class chk_Tuplet : public finchunk<MakeFourCC("tupl"), 0> {};
class chk_Glissando : public finchunk<MakeFourCC("glis"), 0> {};

// 'arpg': shape; zero unless set.
class chk_Arpeggio : public finchunk<MakeFourCC("arpg"), 1> {
public:
    void SetShape(uint8_t shape) { StoreByte(0, shape); }
};

// 'clef': shape (1 G, 2 F, 3 C, 4 percussion), staff step of its reference line, octave (0 none, 1 up,
// 2 down).
class chk_Clef : public finchunk<MakeFourCC("clef"), 3> {
public:
    void SetShape(uint8_t shape) { StoreByte(0, shape); }
    void SetStaffStep(int8_t step) { StoreByte(1, uint8_t(step)); }
    void SetOctave(int8_t octave) { StoreByte(2, uint8_t(octave)); }
};

// 'keys': standard code (0 none, 1..7 sharps, 8..14 flats plus 7).
class chk_KeySgn : public finchunk<MakeFourCC("keys"), 1> {
public:
    void SetCode(int8_t code) { StoreByte(0, uint8_t(code)); }
};

// 'time': top and bottom number; −1/−1 common time, −2/−1 cut time.
class chk_TimeSgn : public finchunk<MakeFourCC("time"), 2> {
public:
    void SetTopNumber(int8_t top) { StoreByte(0, uint8_t(top)); }
    void SetBottomNumber(int8_t bottom) { StoreByte(1, uint8_t(bottom)); }
};

// 'barl': type (1 thin, 2 thick), extends to, number of staves.
class chk_Barline : public finchunk<MakeFourCC("barl"), 4> {
public:
    void SetType(uint8_t type) { StoreByte(0, type); }
    void SetExtendsTo(uint8_t extendsTo) { StoreByte(1, extendsTo); }
    void SetNumStaves(int16_t count) { StoreShort(2, count); }
};

// 'rept': graphical code, logical code (1 dots after the barlines, 2 dots before them, 6 jump).
class chk_RepeatSign : public finchunk<MakeFourCC("rept"), 3> {
public:
    void SetGraphicalCode(int16_t code) { StoreShort(0, code); }
    void SetLogicalCode(uint8_t code) { StoreByte(2, code); }
};

// 'dynm': dynamic code.
class chk_Dynamic : public finchunk<MakeFourCC("dynm"), 1> {
public:
    void SetCode(uint8_t code) { StoreByte(0, code); }
};

// 'hrpn': shape (2 crescendo, 1 diminuendo, 0 on the end node).
class chk_Hairpin : public finchunk<MakeFourCC("hrpn"), 1> {
public:
    void SetShape(uint8_t shape) { StoreByte(0, shape); }
};

// 'octv' with a 2-byte string offset: octaves, direction (1 above, 2 below), kind, text.
class chk_OctaveSign : public finchunk<MakeFourCC("octv"), 5> {
public:
    void SetNumOctaves(uint8_t count) { StoreByte(0, count); }
    void SetDirection(uint8_t direction) { StoreByte(1, direction); }
    void SetKind(uint8_t kind) { StoreByte(2, kind); }
    void SetText(int16_t offset) { StoreShort(3, offset); }
};

// 'octv' with a 4-byte string offset.
class chk_lOctaveSign : public finchunk<MakeFourCC("octv"), 7> {
public:
    void SetNumOctaves(uint8_t count) { StoreByte(0, count); }
    void SetDirection(uint8_t direction) { StoreByte(1, direction); }
    void SetKind(uint8_t kind) { StoreByte(2, kind); }
    void SetText(int32_t offset) { StoreLong(3, offset); }
};

// 'pdlp': shape (1 or 2).
class chk_PedalPiano : public finchunk<MakeFourCC("pdlp"), 1> {
public:
    void SetShape(uint8_t shape) { StoreByte(0, shape); }
};

// 'fing': fingering value (1 to 10).
class chk_Fingering : public finchunk<MakeFourCC("fing"), 1> {
public:
    void SetValue(uint8_t value) { StoreByte(0, value); }
};

// 'tmpo' with a 2-byte string offset: text (−1 for a metronome mark), beat unit, beats per minute.
class chk_Tempo : public finchunk<MakeFourCC("tmpo"), 8> {
public:
    void SetText(int16_t offset) { StoreShort(0, offset); }
    void SetBeatUnit(int16_t numerator, int16_t denominator) { StoreRational(2, numerator, denominator); }
    void SetBeatsPerMinute(int16_t bpm) { StoreShort(6, bpm); }
};

// 'tmpo' with a 4-byte string offset.
class chk_lTempo : public finchunk<MakeFourCC("tmpo"), 10> {
public:
    void SetText(int32_t offset) { StoreLong(0, offset); }
    void SetBeatUnit(int16_t numerator, int16_t denominator) { StoreRational(4, numerator, denominator); }
    void SetBeatsPerMinute(int16_t bpm) { StoreShort(8, bpm); }
};

// 'text' with a 2-byte string offset.
class chk_Text : public finchunk<MakeFourCC("text"), 2> {
public:
    void SetText(int16_t offset) { StoreShort(0, offset); }
};

// 'text' with a 4-byte string offset.
class chk_lText : public finchunk<MakeFourCC("text"), 4> {
public:
    void SetText(int32_t offset) { StoreLong(0, offset); }
};

// 'lyrc' with a 2-byte string offset: syllable text (−1 on a continuation node) and verse number.
class chk_Lyric : public finchunk<MakeFourCC("lyrc"), 3> {
public:
    void SetText(int16_t offset) { StoreShort(0, offset); }
    void SetVerse(uint8_t verse) { StoreByte(2, verse); }
};

// 'lyrc' with a 4-byte string offset.
class chk_lLyric : public finchunk<MakeFourCC("lyrc"), 5> {
public:
    void SetText(int32_t offset) { StoreLong(0, offset); }
    void SetVerse(uint8_t verse) { StoreByte(4, verse); }
};

// ---------------------------------------------------------------------------------------------------------
// Tags.

// Horizontal and vertical position.
class tag_AbsPlace : public fintag<1, 4> {
public:
    void SetPlace(int16_t horizontal, int16_t vertical) {
        StoreShort(0, horizontal);
        StoreShort(2, vertical);
    }
    void SetHorizontal(int16_t horizontal) { StoreShort(0, horizontal); }
    void SetVertical(int16_t vertical) { StoreShort(2, vertical); }
};

// Alternate-ending number on a measure-start time slice.
class tag_AlterEnd : public fintag<2, 1> {
public:
    void SetNumber(uint8_t number) { StoreByte(0, number); }
};

// The chunk kind that anchors this chunk instead of its default anchor.
class tag_AnchorOvr : public fintag<3, 4> {
public:
    void SetAnchor(uint32_t fourcc) { StoreLong(0, int32_t(fourcc)); }
};

// Offset of the incoming control point from the node.
class tag_BezierIn : public fintag<5, 4> {
public:
    void SetOffset(int16_t horizontal, int16_t vertical) {
        StoreShort(0, horizontal);
        StoreShort(2, vertical);
    }
};

// Offset of the outgoing control point from the node.
class tag_BezierOut : public fintag<6, 4> {
public:
    void SetOffset(int16_t horizontal, int16_t vertical) {
        StoreShort(0, horizontal);
        StoreShort(2, vertical);
    }
};

// Font number in 'fntd' order.
class tag_FontID : public fintag<13, 2> {
public:
    void SetFont(int16_t number) { StoreShort(0, number); }
};

class tag_GraceNote : public fintag<14, 4> {
public:
    void SetValue(int16_t numerator, int16_t denominator) {
        StoreShort(0, numerator);
        StoreShort(2, denominator);
    }
};

class tag_Height : public fintag<17, 2> {
public:
    void SetHeight(int16_t height) { StoreShort(0, height); }
};

// Identifier shared by the nodes of one multi-node symbol, or a staff number on 'sthd'.
class tag_ID : public fintag<18, 2> {
public:
    void SetID(int16_t id) { StoreShort(0, id); }
};

class tag_Invisible : public fintag<19, 0> {};

// Horizontal placement, vertical placement (1 above, 2 below), proximity.
class tag_LogPlace : public fintag<22, 3> {
public:
    void SetPlace(uint8_t horizontal, uint8_t vertical, uint8_t proximity = 0) {
        StoreByte(0, horizontal);
        StoreByte(1, vertical);
        StoreByte(2, proximity);
    }
    void SetHorizontal(uint8_t horizontal) { StoreByte(0, horizontal); }
    void SetVertical(uint8_t vertical) { StoreByte(1, vertical); }
    void SetProximity(uint8_t proximity) { StoreByte(2, proximity); }
};

// Verse number and the vertical offset of that verse's line.
class tag_LyricVOff : public fintag<23, 3> {
public:
    void SetVerse(uint8_t verse) { StoreByte(0, verse); }
    void SetOffset(int16_t offset) { StoreShort(1, offset); }
};

class tag_MEndSys : public fintag<25, 0> {};
class tag_MStartSys : public fintag<26, 0> {};

class tag_NumFlags : public fintag<27, 1> {
public:
    void SetCount(uint8_t count) { StoreByte(0, count); }
};

class tag_NumNodes : public fintag<28, 2> {
public:
    void SetCount(int16_t count) { StoreShort(0, count); }
};

// Part id of a staff.
class tag_PartID : public fintag<32, 2> {
public:
    void SetPartID(int16_t id) { StoreShort(0, id); }
};

// Anchor horizontal, dependent horizontal, anchor vertical, dependent vertical reference point.
class tag_RefPointOvr : public fintag<33, 4> {
public:
    void SetPoints(uint8_t anchorHorizontal, uint8_t dependentHorizontal, uint8_t anchorVertical,
                   uint8_t dependentVertical) {
        StoreByte(0, anchorHorizontal);
        StoreByte(1, dependentHorizontal);
        StoreByte(2, anchorVertical);
        StoreByte(3, dependentVertical);
    }
};

class tag_Slashed : public fintag<37, 0> {};
class tag_SmallSize : public fintag<38, 0> {};
class tag_StaffName : public fintag<41, 0> {};

// Direction 1 or 2.
class tag_TieDir : public fintag<44, 1> {
public:
    void SetDirection(uint8_t direction) { StoreByte(0, direction); }
};

// The tuplet's two numbers as rationals (the writer puts each over 1), then two bytes.
class tag_TupletDes : public fintag<45, 10> {
public:
    void SetFirst(int16_t numerator, int16_t denominator) {
        StoreShort(0, numerator);
        StoreShort(2, denominator);
    }
    void SetSecond(int16_t numerator, int16_t denominator) {
        StoreShort(4, numerator);
        StoreShort(6, denominator);
    }
    void SetBytes(uint8_t first, uint8_t second) {
        StoreByte(8, first);
        StoreByte(9, second);
    }
};

// Voice index 0..3.
class tag_VoiceID : public fintag<47, 2> {
public:
    void SetVoice(int16_t voice) { StoreShort(0, voice); }
};

class tag_Width : public fintag<48, 2> {
public:
    void SetWidth(int16_t width) { StoreShort(0, width); }
};

// Number of score parts in an 'FFIN' file, on 'nnfo'.
class tag_MultiSPart : public fintag<0xA0, 2> {
public:
    void SetCount(int16_t count) { StoreShort(0, count); }
};

// Score-part index from 0 and the 2-byte string offset of its name (−1 for none), on 'pghd'.
class tag_SPartID : public fintag<0xA1, 4> {
public:
    void SetIndex(int16_t index) { StoreShort(0, index); }
    void SetName(int16_t offset) { StoreShort(2, offset); }
};

// The same with a 4-byte string offset.
class tag_lSPartID : public fintag<0xA1, 6> {
public:
    void SetIndex(int16_t index) { StoreShort(0, index); }
    void SetName(int32_t offset) { StoreLong(2, offset); }
};
