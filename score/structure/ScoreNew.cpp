#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/SystemTemplates.h"

bool CScore::CreateFromSystemTemplate(CDocumentContext*, const CPageTemplate&, CNewScoreSettings,
                                      TStaffLayout, const CPageTemplateSet&, const CSystemTemplates&,
                                      std::string*) {
    return false;
}

CPart* CScore::CreatePart(int, COperationTransaction*, const CPageTemplate&, const CNewScoreSettings&,
                          const TStaffLayout&, const CPageTemplateSet&) {
    return nullptr;
}

void CScore::ApplyPageTemplates(COperationTransaction*, const CPageTemplateSet&, bool, CProgressDlg*) {}

void CPart::ApplyNewScoreSettings(CScore&, COperationTransaction*, const CPageTemplate&,
                                  const CNewScoreSettings&, const TStaffLayout&, const CPageTemplateSet&) {}

void CPart::ApplyStaffStart(CScore&, const CNewScoreSettings&, COperationTransaction*) {}
