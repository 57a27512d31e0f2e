#pragma once

struct TPixelRect;
class CLocPageHub;
class CRecogPageResult;

// The long-symbol localiser of a page: slurs, ties, hairpins, tuplets, endings and pedal lines, which span
// more than one symbol box. The hub creates one for its life.
//
// Today it finds nothing: the searches come with the long-symbol recognition, and until then every entry
// point below leaves the page and the page result as they are.
class CLocLongLocalizer {
public:
    explicit CLocLongLocalizer(CLocPageHub* hub) : m_hub(hub) {}

    // Searches the page for long symbols. Today it finds none.
    void Localize();
    // Puts the found long symbols into the page result. Today there are none.
    void ApplyToPage(CRecogPageResult& pageResult, int cursor);
    // The kind of the tuplet whose number lies at the rectangle (2 for a beam-group tuplet), 0 when none.
    // Today always 0.
    int FindTupletAtBox(const TPixelRect& rect) const;
    // Drops the beam-group tuplet whose number lies at the rectangle. Today there is none to drop.
    void RemoveBeamTupletAtBox(const TPixelRect& rect);
    // Forgets the page (the hub's clean-up).
    void Reset();

    CLocPageHub* GetHub() const { return m_hub; }

private:
    CLocPageHub* m_hub;
};
