// The MusicXML importer's notes: "note" (with its "beam" and "notations" children), "backup" and "forward".
// Every note or rest lands in a vertical event of the measure of its staff in the current column, at the
// position fraction of the position p; chords, heads, ties, slurs, beams and tuplets are made through the
// score model's insertion services with the import's transaction.

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/musicxml/MusicXmlImport.h"
#include "score/model/ClefChunk.h"
#include "score/model/DrumKitTable.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StaffSelector.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"

namespace {

// Positions and durations in divisions stay below this, so that scaling a position by the step (at most
// 32768) or by 32768 never leaves 64 bits.
constexpr int64_t kMaxPosition = int64_t(1) << 40;
// The last position fraction of a measure.
constexpr int32_t kLastFraction = 32767;
// Tie starts kept waiting at most; the oldest goes first.
constexpr size_t kMaxWaitingTies = 1024;
// A chord's dots are kept within what the model stores.
constexpr int32_t kMaxDots = 6;
// Frets of a tablature note.
constexpr int64_t kMaxFret = 99;

// Slur entry bits of the note record; one note may end a slur and start the next of the same number.
constexpr uint8_t kSlurStart = 1;
constexpr uint8_t kSlurStop = 2;
constexpr uint8_t kSlurContinue = 4;

// Placement of an articulation or a slur: 0 none, 1 above (or not given), 2 below.
constexpr int32_t kBelow = 2;

// The articulation bytes that "accent", "strong-accent", "staccato" and "tenuto" set.
constexpr int kArticulationBytes[4] = {1, 2, 0, 4};

int32_t ClampFraction(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, 0, kLastFraction));
}

int32_t ClampToInt32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t AddPosition(int64_t p, int64_t duration) {
    return std::clamp<int64_t>(p + duration, 0, kMaxPosition);
}

// The voice slot 0..3 of a MusicXML voice number: (voice − 1) modulo 4, taken mathematically so that
// negative numbers land in 0..3 too.
int32_t VoiceSlotOf(int64_t voice) {
    // voice − 1 cannot overflow for a voice read from text: the reader keeps it within int64 and above its
    // minimum.
    return int32_t(((voice - 1) % 4 + 4) % 4);
}

bool ReadInteger(const CQLXmlElement* element, int64_t& value) {
    return element && ParseXmlInteger(GetText(element), value);
}

// "C" 0 ... "B" 6; -1 for anything else.
int32_t StepIndexOf(std::string_view text) {
    static constexpr std::string_view kSteps = "CDEFGAB";
    if (text.size() != 1)
        return -1;
    const size_t index = kSteps.find(text[0]);
    return index == std::string_view::npos ? -1 : int32_t(index);
}

// The note-value code of a "type" text, 0 when it names none.
int32_t NoteValueOfType(std::string_view text) {
    struct SType {
        std::string_view name;
        int32_t code;
    };
    static constexpr SType kTypes[] = {{"256th", 9}, {"128th", 9},  {"64th", 8},    {"32nd", 7},
                                       {"16th", 6},  {"eighth", 5}, {"quarter", 4}, {"half", 3},
                                       {"whole", 2}, {"breve", 1},  {"long", 1}};
    for (const SType& type : kTypes)
        if (type.name == text)
            return type.code;
    return 0;
}

uint8_t AccidentalOf(std::string_view text) {
    if (text == "sharp" || text == "natural-sharp")
        return 0x80;
    if (text == "flat" || text == "natural-flat")
        return 0x20;
    if (text == "natural")
        return 0x08;
    if (text == "double-sharp" || text == "sharp-sharp")
        return 0xC0;
    if (text == "flat-flat")
        return 0x30;
    return 0;
}

// Note value and dots of a duration in divisions, by the number of quarters q it lasts.
void NoteValueOfDuration(int64_t duration, int32_t divisions, int32_t& code, int32_t& dots) {
    const double q = double(duration) / double(std::max(divisions, 1));
    struct SStep {
        double atLeast;
        int32_t code;
        int32_t dots;
    };
    static constexpr SStep kSteps[] = {{8, 1, 0},   {6, 2, 1},    {4, 2, 0},     {3.5, 3, 2},
                                       {3, 3, 1},   {2, 3, 0},    {1.5, 4, 1},   {1, 4, 0},
                                       {0.5, 5, 0}, {0.25, 6, 0}, {0.125, 7, 0}, {0.0625, 8, 0}};
    for (const SStep& step : kSteps) {
        if (q >= step.atLeast) {
            code = step.code;
            dots = step.dots;
            return;
        }
    }
    code = 9;
    dots = 0;
}

// Whether staff a lies above staff b in the part.
bool LiesAbove(const CStaff* a, const CStaff* b) {
    return a && b && a->GetIndex() < b->GetIndex();
}

CStaff* StaffOf(const CDurationChunk* chunk) {
    CMeasure* measure = chunk ? chunk->GetMeasure() : nullptr;
    return measure ? measure->GetStaff() : nullptr;
}

CStaff* StaffOfNote(const CNoteChunk* note) {
    return note ? StaffOf(note->GetStem()) : nullptr;
}

// The clef in force at a position of the measure decides whether its staff is a tablature staff.
bool IsTablatureAt(const CMeasure* measure, int32_t position) {
    if (!measure)
        return false;
    if (const CClefChunk* clef = measure->GetClefAt(position))
        return clef->IsTablature();
    return measure->IsTablature();
}

} // namespace

// What one "note" element says, gathered before anything is made.
struct CMusicXmlImport::SNoteRecord {
    struct SSlur {
        uint8_t types = 0;     // kSlurStart | kSlurStop | kSlurContinue
        int32_t placement = 0; // 0 none, 1 above, 2 below
    };

    bool chord = false;
    bool rest = false;
    bool grace = false;
    int64_t duration = 1;
    int64_t voice = 1;
    int32_t staffSlot = 0;
    int32_t noteValue = 0; // 0: no recognised type
    int32_t dots = 0;
    int32_t step = 0; // C 0 ... B 6
    int32_t octave = 4;
    int32_t stem = 0; // -1 up, 1 down, 0 none
    uint8_t accidental = 0;
    std::string instrument;
    bool tieStart = false;
    bool tieStop = false;

    std::vector<const CQLXmlElement*> beamElements;
    CBeamChunkData* beam = nullptr;
    int32_t hookSide = -1; // -1 none, 0 backward, 1 forward

    // The note's "tuplet" notations, in order: a note may start or end several nested tuplets. Each level
    // has its own counts when the file gives them (tuplet-actual, tuplet-normal); otherwise it takes the
    // note's time modification.
    struct STupletMark {
        int64_t number = 0;
        bool stop = false;
        int32_t actual = 0; // 0: from the time modification
        int32_t normal = 0;
    };
    std::vector<STupletMark> tuplets;
    bool tupletRefused = false; // a time-modification count of 0 or below
    int32_t actualNotes = 1;
    int32_t normalNotes = 1;

    int64_t string = 0;
    int32_t fret = 0;
    // accent, strong accent, staccato, tenuto: 0 absent, 1 above or without placement, 2 below.
    int32_t articulations[4] = {0, 0, 0, 0};
    SSlur slurs[6];
    std::vector<const CQLXmlElement*> dynamics;
};

void CMusicXmlImport::ReadNoteChildren(const CQLXmlElement* note, SNoteRecord& record) {
    for (const CQLXmlElement* child = note->GetFirstChild(); child; child = child->GetNextSibling()) {
        const std::string& name = child->GetName();
        const std::string& text = GetText(child);
        int64_t value = 0;
        if (name == "chord") {
            record.chord = true;
        } else if (name == "rest") {
            record.rest = true;
        } else if (name == "duration") {
            if (ReadInteger(child, value) && value >= 0)
                record.duration = std::min(value, kMaxPosition);
        } else if (name == "voice") {
            if (ReadInteger(child, value))
                record.voice = std::max(value, std::numeric_limits<int64_t>::min() + 1);
        } else if (name == "staff") {
            // Past the cap the slot stays out of range, and the note is dropped.
            if (ReadInteger(child, value))
                record.staffSlot = value > 0 ? int32_t(std::min<int64_t>(value - 1, kMaxStaffSlots)) : 0;
        } else if (name == "type") {
            record.noteValue = NoteValueOfType(text);
        } else if (name == "dot") {
            record.dots = std::min(record.dots + 1, kMaxDots);
        } else if (name == "pitch" || name == "unpitched") {
            const bool pitch = name == "pitch";
            const int32_t step = StepIndexOf(GetText(child->FindChild(pitch ? "step" : "display-step")));
            if (step >= 0)
                record.step = step;
            // MusicXML octaves are 0..9; anything else is a bad number.
            if (ReadInteger(child->FindChild(pitch ? "octave" : "display-octave"), value) && value >= 0 &&
                value <= 9)
                record.octave = int32_t(value);
        } else if (name == "grace") {
            record.grace = true;
        } else if (name == "stem") {
            if (text == "up")
                record.stem = -1;
            else if (text == "down")
                record.stem = 1;
        } else if (name == "accidental") {
            record.accidental = AccidentalOf(text);
            // A sign in parentheses is cautionary: it is shown, and the pitch comes from the context.
            std::string parentheses;
            if (record.accidental != 0 && GetAttribute(child, "parentheses", parentheses) &&
                parentheses == "yes")
                record.accidental |= CNoteChunk::kParentheses;
        } else if (name == "beam") {
            record.beamElements.push_back(child);
        } else if (name == "notations") {
            ReadNotations(child, record);
        } else if (name == "time-modification") {
            for (const char* count : {"actual-notes", "normal-notes"}) {
                if (!ReadInteger(child->FindChild(count), value))
                    continue;
                if (value <= 0) {
                    record.tupletRefused = true;
                    continue;
                }
                (count[0] == 'a' ? record.actualNotes : record.normalNotes) =
                    int32_t(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
            }
        } else if (name == "instrument") {
            GetAttribute(child, "id", record.instrument);
        } else if (name == "tie") {
            std::string type;
            GetAttribute(child, "type", type);
            if (type == "start")
                record.tieStart = true;
            else if (type == "stop")
                record.tieStop = true;
        }
    }
}

void CMusicXmlImport::ReadNotations(const CQLXmlElement* notations, SNoteRecord& record) {
    for (const CQLXmlElement* child = notations->GetFirstChild(); child; child = child->GetNextSibling()) {
        const std::string& name = child->GetName();
        std::string attribute;
        int64_t value = 0;
        if (name == "tuplet") {
            SNoteRecord::STupletMark mark;
            if (GetAttribute(child, "number", attribute) && ParseXmlInteger(attribute, value))
                mark.number = value;
            mark.stop = GetAttribute(child, "type", attribute) && attribute == "stop";
            // A level's own counts hold only when both are whole numbers above 0.
            int64_t actual = 0, normal = 0;
            const CQLXmlElement* actualSide = child->FindChild("tuplet-actual");
            const CQLXmlElement* normalSide = child->FindChild("tuplet-normal");
            if (actualSide && normalSide && ReadInteger(actualSide->FindChild("tuplet-number"), actual) &&
                ReadInteger(normalSide->FindChild("tuplet-number"), normal) && actual > 0 && normal > 0) {
                mark.actual = int32_t(std::min<int64_t>(actual, std::numeric_limits<int32_t>::max()));
                mark.normal = int32_t(std::min<int64_t>(normal, std::numeric_limits<int32_t>::max()));
            }
            record.tuplets.push_back(mark);
        } else if (name == "slur") {
            int64_t number = 1;
            if (GetAttribute(child, "number", attribute) && !ParseXmlInteger(attribute, number))
                continue;
            if (number < 1 || number > 6)
                continue;
            SNoteRecord::SSlur& slur = record.slurs[number - 1];
            if (GetAttribute(child, "type", attribute)) {
                if (attribute == "start")
                    slur.types |= kSlurStart;
                else if (attribute == "stop")
                    slur.types |= kSlurStop;
                else if (attribute == "continue")
                    slur.types |= kSlurContinue;
            }
            if (GetAttribute(child, "placement", attribute)) {
                if (attribute == "above")
                    slur.placement = 1;
                else if (attribute == "below")
                    slur.placement = kBelow;
            }
        } else if (name == "dynamics") {
            record.dynamics.push_back(child);
        } else if (name == "technical") {
            if (ReadInteger(child->FindChild("string"), value))
                record.string = value;
            if (ReadInteger(child->FindChild("fret"), value) && value >= 0 && value <= kMaxFret)
                record.fret = int32_t(value);
        } else if (name == "articulations") {
            static constexpr std::string_view kNames[4] = {"accent", "strong-accent", "staccato", "tenuto"};
            for (int i = 0; i < 4; ++i) {
                const CQLXmlElement* mark = child->FindChild(kNames[i]);
                if (!mark)
                    continue;
                record.articulations[i] =
                    GetAttribute(mark, "placement", attribute) && attribute == "below" ? kBelow : 1;
            }
        }
    }
}

void CMusicXmlImport::ReadBeam(const CQLXmlElement* beam, SNoteRecord& record, CStaff* staff) {
    std::string attribute;
    int64_t number = 1;
    if (GetAttribute(beam, "number", attribute) && !ParseXmlInteger(attribute, number))
        return;
    const std::string& text = GetText(beam);
    if (number != 1) {
        if (text == "forward hook")
            record.hookSide = 1;
        else if (text == "backward hook")
            record.hookSide = 0;
        return;
    }
    // Grace notes beam apart from the main notes of their voice.
    const int32_t key = ClampToInt32((record.grace ? 100 : 0) +
                                     std::clamp<int64_t>(record.voice, -kMaxPosition, kMaxPosition));
    const auto open = m_beams.find(key);
    if (text == "begin") {
        if (open != m_beams.end() && open->second) {
            record.beam = open->second;
        } else if (CBeamChunkData* made = CreateBeamChunkData(m_transaction, staff)) {
            m_beams[key] = made;
            record.beam = made;
        }
    } else if (text == "continue") {
        if (open != m_beams.end())
            record.beam = open->second;
    } else if (text == "end") {
        if (open != m_beams.end()) {
            record.beam = open->second;
            m_beams.erase(open);
        }
    }
}

int32_t CMusicXmlImport::SlotOf(const CMusicXmlPartInfo& info, const CStaff* staff) {
    const auto found = std::find(info.slots.begin(), info.slots.end(), staff);
    return found == info.slots.end() ? -1 : int32_t(found - info.slots.begin());
}

CVerticalEventChunk* CMusicXmlImport::FindOrInsertMainEvent(CMeasure* measure, int32_t fraction) {
    if (!measure)
        return nullptr;
    CVerticalEventChunk* event = measure->FindVerticalAtPosition(fraction, true, false);
    if (event && event->GetPosition() == fraction && !event->IsGrace())
        return event;
    return CVerticalEventChunk::InsertVerticalEvent(m_transaction, measure, fraction);
}

CDurationChunk* CMusicXmlImport::CreateChord(const SNoteRecord& record, CVerticalEventChunk* event,
                                             int32_t slot, bool tablature) {
    CDurationChunk* chord =
        tablature
            ? CTabulatureStemChunk::InsertTabulatureStemChunk(m_transaction, event, slot, record.noteValue)
            : CStemChunk::InsertStemChunk(m_transaction, event, slot, record.noteValue);
    if (!chord)
        return nullptr;
    if (auto* stem = dynamic_cast<CStemChunk*>(chord)) {
        if (record.stem != 0) {
            int32_t length = std::abs(stem->GetStemLengthRaw());
            if (record.grace)
                length /= 2;
            stem->SetStemLengthWithUndo(m_transaction, record.stem < 0 ? length : -length);
            stem->ArrangeNoteHeads();
        }
        if (std::any_of(std::begin(record.articulations), std::end(record.articulations),
                        [](int32_t placement) { return placement != 0; })) {
            CStemArticulations articulations = stem->GetArticulations();
            for (int i = 0; i < 4; ++i)
                if (record.articulations[i] != 0)
                    articulations.Set(kArticulationBytes[i], record.articulations[i] == kBelow ? 1 : 255);
            stem->SetArticulationsWithUndo(m_transaction, articulations);
        }
    }
    if (record.dots > 0)
        chord->SetDotsWithUndo(m_transaction, record.dots, false);
    if (record.hookSide >= 0)
        chord->SetParamWithUndo(m_transaction, CStemChunk::ParamHalfBeamSide, record.hookSide);
    if (record.beam && record.beam->Associate(m_transaction, chord))
        record.beam->FitToStems(m_transaction);
    return chord;
}

CNoteChunk* CMusicXmlImport::AddNoteHead(const SNoteRecord& record, CStemChunk* chord, int32_t selector) {
    CMeasure* own = chord->GetMeasure();
    CSystem* column = own ? own->GetSystem() : nullptr;
    if (!own || !column)
        return nullptr;
    // The clef that decides the head's height is the one of the staff the head is written on.
    CMeasure* measure = own;
    if (selector == kStaffSelectorAbove)
        measure = column->GetMeasureAbove(own, false);
    else if (selector == kStaffSelectorBelow)
        measure = column->GetMeasureBelow(own, false);
    if (!measure) {
        measure = own;
        selector = kStaffSelectorOwn;
    }
    const CClefChunk* clef = measure->GetClefAt(chord->GetPosition());
    int32_t word = 0x88000;
    const bool percussion = clef && clef->IsPercussion();
    if (percussion) {
        const int32_t lines = measure->GetVisibleLineCount();
        int32_t offset = 0;
        if (lines == 1 || lines == 3)
            offset = 2;
        else if (lines == 2)
            offset = 4;
        else if (lines == 4)
            offset = -1;
        else if (lines == 5)
            offset = -2;
        const int32_t position = 32740 + record.step + 7 * record.octave + offset;
        word = position + selector;
        // The drum kit of the staff learns which sound the head's height plays.
        const CMusicXmlPartInfo* info = CurrentPartInfo();
        if (info && !record.instrument.empty() && position >= 32760 && position <= 32784 &&
            measure->GetStaff()) {
            const auto unpitched = info->unpitched.find(record.instrument);
            if (unpitched != info->unpitched.end() && unpitched->second >= 1 && unpitched->second <= 128)
                measure->GetStaff()->GetDrumKits().SetDrumNote(lines, position + kStaffSelectorOwn,
                                                               unpitched->second - 1);
        }
    } else if (clef) {
        word = clef->GetPositionOfStep(record.step, record.octave + 1) + selector;
    }

    // The first note of a voice on a staff that names an instrument with a sound gives the voice that sound.
    CMusicXmlPartInfo* info = CurrentPartInfo();
    if (!percussion && info && !record.instrument.empty()) {
        const auto midi = info->midi.find(record.instrument);
        const int32_t slot = SlotOf(*info, own->GetStaff());
        const int32_t voice = chord->GetVoice();
        if (midi != info->midi.end() && slot >= 0 && voice >= 0 && voice < 4) {
            if (info->voiceHasInstrument.size() < info->slots.size())
                info->voiceHasInstrument.resize(info->slots.size(), {false, false, false, false});
            bool& given = info->voiceHasInstrument[size_t(slot)][size_t(voice)];
            if (!given) {
                ApplyMidiInstrument(own->GetStaff(), voice, midi->second);
                given = true;
            }
        }
    }

    CNoteChunk* note = CNoteChunk::InsertNoteChunk(m_transaction, chord, word);
    if (note)
        note->SetAccidentalFlags(record.accidental);
    return note;
}

void CMusicXmlImport::ApplyTies(const SNoteRecord& record, CNoteChunk* note) {
    if (!note)
        return;
    if (record.tieStop) {
        const CStaff* staff = StaffOfNote(note);
        for (auto it = m_tieStarts.rbegin(); it != m_tieStarts.rend(); ++it) {
            CNoteChunk* start = *it;
            if (start == note || start->GetPositionWord() != note->GetPositionWord() ||
                StaffOfNote(start) != staff)
                continue;
            m_tieStarts.erase(std::next(it).base());
            start->TieWithUndo(m_transaction, note, false);
            break;
        }
    }
    if (record.tieStart) {
        if (m_tieStarts.size() >= kMaxWaitingTies)
            m_tieStarts.erase(m_tieStarts.begin());
        m_tieStarts.push_back(note);
    }
}

void CMusicXmlImport::ApplySlurs(const SNoteRecord& record, CDurationChunk* chord) {
    CMeasure* measure = chord->GetMeasure();
    CSystem* column = measure ? measure->GetSystem() : nullptr;
    if (!measure || !column)
        return;
    const int32_t position = chord->GetPosition();
    for (size_t i = 0; i < m_openSlurs.size(); ++i) {
        const SNoteRecord::SSlur& entry = record.slurs[i];
        SOpenSlur& open = m_openSlurs[i];
        // A note that ends a slur and starts the next one of the same number does both, the end first.
        if ((entry.types & kSlurStop) && open.measure) {
            // The slur stays on the staff it started on: its end goes into that staff's measure of this
            // column.
            CMeasure* end = nullptr;
            for (int m = 0; m < column->GetMeasureCount() && !end; ++m) {
                CMeasure* candidate = column->GetMeasure(m);
                if (candidate && candidate->GetStaff() == open.measure->GetStaff())
                    end = candidate;
            }
            if (end) {
                CSlurChunkData* slur = CreateSlurWithUndo(m_transaction, open.measure, open.fraction, end,
                                                          std::min(position + 1, kLastFraction + 1));
                if (slur) {
                    slur->SetVoice(open.voice);
                    slur->PlaceAboveOrBelow(m_transaction, open.placement == kBelow);
                    m_slurs.push_back(slur);
                }
            }
            open = SOpenSlur{};
        }
        if (entry.types & kSlurStart)
            open = SOpenSlur{measure, std::max(position - 1, 0), chord->GetVoice(), entry.placement};
        if ((entry.types & kSlurContinue) && open.measure && open.voice != chord->GetVoice())
            open.voice = -1;
    }
    if (CBeamChunkData* beam = chord->GetBeam())
        beam->FitToStems(m_transaction);
}

void CMusicXmlImport::ApplyTuplet(const SNoteRecord& record, CVerticalEventChunk* event, int32_t voice) {
    if (!event || !event->GetMeasure())
        return;
    CMeasure* measure = event->GetMeasure();
    const int32_t position = event->GetPosition();
    for (const SNoteRecord::STupletMark& mark : record.tuplets) {
        const bool own = mark.actual > 0 && mark.normal > 0;
        if (!own && record.tupletRefused)
            continue;
        const int32_t actual = own ? mark.actual : record.actualNotes;
        const int32_t normal = own ? mark.normal : record.normalNotes;
        if (actual == 1 && normal == 1)
            continue;
        const int32_t number = ClampToInt32(mark.number);
        const auto open = m_tuplets.find(number);
        CTupletChunkData* tuplet = open != m_tuplets.end() ? open->second : nullptr;
        CLongChunkEnd* end = tuplet ? tuplet->GetEnd() : nullptr;
        // An open tuplet of the number on another staff (a part's second staff after a backup) does not take
        // this event: a new one starts here.
        if (end && end->GetMeasure() == measure) {
            end->SetPositionWithUndo(m_transaction, std::max(end->GetPosition(), position + 1));
        } else {
            tuplet = CreateTuplet(m_transaction, measure, std::max(position - 1, 0), measure, position + 1);
            if (tuplet) {
                tuplet->SetRatio(actual, normal, CTupletChunkData::MakeTupletText(normal, actual));
                if (voice >= 0)
                    tuplet->SetVoice(voice);
                m_tuplets[number] = tuplet;
            }
        }
        // The tuplet collects the chunks between its markers again (only this one: the staff's other
        // spanning symbols have not moved).
        if (tuplet)
            tuplet->RebuildPieces();
        if (mark.stop)
            m_tuplets.erase(number);
    }
}

void CMusicXmlImport::ImportNote(const CQLXmlElement* noteElement) {
    CMusicXmlPartInfo* info = CurrentPartInfo();
    if (!noteElement || !info || !m_column)
        return;
    SNoteRecord record;
    ReadNoteChildren(noteElement, record);
    if (record.noteValue == 0)
        NoteValueOfDuration(record.duration, m_divisions, record.noteValue, record.dots);
    // A chord note or a grace note takes no time.
    const bool advances = !record.chord && !record.grace;
    const auto advance = [&] {
        if (advances)
            m_position = AddPosition(m_position, record.duration);
    };

    CStaff* ownStaff = GetStaffSlot(*info, record.staffSlot);
    if (!ownStaff) {
        advance();
        return;
    }
    for (const CQLXmlElement* beam : record.beamElements)
        ReadBeam(beam, record, ownStaff);

    // Rests never join a chord.
    CDurationChunk* chordToJoin = record.chord && !record.rest ? m_previousChord : nullptr;
    // A note of a beam that lies on another staff is written in the beam's staff.
    CStaff* staff = ownStaff;
    const CBeamChunkData* beam = record.beam ? record.beam : (chordToJoin ? chordToJoin->GetBeam() : nullptr);
    if (beam && beam->GetStaff() && beam->GetStaff() != ownStaff && MeasureOf(beam->GetStaff()))
        staff = beam->GetStaff();
    CMeasure* measure = MeasureOf(staff);
    if (!measure) {
        advance();
        return;
    }

    CVerticalEventChunk* event = nullptr;
    if (chordToJoin) {
        event = chordToJoin->GetVerticalEvent();
    } else if (record.grace) {
        const int64_t fraction = ScaledPosition(m_position) + int64_t(m_graceCount) + 1;
        event = CVerticalEventChunk::InsertVerticalEvent(m_transaction, measure, ClampFraction(fraction));
        if (event)
            event->SetGrace(true);
        m_graceCount = std::min(m_graceCount + 1, kLastFraction);
    } else {
        event = FindOrInsertMainEvent(measure, PositionFraction(m_position));
        m_graceCount = 0;
    }
    int32_t slot = -1;
    if (event && !chordToJoin) {
        slot = VoiceSlotOf(record.voice);
        if (!event->IsVoiceFree(slot))
            slot = event->FindFreeVoice();
    }

    if (record.rest) {
        CRestChunk* rest = nullptr;
        if (event && slot >= 0)
            rest = CRestChunk::InsertRestChunk(m_transaction, event, slot, record.noteValue);
        if (rest) {
            if (record.dots > 0)
                rest->SetDotsWithUndo(m_transaction, record.dots, false);
            ApplyTuplet(record, event, rest->GetVoice());
            for (const CQLXmlElement* dynamics : record.dynamics)
                InsertDynamics(measure, dynamics, std::max(event->GetPosition() - 1, 0));
        }
        advance();
        return;
    }

    const bool tablature = IsTablatureAt(measure, event ? event->GetPosition() : 0);
    CDurationChunk* chord = chordToJoin;
    if (!chord) {
        if (event && slot >= 0)
            chord = CreateChord(record, event, slot, tablature);
        if (chord)
            m_previousChord = chord;
        else
            chord = m_previousChord;
    }
    if (!chord || !chord->GetMeasure()) {
        advance();
        return;
    }

    // The head is written on the note's own staff, seen from the chord's staff.
    CStaff* chordStaff = StaffOf(chord);
    int32_t selector = kStaffSelectorOwn;
    if (chordStaff != ownStaff)
        selector = LiesAbove(ownStaff, chordStaff) ? kStaffSelectorAbove : kStaffSelectorBelow;

    if (auto* tablatureChord = dynamic_cast<CTabulatureStemChunk*>(chord)) {
        const int32_t lines = chord->GetMeasure()->GetParam(CMeasure::ParamLineCount);
        if (record.string >= 1 && record.string <= lines) {
            CTabulatureNoteChunk* note = CTabulatureNoteChunk::InsertTabulatureNoteChunk(
                m_transaction, tablatureChord, lines - int32_t(record.string));
            if (note)
                note->SetParamWithUndo(m_transaction, CTabulatureNoteChunk::ParamFret, record.fret);
        }
    } else if (auto* stem = dynamic_cast<CStemChunk*>(chord)) {
        ApplyTies(record, AddNoteHead(record, stem, selector));
        ApplySlurs(record, chord);
    }

    CVerticalEventChunk* chordEvent = chord->GetVerticalEvent();
    ApplyTuplet(record, chordEvent, chord->GetVoice());
    if (chordEvent)
        for (const CQLXmlElement* dynamics : record.dynamics)
            InsertDynamics(chord->GetMeasure(), dynamics, std::max(chordEvent->GetPosition() - 1, 0));
    advance();
}

void CMusicXmlImport::ImportBackup(const CQLXmlElement* backup) {
    int64_t duration = 0;
    // A negative duration is no backup at all; p never goes below the measure's start.
    if (!backup || !ReadInteger(backup->FindChild("duration"), duration) || duration < 0)
        return;
    m_position = std::max<int64_t>(m_position - std::min(duration, kMaxPosition), 0);
}

void CMusicXmlImport::ImportForward(const CQLXmlElement* forward) {
    if (!forward)
        return;
    int64_t duration = 0;
    if (!ReadInteger(forward->FindChild("duration"), duration) || duration < 0)
        duration = 0;
    duration = std::min(duration, kMaxPosition);
    int64_t voice = 0;
    const bool hasVoice = ReadInteger(forward->FindChild("voice"), voice);
    int64_t staffNumber = 1;
    if (!ReadInteger(forward->FindChild("staff"), staffNumber))
        staffNumber = 1;
    CMusicXmlPartInfo* info = CurrentPartInfo();
    if (hasVoice && info && m_column) {
        const int32_t staffSlot =
            staffNumber > 0 ? int32_t(std::min<int64_t>(staffNumber - 1, kMaxStaffSlots)) : 0;
        CStaff* staff = GetStaffSlot(*info, staffSlot);
        CVerticalEventChunk* event =
            staff ? FindOrInsertMainEvent(MeasureOf(staff), PositionFraction(m_position)) : nullptr;
        if (event) {
            int32_t slot = VoiceSlotOf(std::max(voice, std::numeric_limits<int64_t>::min() + 1));
            if (!event->IsVoiceFree(slot))
                slot = event->FindFreeVoice();
            int32_t code = 0;
            int32_t dots = 0;
            NoteValueOfDuration(duration, m_divisions, code, dots);
            CRestChunk* rest =
                slot >= 0 ? CRestChunk::InsertRestChunk(m_transaction, event, slot, code) : nullptr;
            if (rest && dots > 0)
                rest->SetDotsWithUndo(m_transaction, dots, false);
        }
    }
    m_position = AddPosition(m_position, duration);
}
