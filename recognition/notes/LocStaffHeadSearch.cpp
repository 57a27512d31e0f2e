#include "recognition/notes/LocStaffHeadSearch.h"

CLocStaffHeadSearch::CLocStaffHeadSearch(const CLocStem& stem, const TLocHeadTry* triesBegin,
                                         const TLocHeadTry* triesEnd, CLocStaveParams& params)
    : m_stem(stem), m_triesBegin(triesBegin), m_triesEnd(triesEnd), m_params(params) {}

int CLocStaffHeadSearch::Run(std::vector<TLocHeadTry>& /*out*/) {
    return 0;
}
