/*
 * Moves typed settings entries between their in-memory values and two stored forms, the profile
 * and the score file. Saving and writing take the current value; loading from the profile can fill
 * the edited one instead. For a score file, CreateForTypeLetter turns a stored letter into an
 * empty item and ReadFromDocument then fills it; the letter must be consumed in between, because
 * WriteToDocument emits it but ReadFromDocument does not read it. AssignCurrentFrom carries a
 * value into an item of a compatible kind through the virtual GetCurrent accessors. Nothing here
 * takes a lock.
 */
#include "score/model/PropertyItem.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/ProfileStore.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

// A number of another kind as a 32-bit value of the int and dword kinds. Integers of the bool, int and dword
// kinds keep their 32 bits, as they do in the profile; reals are truncated toward zero and kept within the
// target's range.
template <class T> std::optional<T> ToInteger32(const CPropertyItem& source) {
    // The bit pattern has to be tried before the number: an int of -1 becomes the dword 0xFFFFFFFF
    // this way, whereas the range limits below would turn it into 0.
    if (std::optional<uint32_t> bits = source.GetCurrentInteger32())
        return T(*bits);
    // Only a double entry gets past this point with a number; text, font and command entries have
    // none and yield no value.
    std::optional<double> number = source.GetCurrentNumber();
    if (!number)
        return std::nullopt;
    double value = std::trunc(*number);
    // NaN fails both range comparisons below, so it is caught here before the final cast, which
    // would be undefined for it.
    if (std::isnan(value))
        return T(0);
    // Both 32-bit limits are exact as doubles, so the comparisons are exact too. Converting an
    // out-of-range double to an integer is undefined, hence the limits: -3.0 gives 0 for a dword
    // and -3 for an int.
    constexpr double lowest = double(std::numeric_limits<T>::min());
    constexpr double highest = double(std::numeric_limits<T>::max());
    if (value <= lowest)
        return std::numeric_limits<T>::min();
    if (value >= highest)
        return std::numeric_limits<T>::max();
    return T(value);
}

} // namespace

std::unique_ptr<CPropertyItem> CPropertyItem::CreateForTypeLetter(uint8_t letter, int32_t id) {
    switch (letter) {
    case 'b':
        return std::make_unique<CPropertyItem_bool>(id, false);
    case 'i':
        return std::make_unique<CPropertyItem_int>(id, 0);
    case '2':
        return std::make_unique<CPropertyItem_dword>(id, 0u);
    case 'd':
        return std::make_unique<CPropertyItem_double>(id, 0.0);
    case 's':
        return std::make_unique<CPropertyItem_string>(id, std::string());
    case 'p':
        return std::make_unique<CPropertyItem_filepath>(id, std::string());
    case 'f':
        return std::make_unique<CPropertyItem_font>(id, tagLogFont());
    // The letter 'c' ends here as well, since a command entry has no value to read. Callers must
    // be ready for null.
    default:
        return nullptr;
    }
}

std::string CPropertyItem::GetProfileName(int32_t id) {
    // Room enough for every id: 32 bits need at most eight digits and the terminator. The unsigned
    // cast gives negative ids a name too, -1 being "ffffffff".
    char name[16];
    std::snprintf(name, sizeof name, "%x", unsigned(id));
    return name;
}

// ---- bool ----

void CPropertyItem_bool::SaveToProfile(IProfileStore& profile) const {
    profile.WriteInt(kProfileSection, GetProfileName(GetId()), m_current ? 1 : 0);
}

void CPropertyItem_bool::LoadFromProfile(const IProfileStore* profile, bool intoEdit) {
    int32_t fallback = m_default ? 1 : 0;
    // Any non-zero integer in the profile counts as true, not just the 1 that SaveToProfile
    // writes.
    LoadTarget(intoEdit) =
        (profile ? profile->GetInt(kProfileSection, GetProfileName(GetId()), fallback) : fallback) != 0;
}

void CPropertyItem_bool::ReadFromDocument(CZudReader& reader) {
    m_current = reader.ReadU8() != 0;
}

void CPropertyItem_bool::WriteToDocument(CZudWriter& writer) const {
    writer.WriteU8('b');
    writer.WriteU8(m_current ? 1 : 0);
}

bool CPropertyItem_bool::AssignCurrentFrom(const CPropertyItem& source) {
    std::optional<double> number = source.GetCurrentNumber();
    if (!number)
        return false;
    // Any number but zero is true, so a double of 0.5 gives true without being truncated first.
    m_current = *number != 0.0;
    return true;
}

// ---- int ----

void CPropertyItem_int::SaveToProfile(IProfileStore& profile) const {
    profile.WriteInt(kProfileSection, GetProfileName(GetId()), m_current);
}

void CPropertyItem_int::LoadFromProfile(const IProfileStore* profile, bool intoEdit) {
    LoadTarget(intoEdit) =
        profile ? profile->GetInt(kProfileSection, GetProfileName(GetId()), m_default) : m_default;
}

void CPropertyItem_int::ReadFromDocument(CZudReader& reader) {
    // The old layout holds one unsigned byte, so such files yield only 0 to 255. The width must
    // match the file's version, or every later read would start at the wrong position.
    if (reader.GetVersion() < kFirstVersionWithWideNumbers)
        m_current = reader.ReadU8();
    else
        m_current = reader.ReadI32();
}

void CPropertyItem_int::WriteToDocument(CZudWriter& writer) const {
    writer.WriteU8('i');
    writer.WriteI32(m_current);
}

bool CPropertyItem_int::AssignCurrentFrom(const CPropertyItem& source) {
    // A double of 2.9 arrives as 2 and -2.9 as -2; a dword above 0x7FFFFFFF keeps its bits and
    // turns negative.
    std::optional<int32_t> value = ToInteger32<int32_t>(source);
    if (!value)
        return false;
    m_current = *value;
    return true;
}

// ---- dword ----

void CPropertyItem_dword::SaveToProfile(IProfileStore& profile) const {
    // The profile holds signed integers, so 0xFFFFFFFF is written as -1; LoadFromProfile casts
    // back and recovers the same bits.
    profile.WriteInt(kProfileSection, GetProfileName(GetId()), int32_t(m_current));
}

void CPropertyItem_dword::LoadFromProfile(const IProfileStore* profile, bool intoEdit) {
    int32_t fallback = int32_t(m_default);
    LoadTarget(intoEdit) =
        uint32_t(profile ? profile->GetInt(kProfileSection, GetProfileName(GetId()), fallback) : fallback);
}

void CPropertyItem_dword::ReadFromDocument(CZudReader& reader) {
    // Unlike the int and double kinds, this one has no one-byte layout and reads the same width
    // for every file version.
    m_current = reader.ReadU32();
}

void CPropertyItem_dword::WriteToDocument(CZudWriter& writer) const {
    writer.WriteU8('2');
    writer.WriteU32(m_current);
}

bool CPropertyItem_dword::AssignCurrentFrom(const CPropertyItem& source) {
    std::optional<uint32_t> value = ToInteger32<uint32_t>(source);
    if (!value)
        return false;
    m_current = *value;
    return true;
}

// ---- double ----

uint32_t CPropertyItem_double::ToHundredths(double value) {
    double hundredths = std::trunc(value * 100.0);
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up as 0 together with zero and negative values.
    if (!(hundredths > 0.0))
        return 0;
    if (hundredths >= double(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(hundredths);
}

void CPropertyItem_double::SaveToProfile(IProfileStore& profile) const {
    profile.WriteInt(kProfileSection, GetProfileName(GetId()), int32_t(ToHundredths(m_current)));
}

void CPropertyItem_double::LoadFromProfile(const IProfileStore* profile, bool intoEdit) {
    // The default takes the same route through hundredths as a stored value, so a default of 4.339
    // loads as 4.33 even without a profile.
    int32_t fallback = int32_t(ToHundredths(m_default));
    int32_t stored = profile ? profile->GetInt(kProfileSection, GetProfileName(GetId()), fallback) : fallback;
    // The unsigned cast must come before the division: 3000000000 hundredths sit in the profile as
    // a negative integer and would otherwise load as a negative value instead of 30000000.0.
    LoadTarget(intoEdit) = double(uint32_t(stored)) / 100.0;
}

void CPropertyItem_double::ReadFromDocument(CZudReader& reader) {
    // Both layouts count hundredths and differ only in width; one byte reaches 2.55 at most.
    uint32_t hundredths =
        reader.GetVersion() < kFirstVersionWithWideNumbers ? reader.ReadU8() : reader.ReadU32();
    m_current = double(hundredths) / 100.0;
}

void CPropertyItem_double::WriteToDocument(CZudWriter& writer) const {
    writer.WriteU8('d');
    writer.WriteU32(ToHundredths(m_current));
}

bool CPropertyItem_double::AssignCurrentFrom(const CPropertyItem& source) {
    std::optional<double> number = source.GetCurrentNumber();
    if (!number)
        return false;
    // The number is taken over unscaled: an int of 250 becomes 250.0, not 2.5. Hundredths exist
    // only in the stored forms.
    m_current = *number;
    return true;
}

// ---- string and file path ----

void CPropertyItem_string::SaveToProfile(IProfileStore& profile) const {
    profile.WriteString(kProfileSection, GetProfileName(GetId()), m_current);
}

void CPropertyItem_string::LoadFromProfile(const IProfileStore* profile, bool intoEdit) {
    std::optional<std::string> stored;
    if (profile)
        stored = profile->GetString(kProfileSection, GetProfileName(GetId()));
    // An empty stored text is a real value unless the item was registered with emptyMeansDefault;
    // a missing text or a null profile gives the default either way.
    if (!stored || (stored->empty() && m_emptyMeansDefault))
        LoadTarget(intoEdit) = m_default;
    else
        LoadTarget(intoEdit) = std::move(*stored);
}

void CPropertyItem_string::ReadFromDocument(CZudReader& reader) {
    m_current = reader.ReadString();
}

void CPropertyItem_string::WriteToDocument(CZudWriter& writer) const {
    // The letter comes from the item because file paths inherit this method and must be written as
    // 'p', not 's'.
    writer.WriteU8(uint8_t(GetTypeLetter()));
    writer.WriteString(m_current);
}

bool CPropertyItem_string::AssignCurrentFrom(const CPropertyItem& source) {
    // Only the presence of text is checked, not the letter, so strings and file paths accept each
    // other's values.
    const std::string* text = source.GetCurrentText();
    if (text == nullptr)
        return false;
    m_current = *text;
    return true;
}

// ---- font ----

void CPropertyItem_font::SaveToProfile(IProfileStore& profile) const {
    std::array<uint8_t, tagLogFont::kByteSize> bytes = m_current.ToBytes();
    profile.WriteBinary(kProfileSection, GetProfileName(GetId()), bytes);
}

void CPropertyItem_font::LoadFromProfile(const IProfileStore* profile, bool intoEdit) {
    // Working on a copy leaves m_default untouched and gives the target a complete font when the
    // profile has no bytes for it.
    tagLogFont font = m_default;
    if (profile) {
        if (std::optional<std::vector<uint8_t>> bytes =
                profile->GetBinary(kProfileSection, GetProfileName(GetId())))
            font.OverlayBytes(bytes->data(), bytes->size());
    }
    LoadTarget(intoEdit) = font;
}

void CPropertyItem_font::ReadFromDocument(CZudReader& reader) {
    if (reader.GetVersion() < kFirstVersionWithFontFields) {
        // One raw block over the description: at most its 60 bytes are taken, the rest is passed over.
        uint8_t bytes[tagLogFont::kByteSize];
        // The buffer starts uninitialised, so the count returned here must limit what is laid over
        // the current font.
        size_t copied = reader.ReadRawBytes(bytes, sizeof bytes);
        m_current.OverlayBytes(bytes, copied);
        return;
    }
    // The fields are read one statement at a time in exactly the order WriteToDocument emits them:
    // five integers, eight single bytes, then the face name. Reordering either side alone would
    // shift every later field.
    tagLogFont font;
    font.height = reader.ReadI32();
    font.width = reader.ReadI32();
    font.escapement = reader.ReadI32();
    font.orientation = reader.ReadI32();
    font.weight = reader.ReadI32();
    font.italic = reader.ReadU8();
    font.underline = reader.ReadU8();
    font.strikeOut = reader.ReadU8();
    font.charSet = reader.ReadU8();
    font.outPrecision = reader.ReadU8();
    font.clipPrecision = reader.ReadU8();
    font.quality = reader.ReadU8();
    font.pitchAndFamily = reader.ReadU8();
    font.SetFaceName(reader.ReadString());
    m_current = font;
}

void CPropertyItem_font::WriteToDocument(CZudWriter& writer) const {
    writer.WriteU8('f');
    writer.WriteI32(m_current.height);
    writer.WriteI32(m_current.width);
    writer.WriteI32(m_current.escapement);
    writer.WriteI32(m_current.orientation);
    writer.WriteI32(m_current.weight);
    for (uint8_t byte :
         {m_current.italic, m_current.underline, m_current.strikeOut, m_current.charSet,
          m_current.outPrecision, m_current.clipPrecision, m_current.quality, m_current.pitchAndFamily})
        writer.WriteU8(byte);
    writer.WriteString(m_current.GetFaceName());
}

bool CPropertyItem_font::AssignCurrentFrom(const CPropertyItem& source) {
    const tagLogFont* font = source.GetCurrentFont();
    if (font == nullptr)
        return false;
    m_current = *font;
    return true;
}

void CPropertyItem::AddControl(CPropertyControl control, int32_t binding) {
    // The kind is read before the record is moved into the list. When several records are bound as
    // main, the last one added decides the kind.
    if (binding == CPropertyControl::kBindMain)
        m_mainControlKind = control.kind;
    m_controls.push_back(std::move(control));
}
