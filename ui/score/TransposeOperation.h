#pragma once
// The transposition of a range of measures: a change of clef, of key or of pitch, recorded on the document's
// transaction so that the whole change is one undo step. Built by the Transpose command after its sheet
// closes with OK, then run as the worker of a progress dialog.
#include <cstdint>
#include <set>
#include <vector>

class CBeamChunkData;
class CGuitarChordChunk;
class CLongChunkData;
class CLongChunkEnd;
class CMeasure;
class COperationTransaction;
class CProgressDlg;
class CScore;
class CScoreEditor;
class CStemChunk;
class CTieChunkData;
class CVerticalEventChunk;
struct TransposeState;

class CTransposeOperation {
public:
    enum Kind : int32_t { KindClef = 0, KindKey = 1, KindPitch = 2 };
    enum Strategy : int32_t { KeepLineSpace = 0, LinkAccidentalsToKey = 1 };

    // measures: the measures to change, in the selection's order (already limited to the chosen staff);
    // voice: -1 for every voice, else 0..3.
    CTransposeOperation(CScoreEditor* editor, std::vector<CMeasure*> measures, int32_t voice,
                        bool adjustStems, bool moveRests, bool transposeSymbols, int32_t kind,
                        int32_t strategy);

    // Arms the operation. amount: the new clef kind (clef change), new key minus old key (key change) or the
    // half steps (pitch change); direction: the octaves (clef change) or the movement 0, 1 up, -1 down,
    // 2 closest (key and pitch change).
    void SetInterval(COperationTransaction* transaction, int32_t amount, int32_t direction, bool askForChord);
    // Runs the transposition on the worker thread of the progress dialog (null runs without progress).
    // 1 when it ran, 0 when it was never armed.
    int32_t Run(CProgressDlg* progress);
    bool HasFailed() const { return m_failed; }
    CScoreEditor* GetEditor() const { return m_editor; }

    // The repairs and final passes of Run, open for the tests.
    bool FixTie(CLongChunkData* tie);
    void ChangeKeySignatures(CProgressDlg* progress);
    void ChangeClefs(CProgressDlg* progress);

private:
    // The walk of one measure: the states start from its clef and key, then its clefs, chord symbols, slur
    // ends and vertical events follow in list order.
    void TransposeMeasure(CMeasure& measure, TransposeState& source, TransposeState& target, int32_t amount,
                          int32_t direction);
    void TransposeChordSymbol(CGuitarChordChunk& chord, const TransposeState& source,
                              const TransposeState& target);
    void TransposeSlurEnd(CLongChunkEnd& marker, const TransposeState& source, const TransposeState& target);
    void TransposeEvent(CVerticalEventChunk& event, TransposeState& source, TransposeState& target,
                        bool oneVoice);
    void TransposeChord(CStemChunk& chord, TransposeState& source, TransposeState& target);
    // The step byte a symbol above or below the staff moves to; the measure's accidentals stay as they are.
    int32_t MapSymbolStep(int32_t stepByte, const TransposeState& source, const TransposeState& target) const;
    // The editor's score, else the score of the first measure's part.
    CScore* ScoreOf() const;
    // In a one-voice measure: the chord's stem, or its beam, points away from the side its heads lie on.
    void AdjustStem(CStemChunk& chord);
    // After a clef change in the measure: its clef links, and those of the next measure, are current again.
    static void UpdateClefLinks(CMeasure& measure);

    CScoreEditor* m_editor;
    std::vector<CMeasure*> m_measures;
    int32_t m_voice;
    bool m_adjustStems;
    bool m_moveRests;
    bool m_transposeSymbols;
    int32_t m_kind;
    int32_t m_strategy;
    COperationTransaction* m_transaction = nullptr;
    int32_t m_amount = 0;
    int32_t m_direction = 0;
    bool m_askForChord = false;
    bool m_armed = false;
    bool m_failed = false;
    // The ties of the transposed heads, each once, in the order they were met.
    std::vector<CTieChunkData*> m_ties;
    std::set<const CTieChunkData*> m_tieSet;
    // The beams whose stems were corrected in this run.
    std::set<const CBeamChunkData*> m_beamsDone;
};

// Runs the operation as the worker of a progress dialog and returns the worker's result.
int32_t RunTransposeWithProgress(CTransposeOperation& operation);
