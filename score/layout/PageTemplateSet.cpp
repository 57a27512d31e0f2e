/*
 * Chooses the page template for each page of a document from a mode, a few fixed templates and a
 * list of templates for single pages. InitFromSettings fills the fixed templates from the presets,
 * Read replaces the whole set from a stream, and recognised pages are appended to the list.
 * GetTemplate does the choosing and returns a copy, so centring a page on the document paper never
 * changes the stored template. NextTemplate walks through the pages by means of a counter in the
 * set.
 */
#include "score/layout/PageTemplateSet.h"

#include <algorithm>
#include <cstdio>

#include "platform/Arithmetic.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {
// The fewest bytes a template record can take: the narrow form of old streams (two i32, four u16, three u8
// and an empty string of at least its u16 count).
constexpr size_t kMinTemplateRecordBytes = 4 + 4 + 4 * 2 + 1 + 1 + 2 + 1;
} // namespace

// The side value is overwritten with the slot index, whatever the given template held. An index
// outside the slots is ignored.
void CPageTemplateSet::SetFixedTemplate(int i, const CPageTemplate& pageTemplate) {
    if (i < 0 || i >= kFixedCount)
        return;
    m_fixed[size_t(i)] = pageTemplate;
    m_fixed[size_t(i)].sideValue = i;
}

// The number of fixed templates is not stored, so changing it would break the reading of existing
// streams. Only the page list carries a count.
void CPageTemplateSet::Save(CZudWriter& writer) const {
    writer.WriteU16(uint16_t(m_mode));
    writer.WriteU16(uint16_t(m_paperKind));
    writer.WriteU16(uint16_t(m_orientation));
    for (const CPageTemplate& fixed : m_fixed)
        fixed.Write(writer);
    writer.WriteU32(uint32_t(m_pageTemplates.size()));
    for (const CPageTemplate& page : m_pageTemplates)
        page.Write(writer);
}

bool CPageTemplateSet::Read(CZudReader& reader) {
    // Everything is read into a local set and moved over at the end, so a failed read leaves this
    // set unchanged.
    CPageTemplateSet read;
    read.m_mode = reader.ReadU16();
    read.m_paperKind = reader.ReadU16();
    read.m_orientation = reader.ReadU16();
    for (CPageTemplate& fixed : read.m_fixed) {
        if (!fixed.Read(reader, true))
            return false;
    }
    const uint32_t count = reader.ReadU32();
    // The count comes from the data: more records than the remaining bytes can hold means the block is cut
    // short, and is refused before anything is allocated for it.
    if (reader.Overrun() || count > reader.Remaining() / kMinTemplateRecordBytes) {
        // Skipping one byte more than is left takes the reader past its end, as a record cut short
        // would. With 100 bytes left, at most 100 / 21 = 4 records are accepted.
        reader.Skip(reader.Remaining() + 1);
        return false;
    }
    read.m_pageTemplates.resize(count);
    for (CPageTemplate& page : read.m_pageTemplates) {
        if (!page.Read(reader, true))
            return false;
    }
    *this = std::move(read);
    return true;
}

void CPageTemplateSet::InitFromSettings(const IPropertiesOwner* programSettings) {
    m_mode = ModeLooseLeaf;
    // Without settings both values are 0, which is Letter portrait.
    m_paperKind = programSettings ? programSettings->GetPreferenceInt(kSettingPaperKind) : 0;
    m_orientation = programSettings ? programSettings->GetPreferenceInt(kSettingOrientation) : 0;
    // Also protects the table lookup below, which holds just three papers. On this return the
    // fixed templates keep their contents, though mode, paper and orientation are already stored.
    if ((m_orientation != CPageTemplate::kPortrait && m_orientation != CPageTemplate::kLandscape) ||
        m_paperKind < CPageTemplate::kPaperLetter || m_paperKind > CPageTemplate::kPaperLegal)
        return;
    // Groups of the built-in table: A4, Letter, Legal portrait, then the same landscape.
    static constexpr int kGroupOfPaper[3] = {1, 0, 2};
    // A4 landscape gives 0 + 3 = 3, so its rows are 12 (front), 13 (all), 14 (left) and 15
    // (right).
    const int group = kGroupOfPaper[m_paperKind] + (m_orientation == CPageTemplate::kLandscape ? 3 : 0);
    m_fixed[kAllPages].LoadPreset(4 * group + 1);
    m_fixed[kFrontPage].LoadPreset(4 * group);
    m_fixed[kLeftPage].LoadPreset(4 * group + 2);
    m_fixed[kRightPage].LoadPreset(4 * group + 3);
}

CPageTemplate CPageTemplateSet::NextTemplate() {
    CPageTemplate result = GetTemplate(m_pageCounter);
    ++m_pageCounter;
    return result;
}

CPageTemplate CPageTemplateSet::GetTemplate(int32_t pageIndex) const {
    // Comparing with 0 and not with 1 also works for negative indexes, where the remainder is -1.
    const bool odd = pageIndex % 2 != 0;
    switch (m_mode) {
    case ModeLooseLeaf:
        return m_fixed[kAllPages];
    case ModeLooseLeafWithHeader:
        return m_fixed[pageIndex == 0 ? kFrontPage : kAllPages];
    case ModeFacing:
        // Page 0 is a left page here.
        return m_fixed[odd ? kRightPage : kLeftPage];
    case ModeFacingWithHeader:
        // The front page takes index 0, which turns the sides round compared with ModeFacing: page
        // 1 is left and page 2 is right.
        return m_fixed[pageIndex == 0 ? kFrontPage : odd ? kLeftPage : kRightPage];
    case ModeFromRecognition:
    case ModeCenterOnPage:
        break;
    default:
        return CPageTemplate();
    }
    // The dialogs offer these modes only with page templates; a set read from a file may lack them.
    if (m_pageTemplates.empty())
        return CPageTemplate();
    // Pages past the end of the list reuse its last template, and negative indexes use the first:
    // with three templates, page 5 gets entry 2.
    const size_t index =
        std::min<size_t>(static_cast<size_t>(std::max(0, pageIndex)), m_pageTemplates.size() - 1);
    CPageTemplate result = m_pageTemplates[index];
    if (m_mode == ModeFromRecognition)
        return result;
    // Centre the recognised page on the document paper, shifted by its adjustments.
    const int32_t shortSide =
        m_paperKind == CPageTemplate::kPaperA4 ? CPageTemplate::kA4Width : CPageTemplate::kLetterWidth;
    const int32_t longSide = m_paperKind == CPageTemplate::kPaperA4      ? CPageTemplate::kA4Height
                             : m_paperKind == CPageTemplate::kPaperLegal ? CPageTemplate::kLegalHeight
                                                                         : CPageTemplate::kLetterHeight;
    // Centring must come before SetPaper, because it needs the recognised size that SetPaper
    // overwrites.
    if (m_orientation == CPageTemplate::kLandscape) {
        result.SetHeightCentred(shortSide);
        result.SetWidthCentred(longSide);
    } else {
        result.SetWidthCentred(shortSide);
        result.SetHeightCentred(longSide);
    }
    result.SetPaper(m_paperKind, m_orientation);
    // Comes last because centring makes opposite margins equal and would wipe out the shift.
    result.ApplyAdjustments();
    return result;
}

// The number is taken before the template is added, so the first one becomes page 1. It replaces
// the name the template came with.
void CPageTemplateSet::AddRecognizedPageTemplate(const CPageTemplate& pageTemplate) {
    char name[48];
    std::snprintf(name, sizeof name, "Recognized page %i", static_cast<int>(m_pageTemplates.size() + 1));
    m_pageTemplates.push_back(pageTemplate);
    m_pageTemplates.back().name = name;
}

// Fills the gap with copies of the last template, its name and adjustments included: two entries
// and i = 4 give five entries. An empty list stays empty, as there is nothing to copy.
void CPageTemplateSet::EnsurePageTemplate(int32_t i) {
    if (m_pageTemplates.empty() || i < 0)
        return;
    while (m_pageTemplates.size() <= static_cast<size_t>(i)) {
        CPageTemplate last = m_pageTemplates.back();
        m_pageTemplates.push_back(std::move(last));
    }
}

// The member pointer selects which adjustment changes. Returns the number of page templates after
// the call, or 0 if nothing was changed.
int32_t CPageTemplateSet::Adjust(int32_t i, int32_t delta, int32_t CPageTemplate::*adjustment) {
    if (m_pageTemplates.empty() || i < 0)
        return 0;
    EnsurePageTemplate(i);
    // This reference must be taken after EnsurePageTemplate, since growing the vector can move its
    // elements.
    int32_t& value = m_pageTemplates[static_cast<size_t>(i)].*adjustment;
    value = ClampToInt32(int64_t{value} + delta);
    return static_cast<int32_t>(m_pageTemplates.size());
}

int32_t CPageTemplateSet::AdjustTopOffset(int32_t i, int32_t delta) {
    return Adjust(i, delta, &CPageTemplate::topAdjustment);
}
int32_t CPageTemplateSet::AdjustBottomOffset(int32_t i, int32_t delta) {
    return Adjust(i, delta, &CPageTemplate::bottomAdjustment);
}
int32_t CPageTemplateSet::AdjustLeftOffset(int32_t i, int32_t delta) {
    return Adjust(i, delta, &CPageTemplate::leftAdjustment);
}
int32_t CPageTemplateSet::AdjustRightOffset(int32_t i, int32_t delta) {
    return Adjust(i, delta, &CPageTemplate::rightAdjustment);
}

// Names are kept as they are. The argument must not be this set's own list, because a vector
// cannot insert a range of itself.
void CPageTemplateSet::AppendAll(const std::vector<CPageTemplate>& templates) {
    m_pageTemplates.insert(m_pageTemplates.end(), templates.begin(), templates.end());
}

// Each template becomes custom paper, but the set's own paper kind and orientation stay, so
// ModeCenterOnPage still centres on the unscaled document paper.
void CPageTemplateSet::Scale(int32_t percent) {
    for (CPageTemplate& page : m_pageTemplates)
        page.Scale(percent);
    for (CPageTemplate& fixed : m_fixed)
        fixed.Scale(percent);
}
