#pragma once

#include "ui/score/RulerBar.h"

class CQuillora4View;

// A ruler of the score view, horizontal along the top or vertical along the left edge: a CRulerBar that
// reads the view's scroll position, zoom, current page and ruler unit, and hands a dropped marker to the
// view (which passes it to its editor).
class CViewRuler : public CRulerBar, private IRulerOwner {
public:
    CViewRuler(bool vertical, CQuillora4View& view);
    CViewRuler(const CViewRuler&) = delete;
    CViewRuler& operator=(const CViewRuler&) = delete;

private:
    void GetRulerScroll(int32_t& x, int32_t& y) const override;
    double GetRulerZoom() const override;
    void GetRulerPageOrigin(int32_t& x, int32_t& y) const override;
    void GetRulerPageSize(int32_t& width, int32_t& height) const override;
    double GetRulerUnit() const override;
    int32_t GetRulerClientLength(bool vertical) const override;
    void OnRulerMarkerMoved(int32_t id, int32_t position) override;
    void RepaintRulers() override;

    CQuillora4View& m_view;
};
