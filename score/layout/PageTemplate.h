#pragma once

#include <cstdint>
#include <string>

class CZudReader;
class CZudWriter;
class IPropertiesOwner;

// The page set-up of one page: paper size, margins, per-page margin adjustments, paper kind, orientation, a
// name and the template's side value (its slot in a page-template set). Lengths are page units of 1/9144
// inch.
//
// Template record (big-endian): width, height (i32), top, bottom, left, right margin (i32), paper kind (u8),
// orientation (u8), name (string), side value (u8), top, bottom, left, right adjustment (i32). In ZUD streams
// older than 518 the margins are u16 and the record ends after the side value; from 518 the top and bottom
// adjustments follow, from 578 also the left and right ones. The page-size presets file always has i32
// margins and the top and bottom adjustments; the left and right ones again only from 578.
class CPageTemplate {
public:
    // Paper kinds.
    static constexpr int32_t kPaperLetter = 0;
    static constexpr int32_t kPaperA4 = 1;
    static constexpr int32_t kPaperLegal = 2;
    static constexpr int32_t kPaperCustom = 3;
    static constexpr int32_t kPaperNotSet = 4;
    // Orientations.
    static constexpr int32_t kPortrait = 0;
    static constexpr int32_t kLandscape = 1;
    static constexpr int32_t kOrientationNotSet = 2;
    // Side value of a template outside the four fixed slots of a set.
    static constexpr int32_t kSideNone = 5;

    static constexpr int32_t kDefaultWidth = 77724;   // Letter
    static constexpr int32_t kDefaultHeight = 100584; // Letter
    static constexpr int32_t kDefaultMargin = 4572;   // half an inch

    // ZUD versions that widen the record.
    static constexpr uint16_t kFirstVersionWithWideMargins = 518;
    static constexpr uint16_t kFirstVersionWithSideAdjustments = 578;

    // Paper sizes.
    static constexpr int32_t kLetterWidth = 77724;
    static constexpr int32_t kLetterHeight = 100584;
    static constexpr int32_t kA4Width = 75600;
    static constexpr int32_t kA4Height = 106920;
    static constexpr int32_t kLegalHeight = 128016;
    // Built-in layouts: four rows (header page, centred, left, right) per paper and orientation group.
    static constexpr int kPresetCount = 24;
    // Program setting: lengths shown in centimetres when non-zero.
    static constexpr int32_t kSettingMetricUnits = 48;

    CPageTemplate() = default;

    // Width, height, margins, paper kind, orientation and side value back to the defaults; the name and the
    // adjustments stay.
    void ResetToDefault();
    // The size of a scanned page of w x h pixels at dpi dots per inch. False, with nothing changed, for a
    // resolution of 0 or below.
    bool SetSizeFromPixels(int32_t w, int32_t h, int32_t dpi);
    // Size, margins, paper kind, orientation and name of built-in row 0-23; false for another row.
    bool LoadPreset(int row);
    // Every field but the side value is equal (the name byte by byte).
    bool Equals(const CPageTemplate& other) const;
    // A new width or height with the margins of that axis made equal, keeping their sum against the page.
    void SetWidthCentred(int32_t w);
    void SetHeightCentred(int32_t h);
    // Stores paper kind and orientation and, for portrait or landscape, the paper's size.
    void SetPaper(int32_t kind, int32_t orientationValue);
    // Adds each adjustment to its margin.
    void ApplyAdjustments();
    // Scales every length by percent / 100 and marks the paper as custom.
    void Scale(int32_t percent);
    // The text of the preset lists: name, paper and orientation. The program settings give the length unit
    // (setting 48); without them lengths are in inches.
    std::string GetCaption(const IPropertiesOwner* programSettings = nullptr) const;
    // The size with paper and orientation, "8.5 x 11.0 in. (Letter, Portrait)".
    std::string GetSizeCaption(const IPropertiesOwner* programSettings = nullptr) const;
    // The page record of older score files: eleven u16 values with the lengths in units per inch, which are
    // returned. False when the data ends early or units per inch is 0; the template is then unchanged.
    bool ReadLegacy(CZudReader& reader, int32_t& unitsPerInch);

    // Writes the template record in its current (widest) form.
    void Write(CZudWriter& writer) const;
    // Reads a template record of the reader's version: zudFlag true for ZUD streams, false for the presets
    // file. False when the data ended inside the record (the reader's overrun flag is then set).
    bool Read(CZudReader& reader, bool zudFlag);

    bool operator==(const CPageTemplate&) const = default;

    int32_t width = kDefaultWidth;
    int32_t height = kDefaultHeight;
    int32_t topMargin = kDefaultMargin;
    int32_t bottomMargin = kDefaultMargin;
    int32_t leftMargin = kDefaultMargin;
    int32_t rightMargin = kDefaultMargin;
    // Offsets added to the margins when a recognised page is centred on the document paper.
    int32_t topAdjustment = 0;
    int32_t bottomAdjustment = 0;
    int32_t leftAdjustment = 0;
    int32_t rightAdjustment = 0;
    int32_t paperKind = kPaperNotSet;
    int32_t orientation = kOrientationNotSet;
    std::string name;
    // 0 all pages, 1 front page, 2 left page, 3 right page; kSideNone outside the four slots.
    int32_t sideValue = kSideNone;
};
