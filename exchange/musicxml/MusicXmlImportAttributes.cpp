// The MusicXML importer's measure attributes ("attributes": divisions, keys, times, staves, clefs, staff
// details, transposition), directions (wedges, dynamics, pedal marks), barlines with their repeats, and print
// elements. Every number is parsed with checks; a number that does not parse, or lies outside what its
// element can mean, drops that element and nothing else.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "exchange/musicxml/MusicXmlImport.h"
#include "midi/model/MidiInstrument.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/OperationTransaction.h"

namespace {

// Fraction range of a symbol inside its measure.
constexpr int32_t kLastFraction = 32767;
// A key has at most seven sharps or flats.
constexpr int64_t kMaxFifths = CKeySignatureChunk::kMaxCount;
// The largest transposition an instrument takes in semitones; 100 would mean "follow the staff's entry".
constexpr int64_t kMaxTransposition = 99;
// The barline record keeps the repeat count in one byte.
constexpr int64_t kMaxRepeatTimes = 255;
// Wedge and slur numbers run from 1 to this.
constexpr int64_t kMaxWedgeNumber = 6;
// Barline parameter 2 (page layout): default, break the page here, never break the system here.
constexpr int32_t kLayoutDefault = 0;
constexpr int32_t kLayoutNewPage = 1;
constexpr int32_t kLayoutKeepSystem = 2;
// Hairpin types.
constexpr int32_t kCrescendo = 1;
constexpr int32_t kDiminuendo = 2;

// The element's text as a whole number; false when there is no element or its text is not one.
bool ReadInteger(const CQLXmlElement* element, int64_t& value) {
    return element && ParseXmlInteger(GetText(element), value);
}

// The attribute's value as a whole number when the element has the attribute (value keeps its default when
// not); false when the attribute is there but not a whole number.
bool ReadOptionalAttribute(const CQLXmlElement* element, std::string_view name, int64_t& value) {
    std::string text;
    return !GetAttribute(element, name, text) || ParseXmlInteger(text, value);
}

// The beats of a time signature: a whole number, or a sum of them ("3+2" is five beats); false when a term is
// not a positive whole number.
bool ReadBeats(const CQLXmlElement* element, int64_t& beats) {
    const std::string& text = GetText(element);
    int64_t sum = 0;
    size_t start = 0;
    while (true) {
        const size_t plus = text.find('+', start);
        int64_t term = 0;
        const std::string_view piece = std::string_view(text).substr(
            start, plus == std::string::npos ? std::string_view::npos : plus - start);
        if (!ParseXmlInteger(piece, term) || term < 1 || term > std::numeric_limits<int32_t>::max())
            return false;
        sum += term;
        if (sum > std::numeric_limits<int32_t>::max())
            return false;
        if (plus == std::string::npos)
            break;
        start = plus + 1;
    }
    beats = sum;
    return true;
}

int32_t ClampFraction(int64_t fraction) {
    return int32_t(std::clamp<int64_t>(fraction, 0, kLastFraction));
}

// The voice slot of a MusicXML voice number: (voice − 1) modulo 4, never negative.
int32_t VoiceSlotOf(int64_t voice) {
    return int32_t(((voice - 1) % 4 + 4) % 4);
}

// The slot index of a MusicXML staff number (1-based); numbers below 1 select the first staff, and numbers
// past the slot cap stay past it so that GetStaffSlot refuses them.
int32_t StaffSlotOf(int64_t staff) {
    if (staff < 1)
        return 0;
    return int32_t(std::min<int64_t>(staff - 1, CMusicXmlImport::kMaxStaffSlots));
}

// The clef kind of a sign on a line, transposed by an octave change, 0 for a combination that makes no clef.
// Treble and bass clefs an octave up or down have kinds of their own; other octave changes keep the plain
// kind.
int32_t ClefKindOf(const std::string& sign, int64_t line, int64_t octaveChange) {
    if (sign == "TAB")
        return CClefChunk::KindTablature;
    if (sign == "percussion")
        return CClefChunk::KindPercussion;
    if (sign == "G" && line == 2) {
        return octaveChange == 1    ? CClefChunk::KindTrebleOctaveUp
               : octaveChange == -1 ? CClefChunk::KindTrebleOctaveDown
                                    : CClefChunk::KindTreble;
    }
    if (sign == "F" && line == 4) {
        return octaveChange == 1    ? CClefChunk::KindBassOctaveUp
               : octaveChange == -1 ? CClefChunk::KindBassOctaveDown
                                    : CClefChunk::KindBass;
    }
    if (sign == "C") {
        switch (line) {
        case 2:
            return CClefChunk::KindMezzoSoprano;
        case 3:
            return CClefChunk::KindAlto;
        case 4:
            return CClefChunk::KindTenor;
        default:
            break;
        }
    }
    return 0;
}

// The dynamics kind of a child of "dynamics", 0 for one that has no symbol.
int32_t DynamicsKindOf(const std::string& name) {
    struct SEntry {
        std::string_view name;
        int32_t kind;
    };
    static constexpr SEntry kKinds[] = {
        {"p", 5}, {"pp", 4}, {"ppp", 3},  {"pppp", 13}, {"ppppp", 13}, {"pppppp", 13}, {"mp", 6},  {"mf", 7},
        {"f", 8}, {"ff", 9}, {"fff", 10}, {"ffff", 14}, {"fffff", 14}, {"ffffff", 14}, {"fp", 15},
    };
    for (const SEntry& entry : kKinds) {
        if (entry.name == name)
            return entry.kind;
    }
    return 0;
}

// MusicXML bar styles by their number in the list "regular" 0 … "none" 8; -1 for any other text.
enum EBarStyle : int32_t {
    kStyleUnknown = -1,
    kStyleRegular = 0,
    kStyleDotted = 1,
    kStyleDashed = 2,
    kStyleHeavy = 3,
    kStyleLightLight = 4,
    kStyleLightHeavy = 5,
    kStyleHeavyLight = 6,
    kStyleHeavyHeavy = 7,
    kStyleNone = 8
};

EBarStyle BarStyleOf(const std::string& text) {
    static constexpr std::string_view kStyles[] = {"regular",     "dotted",      "dashed",
                                                   "heavy",       "light-light", "light-heavy",
                                                   "heavy-light", "heavy-heavy", "none"};
    for (size_t i = 0; i < std::size(kStyles); ++i) {
        if (kStyles[i] == text)
            return EBarStyle(i);
    }
    return kStyleUnknown;
}

// The barline type that a bar style (and a repeat on its side) turns the type into.
int32_t StyledBarlineType(int32_t type, EBarStyle style, bool backward, bool forward) {
    switch (style) {
    case kStyleLightHeavy:
        if (backward) {
            if (type == CBarlineChunk::TypeSingle)
                return CBarlineChunk::TypeRepeatEnd;
            if (type == CBarlineChunk::TypeRepeatStart)
                return CBarlineChunk::TypeRepeatBoth;
            return type;
        }
        return type == CBarlineChunk::TypeSingle ? CBarlineChunk::TypeFinal : type;
    case kStyleHeavyLight:
        if (!forward)
            return type;
        switch (type) {
        case CBarlineChunk::TypeSingle:
            return CBarlineChunk::TypeRepeatStart;
        case CBarlineChunk::TypeDouble:
            return CBarlineChunk::TypeDoubleRepeatStart;
        case CBarlineChunk::TypeFinal:
            return CBarlineChunk::TypeFinalRepeatStart;
        case CBarlineChunk::TypeRepeatEnd:
            return CBarlineChunk::TypeRepeatBoth;
        default:
            return type;
        }
    case kStyleLightLight:
    case kStyleHeavyHeavy:
        return type == CBarlineChunk::TypeSingle ? CBarlineChunk::TypeDouble : type;
    default:
        return type;
    }
}

} // namespace

// ---- Attributes
// --------------------------------------------------------------------------------------------

void CMusicXmlImport::ImportAttributes(const CQLXmlElement* attributes) {
    if (!attributes)
        return;
    for (const CQLXmlElement* child = attributes->GetFirstChild(); child; child = child->GetNextSibling()) {
        const std::string& name = child->GetName();
        if (name == "divisions") {
            int64_t divisions = 0;
            if (!ReadInteger(child, divisions))
                continue;
            // Divisions below 1 leave the whole element unread: nothing after them can be placed.
            if (divisions < 1)
                return;
            m_divisions = int32_t(std::min<int64_t>(divisions, std::numeric_limits<int32_t>::max()));
            RecomputeStep();
        } else if (name == "key") {
            ImportKey(child);
        } else if (name == "time") {
            ImportTime(child);
        } else if (name == "staves") {
            ImportStaves(child);
        } else if (name == "clef") {
            ImportClef(child);
        } else if (name == "staff-details") {
            ImportStaffDetails(child);
        } else if (name == "transpose") {
            ImportTranspose(child);
        }
    }
}

void CMusicXmlImport::SetMeasureKey(CMeasure* measure, int32_t count, uint8_t kind) {
    if (!measure)
        return;
    // A key that already starts in this measure (a second "key" for it) is changed rather than replaced.
    CKeySignatureChunk* key = measure->GetKeySignature();
    if (!key || !key->IsFirstMeasure(measure))
        key = InsertKeySignature(m_transaction, m_transaction->NewObjectId(), measure);
    if (key)
        key->ChangeWithUndo(m_transaction, count, kind, 1);
}

void CMusicXmlImport::ImportKey(const CQLXmlElement* key) {
    CMusicXmlPartInfo* info = CurrentPartInfo();
    if (!info)
        return;
    int64_t fifths = 0;
    if (const CQLXmlElement* child = key->FindChild("fifths")) {
        if (!ReadInteger(child, fifths) || fifths < -kMaxFifths || fifths > kMaxFifths)
            return;
    }
    const int32_t count = int32_t(fifths < 0 ? -fifths : fifths);
    const uint8_t kind = fifths > 0 ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats;
    // A numbered key belongs to that staff alone; without a number it is every staff's.
    std::string numberText;
    if (GetAttribute(key, "number", numberText)) {
        int64_t number = 0;
        if (!ParseXmlInteger(numberText, number) || number < 1)
            return;
        if (CStaff* staff = GetStaffSlot(*info, StaffSlotOf(number)))
            SetMeasureKey(MeasureOf(staff), count, kind);
        return;
    }
    for (size_t i = 0; i < info->slots.size(); ++i)
        SetMeasureKey(MeasureOf(info->slots[i]), count, kind);
}

void CMusicXmlImport::ImportTime(const CQLXmlElement* time) {
    if (!time->HasChildren())
        return;
    int64_t beats = 4;
    int64_t beatType = 4;
    if (const CQLXmlElement* child = time->FindChild("beats")) {
        if (!ReadBeats(child, beats))
            return;
    }
    if (const CQLXmlElement* child = time->FindChild("beat-type")) {
        if (!ReadInteger(child, beatType))
            return;
    }
    // A meter of no beats or of a zero beat type has no measure length.
    constexpr int64_t kMaxMeterValue = std::numeric_limits<int32_t>::max();
    if (beats < 1 || beats > kMaxMeterValue || beatType < 1 || beatType > kMaxMeterValue)
        return;
    // Several parts share the column: the first one to give it a meter keeps it.
    if (m_column && !(m_column->GetTimeSignature() && m_column->OwnsTimeSignature())) {
        if (CTimeSignatureChunk* meter =
                InsertTimeSignature(m_transaction, m_column, m_transaction->NewObjectId()))
            meter->ChangeWithUndo(m_transaction, int32_t(beats), int32_t(beatType), 1);
    }
    m_beats = int32_t(beats);
    m_beatType = int32_t(beatType);
    RecomputeStep();
}

void CMusicXmlImport::ImportStaves(const CQLXmlElement* staves) {
    CMusicXmlPartInfo* info = CurrentPartInfo();
    int64_t count = 0;
    if (!info || !ReadInteger(staves, count))
        return;
    count = std::clamp<int64_t>(count, 1, kMaxStaffSlots);
    for (int32_t i = 0; i < int32_t(count); ++i) {
        CStaff* staff = GetStaffSlot(*info, i);
        if (!staff)
            break;
        if (CMeasure* measure = MeasureOf(staff))
            measure->SetVisibleDirect(true);
    }
    // Staves added after the key was read take the first staff's key, unless they start a key of their own.
    if (info->slots.empty())
        return;
    CMeasure* first = MeasureOf(info->slots[0]);
    const CKeySignatureChunk* key = first ? first->GetKeySignature() : nullptr;
    if (!key || !key->IsFirstMeasure(first))
        return;
    const int32_t keyCount = key->GetCount();
    const uint8_t keyKind = key->GetKind();
    for (size_t i = 1; i < info->slots.size(); ++i) {
        CMeasure* measure = MeasureOf(info->slots[i]);
        const CKeySignatureChunk* own = measure ? measure->GetKeySignature() : nullptr;
        if (measure && !(own && own->IsFirstMeasure(measure)))
            SetMeasureKey(measure, keyCount, keyKind);
    }
}

void CMusicXmlImport::ImportClef(const CQLXmlElement* clef) {
    CMusicXmlPartInfo* info = CurrentPartInfo();
    if (!info)
        return;
    int64_t number = 1;
    if (!ReadOptionalAttribute(clef, "number", number))
        return;
    std::string sign = "G";
    int64_t line = 2;
    if (const CQLXmlElement* child = clef->FindChild("sign"))
        sign = GetText(child);
    if (const CQLXmlElement* child = clef->FindChild("line")) {
        if (!ReadInteger(child, line))
            return;
    }
    int64_t octaveChange = 0;
    if (const CQLXmlElement* child = clef->FindChild("clef-octave-change")) {
        if (!ReadInteger(child, octaveChange))
            return;
    }
    const int32_t kind = ClefKindOf(sign, line, octaveChange);
    if (kind == 0)
        return;
    CStaff* staff = GetStaffSlot(*info, StaffSlotOf(number));
    CMeasure* measure = staff ? MeasureOf(staff) : nullptr;
    if (!measure)
        return;
    // Half a step before the position, so that the clef comes before the note it changes.
    const int32_t fraction = ClampFraction(ScaledPosition(m_position) - m_step / 2);
    // A clef already at that place takes the new kind: one place holds one clef.
    CClefChunk* chunk = measure->GetClefAt(fraction);
    if (!chunk || chunk->GetMeasure() != measure || chunk->GetPosition() != fraction)
        chunk = InsertClefChunk(m_transaction, measure, fraction, m_transaction->NewObjectId());
    if (chunk)
        chunk->SetKindWithUndo(m_transaction, kind);
}

void CMusicXmlImport::ImportStaffDetails(const CQLXmlElement* details) {
    std::string printObject;
    if (GetAttribute(details, "print-object", printObject)) {
        if (printObject == "no")
            m_staffVisible = false;
        else if (printObject == "yes")
            m_staffVisible = true;
    }
    int64_t lines = 0;
    if (ReadInteger(details->FindChild("staff-lines"), lines) && lines >= 1 &&
        lines <= CMeasure::kMaxLineCount)
        m_lineCount = int32_t(lines);
}

void CMusicXmlImport::ImportTranspose(const CQLXmlElement* transpose) {
    CMusicXmlPartInfo* info = CurrentPartInfo();
    const CQLXmlElement* chromatic = transpose->FindChild("chromatic");
    if (!info || !chromatic || GetText(chromatic).empty())
        return;
    int64_t semitones = 0;
    if (!ReadInteger(chromatic, semitones))
        return;
    // An octave change adds whole octaves to the chromatic steps (a tenor saxophone sounds an octave and a
    // step lower).
    int64_t octaves = 0;
    if (const CQLXmlElement* octaveChange = transpose->FindChild("octave-change")) {
        if (!ReadInteger(octaveChange, octaves) || octaves < -kMaxTransposition ||
            octaves > kMaxTransposition)
            return;
    }
    if (semitones < -kMaxTransposition || semitones > kMaxTransposition)
        return;
    semitones += 12 * octaves;
    if (semitones < -kMaxTransposition || semitones > kMaxTransposition)
        return;
    CStaff* staff = GetStaffSlot(*info, 0);
    if (!staff)
        return;
    for (int voice = 0; voice < 4; ++voice) {
        if (CMidiInstrument* instrument = staff->GetVoiceInstrumentSlot(voice))
            instrument->SetTransposition(int32_t(semitones));
    }
}

// ---- Directions
// --------------------------------------------------------------------------------------------

void CMusicXmlImport::ImportDirection(const CQLXmlElement* direction) {
    CMusicXmlPartInfo* info = CurrentPartInfo();
    if (!info || !direction)
        return;
    int64_t staffNumber = 1;
    int32_t voice = -1;
    if (const CQLXmlElement* staffElement = direction->FindChild("staff")) {
        if (!ReadInteger(staffElement, staffNumber))
            staffNumber = 1;
    }
    int64_t voiceNumber = 0;
    if (ReadInteger(direction->FindChild("voice"), voiceNumber))
        voice = VoiceSlotOf(voiceNumber);
    CStaff* staff = GetStaffSlot(*info, StaffSlotOf(staffNumber));
    CMeasure* measure = staff ? MeasureOf(staff) : nullptr;
    if (!measure)
        return;
    for (const CQLXmlElement* type = direction->GetFirstChild(); type; type = type->GetNextSibling()) {
        if (type->GetName() != "direction-type")
            continue;
        for (const CQLXmlElement* child = type->GetFirstChild(); child; child = child->GetNextSibling()) {
            const std::string& name = child->GetName();
            if (name == "wedge")
                ImportWedge(child, measure, voice);
            else if (name == "dynamics")
                InsertDynamics(measure, child, PositionFraction(m_position, -2));
            else if (name == "pedal")
                ImportPedal(child, measure);
        }
    }
}

void CMusicXmlImport::ImportWedge(const CQLXmlElement* wedge, CMeasure* measure, int32_t voice) {
    int64_t number = 1;
    if (!ReadOptionalAttribute(wedge, "number", number) || number < 1 || number > kMaxWedgeNumber)
        return;
    SOpenWedge& record = m_openWedges[size_t(number - 1)];
    std::string type;
    GetAttribute(wedge, "type", type);
    if (type == "crescendo" || type == "diminuendo") {
        record.measure = measure;
        record.fraction = PositionFraction(m_position);
        record.kind = type == "crescendo" ? kCrescendo : kDiminuendo;
        return;
    }
    if (type != "stop" || !record.measure)
        return;
    const SOpenWedge start = record;
    record = SOpenWedge{};
    // The hairpin stays on its start's staff, and only runs forward: a stop on another staff ends in that
    // staff's measure of this column, and a stop left over from another part, or one before its start,
    // makes nothing.
    CStaff* startStaff = start.measure->GetStaff();
    CMusicXmlPartInfo* info = CurrentPartInfo();
    if (!startStaff || !info ||
        std::find(info->slots.begin(), info->slots.end(), startStaff) == info->slots.end())
        return;
    CMeasure* end = startStaff == measure->GetStaff() ? measure : MeasureOf(startStaff);
    if (!end || !end->GetSystem() || !start.measure->GetSystem())
        return;
    const int32_t startFraction = std::max(start.fraction - 1, 0);
    const int32_t endFraction = PositionFraction(m_position, 0);
    const int startColumn = start.measure->GetSystem()->GetColumnIndex();
    const int endColumn = end->GetSystem()->GetColumnIndex();
    if (endColumn < startColumn || (endColumn == startColumn && endFraction < startFraction))
        return;
    CHairpinChunkData* hairpin = CreateHairpin(m_transaction, start.measure, startFraction, end, endFraction,
                                               start.kind == kCrescendo ? kCrescendo : kDiminuendo);
    if (hairpin && voice >= 0)
        hairpin->SetVoiceWithUndo(m_transaction, voice);
}

void CMusicXmlImport::ImportPedal(const CQLXmlElement* pedal, CMeasure* measure) {
    std::string type;
    GetAttribute(pedal, "type", type);
    InsertPedal(m_transaction, measure, type == "stop" ? 0 : 1, PositionFraction(m_position));
}

void CMusicXmlImport::InsertDynamics(CMeasure* measure, const CQLXmlElement* dynamics, int32_t fraction) {
    if (!measure || !dynamics)
        return;
    const int32_t position = ClampFraction(fraction);
    for (const CQLXmlElement* child = dynamics->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (const int32_t kind = DynamicsKindOf(child->GetName()))
            InsertDynaSymbol(m_transaction, measure, kind, position);
    }
}

// ---- Barlines and print
// ------------------------------------------------------------------------------------

void CMusicXmlImport::ImportBarline(const CQLXmlElement* barline) {
    if (!barline || !barline->HasChildren() || !m_column)
        return;
    std::string location = "right";
    GetAttribute(barline, "location", location);
    CBarlineChunk* chunk = nullptr;
    if (location == "right")
        chunk = m_column->GetRightBarline();
    else if (location == "left")
        chunk = m_column->GetLeftBarline();
    if (!chunk)
        return;

    EBarStyle style = kStyleUnknown;
    bool hasStyle = false;
    bool backward = false;
    bool forward = false;
    int64_t times = 2;
    for (const CQLXmlElement* child = barline->GetFirstChild(); child; child = child->GetNextSibling()) {
        const std::string& name = child->GetName();
        if (name == "bar-style") {
            style = BarStyleOf(GetText(child));
            hasStyle = true;
        } else if (name == "repeat") {
            std::string direction;
            GetAttribute(child, "direction", direction);
            int64_t value = 2;
            if (!ReadOptionalAttribute(child, "times", value) || value < 1)
                continue;
            if (direction == "backward")
                backward = true;
            else if (direction == "forward")
                forward = true;
            else
                continue;
            times = std::min(value, kMaxRepeatTimes);
        }
    }
    // A repeat without a bar style still is one: its direction gives the style.
    if (!hasStyle)
        style = backward ? kStyleLightHeavy : forward ? kStyleHeavyLight : kStyleUnknown;

    const int32_t type = chunk->GetType();
    const int32_t styled = StyledBarlineType(type, style, backward, forward);
    if (styled != type)
        chunk->SetParamWithUndo(m_transaction, CBarlineChunk::ParamType, styled);
    if (style == kStyleHeavyLight && forward)
        chunk->SetParamWithUndo(m_transaction, CBarlineChunk::ParamRepeatCount, int32_t(times));
}

void CMusicXmlImport::ImportPrint(const CQLXmlElement* print) {
    CBarlineChunk* barline = m_column ? m_column->GetLeftBarline() : nullptr;
    if (!print || !barline)
        return;
    std::string newPage;
    std::string newSystem;
    int32_t layout = kLayoutDefault;
    if (GetAttribute(print, "new-page", newPage) && newPage != "no")
        layout = kLayoutNewPage;
    else if (GetAttribute(print, "new-system", newSystem) && newSystem == "no")
        layout = kLayoutKeepSystem;
    barline->SetParamWithUndo(m_transaction, CBarlineChunk::ParamLayoutMark, layout);
}
