#include "score/layout/PageTemplateSet.h"

#include <algorithm>

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {
// The fewest bytes a template record can take: the narrow form of old streams (two i32, four u16, three u8
// and an empty string of at least its u16 count).
constexpr size_t kMinTemplateRecordBytes = 4 + 4 + 4 * 2 + 1 + 1 + 2 + 1;
} // namespace

void CPageTemplateSet::SetFixedTemplate(int i, const CPageTemplate& pageTemplate) {
    if (i < 0 || i >= kFixedCount)
        return;
    m_fixed[size_t(i)] = pageTemplate;
    m_fixed[size_t(i)].sideValue = i;
}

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

const CPageTemplate& CPageTemplateSet::TemplateForPage(int n) const {
    switch (m_mode) {
    case ModeFromRecognition:
    case ModeCenterOnPage:
        if (m_pageTemplates.empty())
            return m_fixed[kAllPages];
        return m_pageTemplates[size_t(std::clamp(n, 0, int(m_pageTemplates.size()) - 1))];
    case ModeLooseLeafWithHeader:
        return m_fixed[n <= 0 ? kFrontPage : kAllPages];
    case ModeFacing:
        // Page 1 (n = 0) is a right-hand page.
        return m_fixed[n % 2 == 0 ? kRightPage : kLeftPage];
    case ModeFacingWithHeader:
        if (n <= 0)
            return m_fixed[kFrontPage];
        return m_fixed[n % 2 == 0 ? kRightPage : kLeftPage];
    default:
        return m_fixed[kAllPages];
    }
}
