#pragma once
// The transposition of a range of measures: a change of clef, of key or of pitch, recorded on the document's
// transaction so that the whole change is one undo step. Built by the Transpose command after its sheet
// closes with OK, then run as the worker of a progress dialog.
#include <cstdint>
#include <set>
#include <vector>

class CLongChunkData;
class CMeasure;
class COperationTransaction;
class CProgressDlg;
class CScoreEditor;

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

    // The repairs and final passes of Run, open for the tests.
    bool FixTie(CLongChunkData* tie);
    void ChangeKeySignatures(CProgressDlg* progress);
    void ChangeClefs(CProgressDlg* progress);

private:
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
};

// Runs the operation as the worker of a progress dialog and returns the worker's result.
int32_t RunTransposeWithProgress(CTransposeOperation& operation);
