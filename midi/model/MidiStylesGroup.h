#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/MidiNormalEventAddingGroup.h"

class CMidiStyle;

// The playback styles of a sequence, a part or a track, in the order they act: the randomiser always last, so
// that it moves notes after swing has lengthened and delayed them. The group holds a reference on every style
// it lists (CMidiStyle's count) and forwards the passes to them in list order.
class CMidiStylesGroup : public CMidiNormalEventAddingGroup {
public:
    explicit CMidiStylesGroup(int32_t id = -1) : CMidiNormalEventAddingGroup(KindStyles, id) {}
    // Releases every style.
    ~CMidiStylesGroup() override;
    CMidiStylesGroup(const CMidiStylesGroup&) = delete;
    CMidiStylesGroup& operator=(const CMidiStylesGroup&) = delete;

    int GetStyleCount() const { return int(m_styles.size()); }
    CMidiStyle* GetStyle(int i) const;
    // Lists the style (a randomiser at the end, any other style at the front) and raises its count. Nothing
    // for null or a style listed already.
    void AddStyle(CMidiStyle* style);
    // Unlists the first style of the kind and releases it (destroyed at count 0); false when none is listed.
    bool RemoveStyle(int32_t kind);
    // Releases every style, then lists the other group's styles in its order.
    void CopyFrom(const CMidiStylesGroup& other);
    // Releases every style.
    void Clear();
    // The first listed style of the kind, or null.
    CMidiStyle* FindStyle(int32_t kind) const;

    // The passes, forwarded to every style in list order.
    void Apply(CMidiMeasure* measure) override;
    void PreApply(CMidiMeasure* measure);
    void PostApply(CMidiMeasure* measure);
    void ApplyToMeasure(CMidiMeasure* measure) override;

private:
    static void Release(CMidiStyle* style);

    std::vector<CMidiStyle*> m_styles;
};
