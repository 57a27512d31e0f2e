/*
 * Forwards the ruler bar's queries and marker moves to the score view, holding only a reference,
 * so the view must outlive the ruler.
 */
#include "ui/score/ViewRuler.h"

#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

CViewRuler::CViewRuler(bool vertical, CQuillora4View& view) : CRulerBar(vertical), m_view(view) {
    // The ruler is its own owner; the private IRulerOwner base is reachable here but not from
    // outside callers.
    SetOwner(this);
}

void CViewRuler::GetRulerScroll(int32_t& x, int32_t& y) const {
    m_view.GetScrollPosition(x, y);
}

double CViewRuler::GetRulerZoom() const {
    return m_view.GetZoom();
}

void CViewRuler::GetRulerPageOrigin(int32_t& x, int32_t& y) const {
    m_view.GetPageOrigin(true, x, y);
}

void CViewRuler::GetRulerPageSize(int32_t& width, int32_t& height) const {
    // Zeroed first so that a view without an editor yields a 0 by 0 page, not unset values.
    width = 0;
    height = 0;
    if (CScoreEditor* editor = m_view.GetEditor()) {
        const auto size = editor->GetCurrentPageSize();
        width = size.first;
        height = size.second;
    }
}

double CViewRuler::GetRulerUnit() const {
    return m_view.GetRulerUnit();
}

int32_t CViewRuler::GetRulerClientLength(bool vertical) const {
    // The argument picks the axis, not this ruler's own orientation.
    return vertical ? m_view.GetClientHeight() : m_view.GetClientWidth();
}

void CViewRuler::OnRulerMarkerMoved(int32_t id, int32_t position) {
    m_view.OnRulerMarkerMoved(id, position);
}

void CViewRuler::RepaintRulers() {
    m_view.RepaintRulers();
}
