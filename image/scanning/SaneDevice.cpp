/*
 * Wraps the SANE library for the scanning layer: lists devices, opens one, and reads and sets its
 * options by index. ReadOption turns a SANE descriptor and its current value into an SScanOption,
 * and FindSettableOption, ReadOptions and SetNumber build on it, while SetText and Press check the
 * descriptor directly. Numbers leave and enter as double, whatever word format the device uses.
 * The setters return -1 when they refuse or SANE fails, otherwise 0 or the reload answer. SANE
 * must be initialised, through a CSaneLibrary, before a device is opened and stay so until it is
 * closed.
 */
#include "image/scanning/SaneDevice.h"

#include <cmath>
#include <cstring>

#include <sane/sane.h>

namespace {

const char* UnitText(SANE_Unit unit) {
    switch (unit) {
    case SANE_UNIT_PIXEL:
        return "pel";
    case SANE_UNIT_BIT:
        return "bit";
    case SANE_UNIT_MM:
        return "mm";
    case SANE_UNIT_DPI:
        return "dpi";
    case SANE_UNIT_PERCENT:
        return "%";
    case SANE_UNIT_MICROSECOND:
        return "us";
    case SANE_UNIT_NONE:
        break;
    }
    return "";
}

// Fixed words carry 16 fraction bits, so the word 98304 reads as 1.5; other types are taken as
// plain integers.
double WordToNumber(SANE_Word word, SANE_Value_Type type) {
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

// The inverse of WordToNumber. Rounding to the nearest word matters for fixed values: 0.1 becomes
// 6553.6 and is stored as 6554, where truncation would drift downwards. For a Bool, any non-zero
// number counts as true.
SANE_Word NumberToWord(double number, SANE_Value_Type type) {
    if (type == SANE_TYPE_FIXED)
        return SANE_Word(std::lround(number * (1 << SANE_FIXED_SCALE_SHIFT)));
    if (type == SANE_TYPE_BOOL)
        return number != 0.0 ? SANE_TRUE : SANE_FALSE;
    return SANE_Word(std::lround(number));
}

// Maps the library's info bits onto the access interface's answer.
int InfoAnswer(SANE_Int info) {
    // Either bit means that options read earlier may be stale. Other bits, such as the one for an
    // inexactly set value, do not change the answer.
    return (info & (SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS))
               ? IScanOptionAccess::kScanOptionsReload
               : 0;
}

} // namespace

std::string SaneStatusText(int status) {
    const char* text = sane_strstatus(SANE_Status(status));
    // Building a std::string from a null pointer is undefined, hence the test.
    return text ? text : std::string();
}

CSaneLibrary::CSaneLibrary() {
    SANE_Int version = 0;
    m_status = sane_init(&version, nullptr);
    // Remembered because sane_exit may only be paired with an initialisation that succeeded.
    m_open = m_status == SANE_STATUS_GOOD;
}

CSaneLibrary::~CSaneLibrary() {
    if (m_open)
        sane_exit();
}

int CSaneLibrary::ListDevices(std::vector<SScanDeviceInfo>& devices) const {
    devices.clear();
    const SANE_Device** list = nullptr;
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD)
        return status;
    // SANE ends the array with a null pointer. The strings belong to the library and last only
    // until the next device query, so they are copied.
    for (size_t i = 0; list && list[i]; ++i) {
        const SANE_Device* d = list[i];
        devices.push_back({d->name ? d->name : "", d->vendor ? d->vendor : "", d->model ? d->model : "",
                           d->type ? d->type : ""});
    }
    return SANE_STATUS_GOOD;
}

CSaneDevice::~CSaneDevice() {
    if (m_handle)
        sane_close(SANE_Handle(m_handle));
}

// An earlier device is closed first, so a failed open leaves the object closed instead of still
// holding the old device.
int CSaneDevice::Open(const std::string& name) {
    if (m_handle) {
        sane_close(SANE_Handle(m_handle));
        m_handle = nullptr;
    }
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_open(name.c_str(), &handle);
    if (status == SANE_STATUS_GOOD)
        m_handle = handle;
    return status;
}

// Gives 0 without a device or on a failed read, so loops over the options simply do not run.
int CSaneDevice::OptionCount() const {
    if (!m_handle)
        return 0;
    // Option 0 holds the number of options, itself included.
    SANE_Int count = 0;
    if (sane_control_option(SANE_Handle(m_handle), 0, SANE_ACTION_GET_VALUE, &count, nullptr) !=
        SANE_STATUS_GOOD)
        return 0;
    return count > 0 ? count : 0;
}

int CSaneDevice::FindOption(const std::string& name) const {
    const int count = OptionCount();
    // Starts at 1 because option 0 is the count. With duplicate names the lowest index wins.
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(SANE_Handle(m_handle), i);
        if (d && d->name && name == d->name)
            return i;
    }
    return -1;
}

bool CSaneDevice::ReadOption(int index, SScanOption& option) const {
    // Index 0 is refused too: it is the option count, not a setting.
    if (!m_handle || index <= 0)
        return false;
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(SANE_Handle(m_handle), index);
    if (!d)
        return false;
    // Clears whatever a reused object held. The early returns above leave the caller's object
    // untouched.
    option = SScanOption{};
    option.index = index;
    option.name = d->name ? d->name : "";
    option.title = d->title ? d->title : "";
    option.description = d->desc ? d->desc : "";
    option.unit = UnitText(d->unit);
    option.active = SANE_OPTION_IS_ACTIVE(d->cap);
    option.settable = SANE_OPTION_IS_SETTABLE(d->cap);
    option.advanced = (d->cap & SANE_CAP_ADVANCED) != 0;
    switch (d->type) {
    case SANE_TYPE_BOOL:
        option.type = EScanOptionType::Bool;
        break;
    case SANE_TYPE_INT:
        option.type = EScanOptionType::Int;
        break;
    case SANE_TYPE_FIXED:
        option.type = EScanOptionType::Fixed;
        break;
    case SANE_TYPE_STRING:
        option.type = EScanOptionType::String;
        break;
    case SANE_TYPE_BUTTON:
        option.type = EScanOptionType::Button;
        break;
    case SANE_TYPE_GROUP:
        option.type = EScanOptionType::Group;
        break;
    }
    const bool numeric = d->type == SANE_TYPE_BOOL || d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED;
    // SANE gives the size in bytes: 1024 bytes of 4-byte words are 256 values. A size too small
    // for one word still counts as one value.
    if (numeric)
        option.valueCount = d->size >= SANE_Int(sizeof(SANE_Word)) ? int(d->size / sizeof(SANE_Word)) : 1;

    // The limits are stored in the option's own word format, so they are converted with its type,
    // as the value is.
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range && numeric) {
        option.constraint = EScanConstraint::Range;
        option.minimum = WordToNumber(d->constraint.range->min, d->type);
        option.maximum = WordToNumber(d->constraint.range->max, d->type);
        option.quant = WordToNumber(d->constraint.range->quant, d->type);
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list && numeric) {
        option.constraint = EScanConstraint::NumberList;
        // The first word is the number of words that follow.
        const SANE_Int n = d->constraint.word_list[0];
        for (SANE_Int i = 1; i <= n; ++i)
            option.numbers.push_back(WordToNumber(d->constraint.word_list[i], d->type));
    } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list &&
               d->type == SANE_TYPE_STRING) {
        option.constraint = EScanConstraint::StringList;
        // Unlike the word list, this list has no count and ends with a null pointer.
        for (size_t i = 0; d->constraint.string_list[i]; ++i)
            option.strings.push_back(d->constraint.string_list[i]);
    }

    // Inactive options may not answer a read; their value stays empty.
    if (!option.active || d->size <= 0)
        return true;
    if (numeric) {
        // A read delivers the whole option, so the buffer has room for each word although only the
        // first is reported.
        std::vector<SANE_Word> words(size_t(option.valueCount), 0);
        if (sane_control_option(SANE_Handle(m_handle), index, SANE_ACTION_GET_VALUE, words.data(), nullptr) ==
            SANE_STATUS_GOOD)
            option.number = WordToNumber(words[0], d->type);
    } else if (d->type == SANE_TYPE_STRING) {
        // The extra zero byte and strnlen keep the text bounded even if the device fills the
        // buffer without a terminator.
        std::vector<char> text(size_t(d->size) + 1, '\0');
        if (sane_control_option(SANE_Handle(m_handle), index, SANE_ACTION_GET_VALUE, text.data(), nullptr) ==
            SANE_STATUS_GOOD)
            option.text.assign(text.data(), strnlen(text.data(), size_t(d->size)));
    }
    return true;
}

// The option may already be filled when the answer is false, for example for an inactive one, so
// use it only on true.
bool CSaneDevice::FindSettableOption(const std::string& name, SScanOption& option) const {
    const int index = FindOption(name);
    return index > 0 && ReadOption(index, option) && option.active && option.settable &&
           option.valueCount == 1;
}

std::vector<SScanOption> CSaneDevice::ReadOptions() {
    std::vector<SScanOption> options;
    const int count = OptionCount();
    for (int i = 1; i < count; ++i) {
        SScanOption option;
        // Options without a descriptor are skipped, so a position in the vector does not give the
        // device index; option.index does.
        if (ReadOption(i, option))
            options.push_back(std::move(option));
    }
    return options;
}

// Reads the option again first, since setting one option can make another inactive. Exactly one
// value is required because SANE takes the option's full size from the pointer, and only one word
// is passed.
int CSaneDevice::SetNumber(int index, double number) {
    SScanOption option;
    if (!ReadOption(index, option) || !option.settable || !option.active || option.valueCount != 1 ||
        (option.type != EScanOptionType::Bool && option.type != EScanOptionType::Int &&
         option.type != EScanOptionType::Fixed))
        return -1;
    const SANE_Value_Type type = option.type == EScanOptionType::Fixed  ? SANE_TYPE_FIXED
                                 : option.type == EScanOptionType::Bool ? SANE_TYPE_BOOL
                                                                        : SANE_TYPE_INT;
    // A local copy that the device may overwrite with the value it really used; the caller sees
    // that only by reading the option again.
    SANE_Word word = NumberToWord(number, type);
    SANE_Int info = 0;
    if (sane_control_option(SANE_Handle(m_handle), index, SANE_ACTION_SET_VALUE, &word, &info) !=
        SANE_STATUS_GOOD)
        return -1;
    return InfoAnswer(info);
}

int CSaneDevice::SetText(int index, const std::string& text) {
    const SANE_Option_Descriptor* d =
        m_handle && index > 0 ? sane_get_option_descriptor(SANE_Handle(m_handle), index) : nullptr;
    // The option's size includes the terminating zero, so a size of 8 accepts at most 7
    // characters.
    if (!d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_ACTIVE(d->cap) ||
        !SANE_OPTION_IS_SETTABLE(d->cap) || d->size <= 0 || text.size() >= size_t(d->size))
        return -1;
    // The library may write the adjusted value back: give it the option's whole size.
    std::vector<char> buffer(size_t(d->size), '\0');
    std::memcpy(buffer.data(), text.data(), text.size());
    SANE_Int info = 0;
    if (sane_control_option(SANE_Handle(m_handle), index, SANE_ACTION_SET_VALUE, buffer.data(), &info) !=
        SANE_STATUS_GOOD)
        return -1;
    return InfoAnswer(info);
}

int CSaneDevice::Press(int index) {
    const SANE_Option_Descriptor* d =
        m_handle && index > 0 ? sane_get_option_descriptor(SANE_Handle(m_handle), index) : nullptr;
    if (!d || d->type != SANE_TYPE_BUTTON || !SANE_OPTION_IS_ACTIVE(d->cap) ||
        !SANE_OPTION_IS_SETTABLE(d->cap))
        return -1;
    SANE_Int info = 0;
    // A button has no value, so a null pointer is passed.
    if (sane_control_option(SANE_Handle(m_handle), index, SANE_ACTION_SET_VALUE, nullptr, &info) !=
        SANE_STATUS_GOOD)
        return -1;
    return InfoAnswer(info);
}
