#include "ui/score/TransposeOperation.h"

#include <utility>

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

int32_t CTransposeOperation::Run(CProgressDlg*) {
    return 0;
}

bool CTransposeOperation::FixTie(CLongChunkData*) {
    return false;
}

void CTransposeOperation::ChangeKeySignatures(CProgressDlg*) {}

void CTransposeOperation::ChangeClefs(CProgressDlg*) {}

int32_t RunTransposeWithProgress(CTransposeOperation&) {
    return 0;
}
