/*
 * Reads and writes page set-up records, fills templates from built-in presets, and recalculates
 * and describes page sizes. Write emits one fixed layout, and Read follows the same field order
 * but picks field widths and optional fields by stream version, so the two must change together.
 * The sizing methods work in units of 1/9144 inch, calculate in 64 bits and clamp the result to
 * 32. Centring, setting the paper and applying adjustments are separate steps that a caller
 * combines, and their order affects the margins.
 */
#include "score/layout/PageTemplate.h"

#include <cstdio>
#include <utility>

#include "platform/Arithmetic.h"
#include "platform/StringTable.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

// The fields are written without conditions, so the stream must carry a version of at least 578
// for Read to take them all back. Paper kind, orientation and side value keep only their low eight
// bits.
void CPageTemplate::Write(CZudWriter& writer) const {
    writer.WriteI32(width);
    writer.WriteI32(height);
    writer.WriteI32(topMargin);
    writer.WriteI32(bottomMargin);
    writer.WriteI32(leftMargin);
    writer.WriteI32(rightMargin);
    writer.WriteU8(uint8_t(paperKind));
    writer.WriteU8(uint8_t(orientation));
    writer.WriteString(name);
    writer.WriteU8(uint8_t(sideValue));
    writer.WriteI32(topAdjustment);
    writer.WriteI32(bottomAdjustment);
    writer.WriteI32(leftAdjustment);
    writer.WriteI32(rightAdjustment);
}

// Fields are assigned as they are read, so after a false return the template may be partly
// overwritten and should be discarded.
bool CPageTemplate::Read(CZudReader& reader, bool zudFlag) {
    const uint16_t version = reader.GetVersion();
    // The presets file has wide margins at any version. At version 500 a ZUD record has u16
    // margins and no adjustments, while a presets record has i32 margins and the first two
    // adjustments.
    const bool wide = !zudFlag || version >= kFirstVersionWithWideMargins;
    width = reader.ReadI32();
    height = reader.ReadI32();
    int32_t* margins[] = {&topMargin, &bottomMargin, &leftMargin, &rightMargin};
    for (int32_t* margin : margins)
        *margin = wide ? reader.ReadI32() : int32_t(reader.ReadU16());
    paperKind = reader.ReadU8();
    orientation = reader.ReadU8();
    name = reader.ReadString();
    sideValue = reader.ReadU8();
    if (wide) {
        topAdjustment = reader.ReadI32();
        bottomAdjustment = reader.ReadI32();
    }
    // This test ignores zudFlag. Adjustments the record does not hold keep the values they had
    // before the call, so reading into a fresh template leaves them 0.
    if (version >= kFirstVersionWithSideAdjustments) {
        leftAdjustment = reader.ReadI32();
        rightAdjustment = reader.ReadI32();
    }
    return !reader.Overrun();
}

namespace {

// One paper in one orientation; each group supplies the size for four preset rows.
struct PresetGroup {
    int32_t paperKind;
    int32_t orientation;
    int32_t width;
    int32_t height;
};

// The order is relied on elsewhere: LoadPreset finds the group as row / 4, and
// CPageTemplateSet::InitFromSettings calculates the index with landscape three places after
// portrait. Landscape entries swap width and height.
constexpr PresetGroup kPresetGroups[6] = {
    {CPageTemplate::kPaperA4, CPageTemplate::kPortrait, CPageTemplate::kA4Width, CPageTemplate::kA4Height},
    {CPageTemplate::kPaperLetter, CPageTemplate::kPortrait, CPageTemplate::kLetterWidth,
     CPageTemplate::kLetterHeight},
    {CPageTemplate::kPaperLegal, CPageTemplate::kPortrait, CPageTemplate::kLetterWidth,
     CPageTemplate::kLegalHeight},
    {CPageTemplate::kPaperA4, CPageTemplate::kLandscape, CPageTemplate::kA4Height, CPageTemplate::kA4Width},
    {CPageTemplate::kPaperLetter, CPageTemplate::kLandscape, CPageTemplate::kLetterHeight,
     CPageTemplate::kLetterWidth},
    {CPageTemplate::kPaperLegal, CPageTemplate::kLandscape, CPageTemplate::kLegalHeight,
     CPageTemplate::kLetterWidth},
};

// Margins top, bottom, left, right of the rows of a group: header page, centred, left page, right page.
constexpr int32_t kPresetMargins[4][4] = {
    {22860, 6858, 6858, 6858},
    {6858, 6858, 6858, 6858},
    {6858, 6858, 6858, 13716},
    {6858, 6858, 13716, 6858},
};

// The first of four consecutive string ids, one for each layout of a group in the order of
// kPresetMargins.
constexpr uint32_t kStringFirstPresetName = 46028;
constexpr uint32_t kStringPortrait = 46005;
constexpr uint32_t kStringLandscape = 46006;
// Exact, as 9144 units / 25.4 mm = 360.
constexpr int32_t kUnitsPerMillimetre = 360;
constexpr int32_t kUnitsPerInch = 9144;

// Multiplies before dividing, in 64 bits, and drops the fraction: 4572 at 33 percent gives 1508.
int64_t ScaleLength(int32_t value, int32_t percent) {
    return int64_t{value} * percent / 100;
}

// Missing settings and values of 0 or below mean inches.
bool MetricUnits(const IPropertiesOwner* settings) {
    return settings && settings->GetPreferenceInt(CPageTemplate::kSettingMetricUnits) > 0;
}

// The result is cut at 63 characters if it would not fit. The format must take exactly two
// doubles; PrintfInt is the counterpart for two ints.
std::string Printf(const char* format, double a, double b) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

std::string PrintfInt(const char* format, int a, int b) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

} // namespace

void CPageTemplate::ResetToDefault() {
    width = kDefaultWidth;
    height = kDefaultHeight;
    topMargin = bottomMargin = leftMargin = rightMargin = kDefaultMargin;
    paperKind = kPaperNotSet;
    orientation = kOrientationNotSet;
    sideValue = kSideNone;
}

bool CPageTemplate::SetSizeFromPixels(int32_t w, int32_t h, int32_t dpi) {
    if (dpi <= 0)
        return false;
    // Multiplying first keeps the precision: 2550 pixels at 300 dpi give 2550 * 9144 / 300 =
    // 77724, the width of Letter.
    width = ClampToInt32(int64_t{w} * kUnitsPerInch / dpi);
    height = ClampToInt32(int64_t{h} * kUnitsPerInch / dpi);
    return true;
}

// Row 14 is group 3 (A4 landscape) and layout 2 (left page). The adjustments and the side value
// are left as they were.
bool CPageTemplate::LoadPreset(int row) {
    if (row < 0 || row >= kPresetCount)
        return false;
    const PresetGroup& group = kPresetGroups[row / 4];
    const int k = row % 4;
    width = group.width;
    height = group.height;
    topMargin = kPresetMargins[k][0];
    bottomMargin = kPresetMargins[k][1];
    leftMargin = kPresetMargins[k][2];
    rightMargin = kPresetMargins[k][3];
    // Legal pages carry the wide margin of the left and right layouts on the other side.
    if (group.paperKind == kPaperLegal && k >= 2)
        std::swap(leftMargin, rightMargin);
    paperKind = group.paperKind;
    orientation = group.orientation;
    // The name depends on the layout alone, so the same layout on different papers has the same
    // name.
    name = LoadString(kStringFirstPresetName + static_cast<uint32_t>(k));
    return true;
}

// Unlike the defaulted operator==, this list is kept by hand, so a new field must be added here to
// count.
bool CPageTemplate::Equals(const CPageTemplate& o) const {
    return width == o.width && height == o.height && topMargin == o.topMargin &&
           bottomMargin == o.bottomMargin && leftMargin == o.leftMargin && rightMargin == o.rightMargin &&
           topAdjustment == o.topAdjustment && bottomAdjustment == o.bottomAdjustment &&
           leftAdjustment == o.leftAdjustment && rightAdjustment == o.rightAdjustment &&
           paperKind == o.paperKind && orientation == o.orientation && name == o.name;
}

void CPageTemplate::SetWidthCentred(int32_t w) {
    // Keeps the width between the margins and shares the rest equally. A page 70000 wide with
    // margins 4000 and 6000, set to 77724, gets (77724 + 10000 - 70000) / 2 = 8862 on each side.
    // This needs the old width, so it must run before width is assigned. The margins turn negative
    // if the content is wider than the new page.
    leftMargin = rightMargin = ClampToInt32((int64_t{w} + leftMargin + rightMargin - width) / 2);
    width = w;
}

void CPageTemplate::SetHeightCentred(int32_t h) {
    topMargin = bottomMargin = ClampToInt32((int64_t{h} + topMargin + bottomMargin - height) / 2);
    height = h;
}

// The margins are not touched, so a caller who wants them to follow the new size must centre
// first. With another orientation value the old size stays.
void CPageTemplate::SetPaper(int32_t kind, int32_t orientationValue) {
    paperKind = kind;
    orientation = orientationValue;
    if (orientationValue != kPortrait && orientationValue != kLandscape)
        return;
    // Letter and Legal share the short side. A kind other than A4 and Legal, custom included, gets
    // the Letter size.
    const int32_t shortSide = kind == kPaperA4 ? kA4Width : kLetterWidth;
    const int32_t longSide = kind == kPaperA4      ? kA4Height
                             : kind == kPaperLegal ? kLegalHeight
                                                   : kLetterHeight;
    width = orientationValue == kPortrait ? shortSide : longSide;
    height = orientationValue == kPortrait ? longSide : shortSide;
}

// The adjustments are not cleared, so a second call would add them again.
void CPageTemplate::ApplyAdjustments() {
    topMargin = ClampToInt32(int64_t{topMargin} + topAdjustment);
    bottomMargin = ClampToInt32(int64_t{bottomMargin} + bottomAdjustment);
    leftMargin = ClampToInt32(int64_t{leftMargin} + leftAdjustment);
    rightMargin = ClampToInt32(int64_t{rightMargin} + rightAdjustment);
}

// The adjustments scale along with the margins they are added to. The paper becomes custom even at
// 100 percent.
void CPageTemplate::Scale(int32_t percent) {
    for (int32_t* value : {&width, &height, &topMargin, &bottomMargin, &leftMargin, &rightMargin,
                           &topAdjustment, &bottomAdjustment, &leftAdjustment, &rightAdjustment})
        *value = ClampToInt32(ScaleLength(*value, percent));
    paperKind = kPaperCustom;
}

std::string CPageTemplate::GetCaption(const IPropertiesOwner* programSettings) const {
    std::string text = name;
    switch (paperKind) {
    case kPaperA4:
        text += " (A4";
        break;
    case kPaperLetter:
        text += " (Letter";
        break;
    case kPaperLegal:
        text += " (Legal";
        break;
    case kPaperCustom:
        text += " (";
        // Millimetres are whole numbers with the fraction dropped, while inches have one decimal.
        if (MetricUnits(programSettings))
            text += PrintfInt("%d x %d mm", width / kUnitsPerMillimetre, height / kUnitsPerMillimetre);
        else
            text += Printf("%.1lf x %.1lf in.", static_cast<double>(width) / kUnitsPerInch,
                           static_cast<double>(height) / kUnitsPerInch);
        break;
    default:
        // No paper size to name (a recognised page): the bracket opens only for the orientation, if any.
        break;
    }
    // Must name the same kinds as the switch above, or brackets would be left open or closed
    // twice.
    const bool bracketOpen = paperKind == kPaperA4 || paperKind == kPaperLetter || paperKind == kPaperLegal ||
                             paperKind == kPaperCustom;
    std::string turned;
    if (orientation == kLandscape)
        turned = LoadString(kStringLandscape);
    else if (orientation == kPortrait)
        turned = LoadString(kStringPortrait);
    if (bracketOpen)
        text += (turned.empty() ? "" : ", " + turned) + ")";
    else if (!turned.empty())
        text += " (" + turned + ")";
    return text;
}

// The orientation words are fixed English here, whereas GetCaption takes them from the string
// table. An A4 portrait page in metric units gives "210.0 x 297.0 mm (A4, Portrait)".
std::string CPageTemplate::GetSizeCaption(const IPropertiesOwner* programSettings) const {
    std::string text = MetricUnits(programSettings)
                           ? Printf("%.1lf x %.1lf mm", width / 360.0, height / 360.0)
                           : Printf("%.1lf x %.1lf in.", width / 9144.0, height / 9144.0);
    std::string suffix = paperKind == kPaperA4       ? " (A4, "
                         : paperKind == kPaperLegal  ? " (Legal, "
                         : paperKind == kPaperLetter ? " (Letter, "
                                                     : " (";
    suffix += orientation == kLandscape ? "Landscape)" : orientation == kPortrait ? "Portrait)" : ")";
    // With neither a named paper nor an orientation only empty brackets remain, and they are left
    // out.
    if (suffix != " ()")
        text += suffix;
    return text;
}

// All eleven values are read before the check, so a failure leaves the template unchanged although
// the reader has moved on. Name, paper kind, adjustments and side value are not part of this
// record and stay.
bool CPageTemplate::ReadLegacy(CZudReader& reader, int32_t& unitsPerInch) {
    uint16_t values[11];
    for (uint16_t& value : values)
        value = reader.ReadU16();
    if (reader.Overrun() || values[3] == 0)
        return false;
    unitsPerInch = values[3];
    // The divisor is the record's own resolution, already known not to be 0. At 1000 units per
    // inch, 8500 becomes 8500 * 9144 / 1000 = 77724.
    auto length = [&](uint16_t value) { return ClampToInt32(int64_t{value} * kUnitsPerInch / unitsPerInch); };
    orientation = values[1];
    width = length(values[5]);
    height = length(values[6]);
    topMargin = length(values[7]);
    bottomMargin = length(values[8]);
    leftMargin = length(values[9]);
    rightMargin = length(values[10]);
    return true;
}
