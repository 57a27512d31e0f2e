// The last per-staff pass of the NIFF importer: once the chords and rests of a staff exist, its breath marks,
// repeat and jump signs, dynamics, hairpins, fingerings, tempo marks and words, pedal marks and octave lines
// become score objects through the score builder.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/niff/import/NiffImport.h"
#include "exchange/niff/import/NiffStaffWalk.h"
#include "score/structure/NiffScale.h"

namespace {

constexpr int kBreathMarkShape = 14;  // 'rest' shape of a breath mark
constexpr int kMeasureRepeatCode = 7; // 'rept' graphical code of a measure repeat

// Jump kind (1..12) of a 'rept' graphical code, 0 for codes that are no jump.
int32_t JumpKind(int code) {
    switch (code) {
    case 1:
        return 6; // segno
    case 2:
    case 18:
        return 8; // coda
    case 11:
        return 11; // da capo
    case 12:
        return 3; // da capo al fine
    case 13:
        return 4; // da capo al segno
    case 15:
        return 12; // dal segno
    case 16:
        return 7; // dal segno al fine
    case 17:
        return 5; // fine
    case 19:
        return 9; // to coda
    case 20:
        return 1; // da capo al coda
    case 21:
        return 2; // dal segno al coda
    default:
        return 0;
    }
}

// Text without the blanks, tabs and line ends around it.
std::string_view Trimmed(std::string_view text) {
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

struct STempoText {
    std::string_view text;
    int32_t kind;
};
// Tempo words (CreateTempoWord) and the words of tempo lines (CreateTempoLine), compared in this order.
constexpr std::array<STempoText, 9> kTempoWords = {{{"Lento", 1},
                                                    {"Largo", 2},
                                                    {"Adagio", 3},
                                                    {"Andante", 4},
                                                    {"Allegro", 5},
                                                    {"Allegretto", 6},
                                                    {"Presto", 7},
                                                    {"Prestissimo", 8},
                                                    {"a tempo", 9}}};
constexpr std::array<STempoText, 5> kTempoLines = {
    {{"Rit.", 9}, {"Ritenuto", 9}, {"Accel.", 3}, {"Accelerando", 3}, {"Decel.", 4}}};

// Beat note-value code of a metronome mark's beat unit (numerator / denominator of a whole note), with its
// dot; 0 for a beat the mark cannot show.
int32_t BeatNoteValue(int64_t numerator, int64_t denominator, bool& dotted) {
    dotted = false;
    if (numerator * 8 == denominator)
        return 5; // eighth
    if (numerator * 4 == denominator)
        return 4; // quarter
    if (numerator * 2 == denominator)
        return 3; // half
    if (numerator * 8 == denominator * 3) {
        dotted = true;
        return 4; // dotted quarter
    }
    return 0;
}

} // namespace

void CNiffImport::ImportDeferredMarks(int cursor) {
    CNiffStaffWalk walk(m_reader, cursor);
    const CNiffScale scale = StaffScale(cursor);
    for (const CNiffReadChunk& object : walk.CollectObjects()) {
        const bool hidden = walk.IsHidden(object);
        int32_t horizontal = 0;
        int32_t vertical = 0;
        const bool placed = walk.Placement(object, horizontal, vertical);
        // The symbol's point: X + h with AbsPlace, else X.
        const int32_t x = scale.ScaleX(walk.At(horizontal));
        switch (object.GetKind()) {
        case CNiffRead::KindTimeSlice:
            walk.TimeSlice(object);
            break;

        case CNiffRead::KindRest:
            if (object.GetByte(0) == kBreathMarkShape && placed)
                m_builder->CreateBreath(x, hidden);
            break;

        case CNiffRead::KindRepeatSign: {
            const int code = object.GetShort(0);
            if (code == kMeasureRepeatCode)
                m_builder->SetMeasureRepeat(x);
            else if (const int32_t kind = JumpKind(code))
                m_builder->CreateJump(x, kind, hidden);
            // Repeat dots (10) belong to the barlines, taken by the barline pass.
            break;
        }

        case CNiffRead::KindDynamic: {
            const int code = object.GetByte(0);
            if (code >= 2 && code <= 9)
                m_builder->CreateDynamic(x, code + 1, hidden);
            else if (code == 1)
                m_builder->CreateDynamic(x, 13, hidden); // pppp
            else if (code == 10)
                m_builder->CreateDynamic(x, 14, hidden); // ffff
            else if (code == 16 || code == 17)
                m_builder->CreateCrescendoLine(x, 1, hidden);
            else if (code == 18 || code == 19)
                m_builder->CreateCrescendoLine(x, 2, hidden);
            // sf, sfz, fp and the other codes create nothing.
            break;
        }

        case CNiffRead::KindHairpin: {
            const CNiffReadTag width = walk.Tag(object, CNiffRead::TagWidth);
            if (!placed || !width || !walk.HasTag(object, CNiffRead::TagHeight))
                break;
            // The end node carries no placement of its own: the first node's width gives the end (a negative
            // width, which no drawing has, counts as 0 so that the hairpin never ends before it starts).
            const int32_t endX = scale.ScaleX(walk.At(horizontal + std::max<int32_t>(width.GetShort(0), 0)));
            const int32_t kind = object.GetByte(0) == 1 ? 2 : 1; // shape 1 diminuendo, else crescendo
            m_builder->CreateHairpin(x, endX, kind, hidden);
            break;
        }

        case CNiffRead::KindFingering: {
            const int value = object.GetByte(0);
            if (placed && walk.IsAnchoredTo(object, CNiffRead::FourCC("tmsl")) && value >= 1 && value <= 10)
                m_builder->CreateFingering(x, value, hidden);
            break;
        }

        case CNiffRead::KindTempo: {
            const int width = m_reader.GetStringOffsetWidth(CNiffRead::FourCC("tmpo"));
            const int32_t textOffset = m_reader.GetStringOffset(object, 0);
            if (textOffset < 0) {
                const int numerator = object.GetShort(size_t(width));
                const int denominator = object.GetShort(size_t(width) + 2);
                int beatsPerMinute = object.GetShort(size_t(width) + 4);
                if (numerator == 0 || denominator == 0 || beatsPerMinute == 0)
                    break;
                if (beatsPerMinute < 30 || beatsPerMinute > 200)
                    beatsPerMinute = 0;
                bool dotted = false;
                const int32_t beat = BeatNoteValue(numerator, denominator, dotted);
                if (beat != 0 && beatsPerMinute != 0)
                    m_builder->CreateTempoMark(x, beat, dotted, beatsPerMinute, hidden);
                break;
            }
            const std::string text = m_reader.GetString(textOffset);
            const std::string_view trimmed = Trimmed(text);
            bool found = false;
            for (const STempoText& word : kTempoWords)
                if (!found && EqualsIgnoringCase(trimmed, word.text)) {
                    m_builder->CreateTempoWord(x, word.kind, hidden);
                    found = true;
                }
            for (const STempoText& line : kTempoLines)
                if (!found && EqualsIgnoringCase(trimmed, line.text)) {
                    m_builder->CreateTempoLine(x, line.kind, hidden);
                    found = true;
                }
            break;
        }

        case CNiffRead::KindPedalPiano: {
            const int shape = object.GetByte(0);
            if (shape == 1)
                m_builder->CreatePedal(x, 1, hidden);
            else if (shape == 2)
                m_builder->CreatePedal(x, 0, hidden);
            break;
        }

        case CNiffRead::KindOctaveSign: {
            const CNiffReadTag width = walk.Tag(object, CNiffRead::TagWidth);
            if (!placed || !width || object.GetByte(0) == 0)
                break;
            const int32_t endX = scale.ScaleX(walk.At(horizontal + std::max<int32_t>(width.GetShort(0), 0)));
            const int32_t kind = object.GetByte(1) == 1 ? 5 : 6; // above: an octave up
            m_builder->CreateOctaveLine(x, endX, kind, hidden);
            break;
        }

        default:
            // Staff texts, lyrics, glissandos, arpeggios, alternate endings and the kinds no pass takes.
            break;
        }
    }
}
