/*
 * Keeps an ordered list of counted style pointers and hands each pass over a measure to the listed
 * styles. AddStyle and CopyFrom take one reference per listing, and a style that leaves the list
 * goes through Release, which deletes it when its count says so. The passes walk a copy of the
 * list, so a style that changes the list during its pass does not upset the loop.
 */
#include "midi/model/MidiStylesGroup.h"

#include <algorithm>

#include "midi/model/MidiStyle.h"

CMidiStylesGroup::~CMidiStylesGroup() {
    Clear();
}

CMidiStyle* CMidiStylesGroup::GetStyle(int i) const {
    return i >= 0 && i < GetStyleCount() ? m_styles[size_t(i)] : nullptr;
}

void CMidiStylesGroup::AddStyle(CMidiStyle* style) {
    if (!style || std::find(m_styles.begin(), m_styles.end(), style) != m_styles.end())
        return;
    style->AddReference();
    // Adding A, then a KindRandom style R, then B gives B, A, R: a later ordinary style acts
    // earlier.
    if (style->GetKind() == KindRandom)
        m_styles.push_back(style);
    else
        m_styles.insert(m_styles.begin(), style);
}

bool CMidiStylesGroup::RemoveStyle(int32_t kind) {
    auto found = std::find_if(m_styles.begin(), m_styles.end(),
                              [kind](const CMidiStyle* style) { return style->GetKind() == kind; });
    if (found == m_styles.end())
        return false;
    CMidiStyle* style = *found;
    m_styles.erase(found);
    Release(style);
    return true;
}

void CMidiStylesGroup::CopyFrom(const CMidiStylesGroup& other) {
    if (&other == this)
        return;
    Clear();
    for (CMidiStyle* style : other.m_styles) {
        // Both groups share the style objects, each with its own reference. Going through AddStyle
        // here would reverse the ordinary styles.
        style->AddReference();
        m_styles.push_back(style);
    }
}

void CMidiStylesGroup::Clear() {
    // The list is emptied before any release, so code that runs while a style is destroyed finds
    // an empty group.
    std::vector<CMidiStyle*> styles = std::move(m_styles);
    m_styles.clear();
    for (CMidiStyle* style : styles)
        Release(style);
}

CMidiStyle* CMidiStylesGroup::FindStyle(int32_t kind) const {
    for (CMidiStyle* style : m_styles) {
        if (style->GetKind() == kind)
            return style;
    }
    return nullptr;
}

void CMidiStylesGroup::Apply(CMidiMeasure* measure) {
    for (CMidiStyle* style : std::vector<CMidiStyle*>(m_styles))
        style->Apply(measure);
}

void CMidiStylesGroup::PreApply(CMidiMeasure* measure) {
    for (CMidiStyle* style : std::vector<CMidiStyle*>(m_styles))
        style->PreApply(measure);
}

void CMidiStylesGroup::PostApply(CMidiMeasure* measure) {
    for (CMidiStyle* style : std::vector<CMidiStyle*>(m_styles))
        style->PostApply(measure);
}

void CMidiStylesGroup::ApplyToMeasure(CMidiMeasure* measure) {
    for (CMidiStyle* style : std::vector<CMidiStyle*>(m_styles))
        style->ApplyToMeasure(measure);
}

void CMidiStylesGroup::Release(CMidiStyle* style) {
    if (style->ReleaseReference())
        delete style;
}
