#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "score/layout/PageTemplate.h"

class CZudReader;
class CZudWriter;

// The page set-up of a part: one template per recognised page, four fixed templates (all pages, front page,
// left page, right page), the page type (mode) and the document's paper kind and orientation.
//
// Set record (inside the part record, big-endian): mode, paper kind, orientation (u16 each), the four fixed
// templates, the page-template count (u32) and that many template records (CPageTemplate).
class CPageTemplateSet {
public:
    // Page types.
    enum Mode : int32_t {
        ModeFromRecognition = 0,
        ModeLooseLeaf = 1,
        ModeLooseLeafWithHeader = 2,
        ModeFacing = 3,
        ModeFacingWithHeader = 4,
        ModeCenterOnPage = 5
    };
    // Slots of the fixed templates.
    static constexpr int kAllPages = 0;
    static constexpr int kFrontPage = 1;
    static constexpr int kLeftPage = 2;
    static constexpr int kRightPage = 3;
    static constexpr int kFixedCount = 4;

    // No page templates, four default templates, loose-leaf pages, paper kind and orientation not set.
    CPageTemplateSet() = default;

    const std::vector<CPageTemplate>& GetPageTemplates() const { return m_pageTemplates; }
    // The fixed template of slot i (0 to 3), for reading and changing in place.
    CPageTemplate& GetFixedTemplate(int i) { return m_fixed[size_t(i)]; }
    const CPageTemplate& GetFixedTemplate(int i) const { return m_fixed[size_t(i)]; }
    // Stores the template in slot i and gives it the slot as its side value.
    void SetFixedTemplate(int i, const CPageTemplate& pageTemplate);

    // The template that applies to 0-based page n under the mode: recognised pages their own (the last one
    // past the end, the common template when there is none), loose leaf the common template, a header page
    // first when the mode has one, and facing pages right (odd page numbers) and left (even) in turn.
    const CPageTemplate& TemplateForPage(int n) const;

    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t GetPaperKind() const { return m_paperKind; }
    int32_t GetOrientation() const { return m_orientation; }
    void SetPaper(int32_t paperKind, int32_t orientation) {
        m_paperKind = paperKind;
        m_orientation = orientation;
    }
    int32_t GetPageCounter() const { return m_pageCounter; }

    // Writes the set record.
    void Save(CZudWriter& writer) const;
    // Reads a set record of the reader's version. On success the set holds what was read; when the data ends
    // inside the record the set is left unchanged, the reader's overrun flag is set and the answer is false.
    bool Read(CZudReader& reader);

    bool operator==(const CPageTemplateSet&) const = default;

private:
    std::vector<CPageTemplate> m_pageTemplates;
    std::array<CPageTemplate, kFixedCount> m_fixed;
    int32_t m_pageCounter = 0;
    int32_t m_mode = ModeLooseLeaf;
    int32_t m_paperKind = CPageTemplate::kPaperNotSet;
    int32_t m_orientation = CPageTemplate::kOrientationNotSet;
};
