#include "ui/score/ScoreEditor.h"

// SKELETON: Score-wide commands of the velocity and tempo controllers, and auto tuplets.

void CScoreEditor::OfferAutoTuplets(const std::string&, int32_t, int32_t, CChunk*) {}

void CScoreEditor::ResetVelocity() {}

void CScoreEditor::ResetTempo() {}

void CScoreEditor::NormaliseVelocity(uint32_t) {}

void CScoreEditor::NormaliseTempo(uint32_t) {}
