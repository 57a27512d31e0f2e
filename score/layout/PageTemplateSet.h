#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "score/layout/PageTemplate.h"

class CZudReader;
class CZudWriter;
class IPropertiesOwner;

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

    int32_t GetMode() const { return m_mode; }
    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t GetPaperKind() const { return m_paperKind; }
    int32_t GetOrientation() const { return m_orientation; }
    void SetPaper(int32_t paperKind, int32_t orientation) {
        m_paperKind = paperKind;
        m_orientation = orientation;
    }
    int32_t GetPageCounter() const { return m_pageCounter; }

    // Program settings read by InitFromSettings: the document's paper kind and orientation.
    static constexpr int32_t kSettingPaperKind = 50;
    static constexpr int32_t kSettingOrientation = 51;
    // Loose-leaf pages on the paper of the program settings, the fixed templates from the built-in layouts
    // of that paper (other setting values leave them as they are). Without settings both read 0.
    void InitFromSettings(const IPropertiesOwner* programSettings);
    // Pagination: ResetCounter before the first page, then NextTemplate once per page.
    void ResetCounter() { m_pageCounter = 0; }
    CPageTemplate NextTemplate();
    // The template of a page (index from 0) by the page type: recognised pages in modes 0 and 5 (the last one
    // past their end; centred on the document paper in mode 5), the fixed templates in modes 1 to 4, a
    // default template otherwise and in modes 0 and 5 without page templates.
    CPageTemplate GetTemplate(int32_t pageIndex) const;
    // Appends the template named "Recognized page n" with n its 1-based position.
    void AddRecognizedPageTemplate(const CPageTemplate& pageTemplate);
    // Appends copies of the last page template until there are more than i; nothing without page templates.
    void EnsurePageTemplate(int32_t i);
    // Add delta to one adjustment of page template i (created as needed); the template count, or 0 with
    // nothing changed when the set has no page templates.
    int32_t AdjustTopOffset(int32_t i, int32_t delta);
    int32_t AdjustBottomOffset(int32_t i, int32_t delta);
    int32_t AdjustLeftOffset(int32_t i, int32_t delta);
    int32_t AdjustRightOffset(int32_t i, int32_t delta);
    void AppendAll(const std::vector<CPageTemplate>& templates);
    // Scales every page and fixed template.
    void Scale(int32_t percent);

    // Writes the set record.
    void Save(CZudWriter& writer) const;
    // Reads a set record of the reader's version. On success the set holds what was read; when the data ends
    // inside the record the set is left unchanged, the reader's overrun flag is set and the answer is false.
    bool Read(CZudReader& reader);

    bool operator==(const CPageTemplateSet&) const = default;

private:
    int32_t Adjust(int32_t i, int32_t delta, int32_t CPageTemplate::*adjustment);

    std::vector<CPageTemplate> m_pageTemplates;
    std::array<CPageTemplate, kFixedCount> m_fixed;
    int32_t m_pageCounter = 0;
    int32_t m_mode = ModeLooseLeaf;
    int32_t m_paperKind = CPageTemplate::kPaperNotSet;
    int32_t m_orientation = CPageTemplate::kOrientationNotSet;
};
