#include "recognition/symbols/LocLostLocalizer.h"

CLocLostLocalizer::CLocLostLocalizer(CRleImage&, const CStaveLineModel*, const PageImage&, const TStaveTable&,
                                     CLocPageHub&, CLocWholeNoteCollector*) {}

CLocLostLocalizer::~CLocLostLocalizer() = default;

void CLocLostLocalizer::Run(CProgressDlg*) {}

void CLocLostLocalizer::ExportCandidates(std::vector<TBox>& boxes) const {
    boxes.clear();
}

void CLocLostLocalizer::Release() {}
