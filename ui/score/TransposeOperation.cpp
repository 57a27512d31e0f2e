#include "ui/score/TransposeOperation.h"

#include <cstdlib>
#include <utility>

#include "midi/model/MidiMeasure.h"
#include "platform/ProgressDlg.h"
#include "score/model/ClefChunk.h"
#include "score/model/GuitarChordChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/SystemManager.h"
#include "score/structure/Transpose.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

namespace {

// Staff-selector bits of a note's or rest's position word, and those of a packed slur height.
constexpr int32_t kWordSelectorBits = 0x2F0000;
constexpr int32_t kHeightSelectorBits = 0x2F000000;
// Position word of staff step 0 less the step byte of step 0 (128): word = kWordBase + step byte.
constexpr int32_t kWordBase = 0x7F80;
// The middle line's position word and step byte.
constexpr int32_t kMiddleLineWord = 0x8004;
constexpr int32_t kMiddleLineStepByte = 133;
constexpr uint8_t kFlatType = 0x20;
constexpr uint8_t kSharpType = 0x80;
const uint32_t kTagVertical = MakeTag("vert");

int32_t StepByteOfWord(int32_t word) {
    return ((word & ~kWordSelectorBits) - kWordBase) & 0xFF;
}

int32_t ClefKind(const CClefChunk* clef) {
    return clef != nullptr ? clef->GetKind() : CClefChunk::KindTreble;
}

int32_t KeyOf(const CMeasure* measure) {
    const CKeySignatureChunk* key = measure->GetKeySignature();
    return key != nullptr ? key->GetSignedKey() : 0;
}

// The key a key signature shows for a key beyond seven accidentals.
int32_t FoldKeySignature(int32_t key) {
    if (key > 7)
        return ((key - 8) % 12) - 4;
    if (key < -7)
        return 4 - ((-key - 8) % 12);
    return key;
}

// The reference position word of a chord without its selector bits.
int32_t ReferenceWord(const CStemChunk& chord) {
    return chord.GetMiddlePosition() & ~kWordSelectorBits;
}

void Step(CProgressDlg* progress) {
    if (progress != nullptr)
        progress->Step();
}

// A progress phase of n steps that ends with the scope.
class CPhase {
public:
    CPhase(CProgressDlg* progress, int32_t steps) : m_progress(progress) {
        if (m_progress != nullptr)
            m_progress->BeginPhase(steps);
    }
    ~CPhase() {
        if (m_progress != nullptr)
            m_progress->EndPhase();
    }
    CPhase(const CPhase&) = delete;
    CPhase& operator=(const CPhase&) = delete;

private:
    CProgressDlg* m_progress;
};

// Every staff of every part chains its key signatures, then relinks its clefs.
void RelinkKeysAndClefs(CScore& score) {
    for (int part = 0; part < score.GetPartCount(); ++part) {
        if (CSystemManager* grid = score.GetPart(part)->GetSystemManager())
            grid->LinkAllKeySignaturesAndClefs();
    }
}

} // namespace

CTransposeOperation::CTransposeOperation(CScoreEditor* editor, std::vector<CMeasure*> measures, int32_t voice,
                                         bool adjustStems, bool moveRests, bool transposeSymbols,
                                         int32_t kind, int32_t strategy)
    : m_editor(editor), m_measures(std::move(measures)), m_voice(voice), m_adjustStems(adjustStems),
      m_moveRests(moveRests), m_transposeSymbols(transposeSymbols), m_kind(kind), m_strategy(strategy) {}

void CTransposeOperation::SetInterval(COperationTransaction* transaction, int32_t amount, int32_t direction,
                                      bool askForChord) {
    m_transaction = transaction;
    m_amount = amount;
    m_direction = direction;
    m_askForChord = askForChord;
    m_armed = true;
}

// ---- The run

int32_t CTransposeOperation::Run(CProgressDlg* progress) {
    CPhase phase(progress, 3);
    if (!m_armed)
        return 0;

    // A clef change moves to the chosen clef by the octaves; key and pitch changes by the amount.
    const int32_t newClef = m_amount;
    const int32_t amount = m_kind == KindClef ? m_direction : m_amount;
    const int32_t direction = m_kind == KindClef ? 0 : m_direction;
    TransposeState target;
    TransposeState source;
    target.kind = source.kind = m_kind;
    if (m_kind == KindClef)
        target.clef = newClef;
    m_ties.clear();
    m_tieSet.clear();
    m_beamsDone.clear();

    for (CMeasure* measure : m_measures) {
        if (measure != nullptr)
            TransposeMeasure(*measure, source, target, amount, direction);
    }

    // After this: the notes, rests, symbols and slurs stand at their new places.
    Step(progress);
    if (m_kind == KindKey)
        ChangeKeySignatures(progress);
    else if (m_kind == KindClef)
        ChangeClefs(progress);
    // After this: the key signatures or clefs show the new key or clef.
    Step(progress);

    for (CTieChunkData* tie : m_ties) {
        const CNoteChunk* start = tie->GetStartNote();
        const CNoteChunk* end = tie->GetEndNote();
        if (start != nullptr && end != nullptr && start->GetPositionWord() == end->GetPositionWord())
            continue;
        if (!FixTie(tie))
            tie->DeleteWithUndo(m_transaction);
    }
    m_ties.clear();
    m_tieSet.clear();
    m_beamsDone.clear();
    // After this: every tie joins two heads on one position, or is gone.

    if (CScore* score = ScoreOf())
        RelinkKeysAndClefs(*score);
    if (target.failed)
        m_failed = true;
    Step(progress);
    return 1;
}

CScore* CTransposeOperation::ScoreOf() const {
    if (m_editor != nullptr)
        return m_editor->GetScore();
    for (const CMeasure* measure : m_measures) {
        if (measure != nullptr && measure->GetPart() != nullptr)
            return measure->GetPart()->GetScore();
    }
    return nullptr;
}

void CTransposeOperation::TransposeMeasure(CMeasure& measure, TransposeState& source, TransposeState& target,
                                           int32_t amount, int32_t direction) {
    // Both states start from the measure's clef and key.
    source.clef = ClefKind(measure.GetStartClef());
    if (m_kind != KindClef)
        target.clef = source.clef;
    const int32_t key = KeyOf(&measure);
    source.sourceKey = target.sourceKey = key;
    source.targetKey = target.targetKey = m_kind == KindKey ? key + amount : key;
    if (m_kind == KindKey)
        target.spellingKey = TransposeState::WrapKey(key + amount);
    target.ComputeInterval(source, direction, amount);
    source.LoadKeyAccidentals(source.sourceKey);
    target.LoadKeyAccidentals(target.targetKey);

    const bool oneVoice = measure.CountUsedVoices() == 1;
    for (CMeasureChunk* chunk : measure.CopyChunkList()) {
        const uint32_t tag = chunk->GetTag();
        if (tag == CClefChunk::kTag) {
            source.clef = ClefKind(static_cast<CClefChunk*>(chunk));
            if (m_kind != KindClef)
                target.clef = source.clef;
            if (m_kind == KindKey)
                target.spellingKey = TransposeState::WrapKey(key + amount);
            target.ComputeInterval(source, direction, amount);
        } else if (tag == CGuitarChordChunk::kTag) {
            TransposeChordSymbol(*static_cast<CGuitarChordChunk*>(chunk), source, target);
        } else if (chunk->IsLongChunkEnd()) {
            TransposeSlurEnd(*static_cast<CLongChunkEnd*>(chunk), source, target);
        } else if (tag == kTagVertical) {
            TransposeEvent(*static_cast<CVerticalEventChunk*>(chunk), source, target, oneVoice);
        }
    }
    if (CMidiMeasure* midi = measure.GetMidiMeasure())
        midi->MarkChanged(false);
}

int32_t CTransposeOperation::MapSymbolStep(int32_t stepByte, const TransposeState& source,
                                           const TransposeState& target) const {
    // Symbols above or below the staff take the notes' interval but leave the measure's accidentals alone:
    // the mapping runs on copies of both states.
    TransposeState sourceCopy = source;
    TransposeState targetCopy = target;
    return targetCopy.MapPosition(stepByte, sourceCopy, m_strategy) & 0xFF;
}

void CTransposeOperation::TransposeChordSymbol(CGuitarChordChunk& chord, const TransposeState& source,
                                               const TransposeState& target) {
    if (m_kind == KindKey && m_transposeSymbols)
        ChordSymbolTransposer(target.chromatic, m_askForChord)
            .Apply(m_transaction, &chord, target.spellingKey);
    const int32_t pitch = chord.GetPitch();
    const int32_t stepByte = ((pitch >> 8) - kWordBase) & 0xFF;
    const int32_t mapped = MapSymbolStep(stepByte, source, target);
    const int32_t newPitch = (pitch & (kHeightSelectorBits | 0xFF)) | ((kWordBase + mapped) << 8);
    if (newPitch != pitch)
        chord.SetPitchWithUndo(m_transaction, newPitch);
}

void CTransposeOperation::TransposeSlurEnd(CLongChunkEnd& marker, const TransposeState& source,
                                           const TransposeState& target) {
    CLongChunkData* data = marker.GetData();
    if (data == nullptr || data->GetTag() != CSlurChunkData::kTag)
        return;
    auto* slur = static_cast<CSlurChunkData*>(data);
    // The start marker carries the slur's start height (point 0), the end marker its end height (point 3).
    const bool start = marker.IsStart();
    if (!start && !marker.IsEnd())
        return;
    const int index = start ? 0 : 3;
    CArcChunkData::SPoint point = slur->GetPoint(index);
    const int32_t height = point.y;
    const int32_t stepByte = (((height & ~kHeightSelectorBits) >> 8) - kWordBase) & 0xFF;
    const int32_t mapped = MapSymbolStep(stepByte, source, target);
    point.y = (height & (kHeightSelectorBits | 0xFF)) | ((kWordBase + mapped) << 8);
    if (point.y != height)
        slur->SetPointWithUndo(m_transaction, index, point);
}

void CTransposeOperation::TransposeEvent(CVerticalEventChunk& event, TransposeState& source,
                                         TransposeState& target, bool oneVoice) {
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        CDurationChunk* chunk = event.GetVoiceChunk(slot);
        if (chunk == nullptr)
            continue;
        if (chunk->GetTag() == CRestChunk::kTag) {
            if (!m_moveRests)
                continue;
            auto* rest = static_cast<CRestChunk*>(chunk);
            const int32_t word = rest->GetPositionWord();
            const int32_t mapped = target.MapPosition(StepByteOfWord(word), source, m_strategy) & 0xFF;
            // The rest keeps its staff selector.
            const int32_t newWord = (word & kWordSelectorBits) + kWordBase + mapped;
            if (newWord != word)
                rest->SetPositionWithUndo(m_transaction, newWord);
        } else if (chunk->GetTag() == CStemChunk::kTag && (m_voice < 0 || m_voice == slot)) {
            auto* chord = static_cast<CStemChunk*>(chunk);
            TransposeChord(*chord, source, target);
            if (oneVoice && m_adjustStems)
                AdjustStem(*chord);
        }
    }
}

void CTransposeOperation::TransposeChord(CStemChunk& chord, TransposeState& source, TransposeState& target) {
    // Moving a head re-sorts the chord's list: walk the heads as they stood.
    std::vector<CNoteChunk*> heads;
    for (int i = 0; i < chord.GetNoteCount(); ++i)
        heads.push_back(chord.GetNoteAt(i));
    for (CNoteChunk* head : heads) {
        const int32_t word = head->GetPositionWord();
        const int32_t code = (int32_t(head->GetAccidentalFlags()) << 8) | StepByteOfWord(word);
        const int32_t mapped = target.MapPosition(code, source, m_strategy);
        const int32_t newWord = (word & kWordSelectorBits) + kWordBase + (mapped & 0xFF);
        if (newWord != word)
            head->SetPositionWithUndo(m_transaction, newWord, true);
        const auto accidental = uint8_t((mapped >> 8) & 0xFF);
        if (accidental != head->GetAccidentalFlags())
            head->SetAccidentalWithUndo(m_transaction, accidental);

        // The ties into the head lie on the side of its new place.
        const int32_t below = (mapped & 0xFF) < kMiddleLineStepByte ? 1 : 0;
        std::set<const CTieChunkData*> seen;
        for (CTieChunkData* tie = head->GetTie(0); tie != nullptr && seen.insert(tie).second;) {
            if (tie->GetProperty(CTieChunkData::kPropertyBelow) != below)
                tie->SetPropertyWithUndo(m_transaction, CTieChunkData::kPropertyBelow, below);
            const CNoteChunk* from = tie->GetStartNote();
            tie = from != nullptr ? from->GetTie(0) : nullptr;
        }
        for (int32_t side = 0; side < 2; ++side) {
            CTieChunkData* tie = head->GetTie(side);
            if (tie != nullptr && m_tieSet.insert(tie).second)
                m_ties.push_back(tie);
        }
    }
}

// ---- Stems and beams

void CTransposeOperation::AdjustStem(CStemChunk& chord) {
    if (CBeamChunkData* beam = chord.GetBeam()) {
        // A beam is corrected once, at its first chord met.
        if (!m_beamsDone.insert(beam).second)
            return;
        int64_t sum = 0;
        int64_t heads = 0;
        for (CDurationChunk* member : beam->GetStems()) {
            if (member == nullptr || member->GetTag() != CStemChunk::kTag)
                continue;
            const auto* memberChord = static_cast<const CStemChunk*>(member);
            sum += int64_t(ReferenceWord(*memberChord)) * memberChord->GetNoteCount();
            heads += memberChord->GetNoteCount();
        }
        if (heads == 0)
            return;
        // Compare the head-weighted mean with the middle line without dividing.
        const bool wantDown = sum > int64_t(kMiddleLineWord) * heads;
        if (wantDown != beam->IsFirstStemDown()) {
            beam->FlipWithUndo(m_transaction);
            beam->UpdatePieceExtents();
        }
        return;
    }
    const int32_t length = chord.GetStemLengthRaw();
    if (chord.GetNoteCount() == 0 || length == 0)
        return;
    const bool wantDown = ReferenceWord(chord) > kMiddleLineWord;
    if ((wantDown && length > 0) || (!wantDown && length < 0))
        chord.SetStemLengthWithUndo(m_transaction, -length);
}

// ---- Repairs and final passes

bool CTransposeOperation::FixTie(CLongChunkData* data) {
    auto* tie = dynamic_cast<CTieChunkData*>(data);
    if (tie == nullptr)
        return false;
    CNoteChunk* start = tie->GetStartNote();
    CNoteChunk* end = tie->GetEndNote();
    if (start == nullptr || end == nullptr)
        return false;
    if (start->GetPositionWord() == end->GetPositionWord())
        return true;
    const CStemChunk* startChord = start->GetStemChunk();
    const CStemChunk* endChord = end->GetStemChunk();
    if (startChord == nullptr || endChord == nullptr)
        return false;
    const int32_t word = (end->GetPositionWord() & kWordSelectorBits) | (start->GetPositionWord() & 0xFFFF);
    end->SetPositionWithUndo(m_transaction, word, true);
    if (startChord->GetMeasure() != endChord->GetMeasure() && end->GetAccidentalFlags() != 0)
        end->SetAccidentalWithUndo(m_transaction, 0);
    return true;
}

void CTransposeOperation::ChangeKeySignatures(CProgressDlg* progress) {
    CPhase phase(progress, int32_t(m_measures.size()));
    // Every key is read before any changes: a changed key signature may be the one later measures share.
    std::vector<int32_t> keys;
    keys.reserve(m_measures.size());
    for (const CMeasure* measure : m_measures)
        keys.push_back(measure != nullptr ? KeyOf(measure) : 0);
    for (size_t i = 0; i < m_measures.size(); ++i) {
        CMeasure* measure = m_measures[i];
        const int32_t key = FoldKeySignature(keys[i] + m_amount);
        if (measure != nullptr && key != keys[i])
            measure->SetKeySignature(m_transaction, std::abs(key), key < 0 ? kFlatType : kSharpType, false);
        Step(progress);
    }
}

void CTransposeOperation::ChangeClefs(CProgressDlg* progress) {
    CPhase phase(progress, int32_t(m_measures.size()));
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) {
            measure->SetClefRange(m_transaction, m_amount, -1, -1);
            UpdateClefLinks(*measure);
        }
        Step(progress);
    }
}

void CTransposeOperation::UpdateClefLinks(CMeasure& measure) {
    // The measure takes the clef carried from the one before; the next measure, which may have received the
    // clef that was in force after this one, follows, so that its own change reads current links.
    const CMeasure* previous = measure.GetPrev();
    measure.SetStartClefAndRelink(previous != nullptr ? previous->GetEndClef() : nullptr);
    if (CMeasure* next = measure.GetNext())
        next->SetStartClefAndRelink(measure.GetEndClef());
}

int32_t RunTransposeWithProgress(CTransposeOperation& operation) {
    CScoreEditor* editor = operation.GetEditor();
    if (editor == nullptr)
        return 0;
    int32_t result = 0;
    editor->RunBusyWorker([&](CProgressDlg& progress) { result = operation.Run(&progress); });
    return result;
}
