/*
 * Opens a folder of net examples and hands out its fixed-size records by index, each decoded and
 * range-checked. Open returns a reader only when the header, the file's length and the page list
 * hold together, and it copies each net's name and class ids out of the classifier library so that
 * Read can judge a record without it. Read moves the shared stream and tracks its position in
 * m_next, so calls on one reader must not overlap. It fills the example before checking it, so
 * after a false return the example's contents are not to be relied on.
 */
#include "tools/classifiers/ExampleFileReader.h"

#include <algorithm>
#include <cstring>

#include "platform/BoundedReader.h"
#include "recognition/classifiers/Sagacor.h"

namespace fs = std::filesystem;

namespace {

constexpr char kExampleMagic[4] = {'Q', 'N', 'E', 'X'};
// Offsets in a record.
constexpr size_t kPageOffset = 8;
constexpr size_t kBoxOffset = 12;
// The picture ends at 28 + 841 = 869; the last 3 of a record's 872 bytes are not read.
constexpr size_t kPictureOffset = 28;
// The highest origin byte: 1, a caller's recorded box.
constexpr int kLastOrigin = 1;
// The class of other ink, whose every output is trained towards -1.
constexpr int kOtherInkLabel = -1;

// The page ids of pages.txt, one line each (<page id>\t<image path>); false with `error` at a line without a
// tab.
bool ReadPageIds(const fs::path& path, std::vector<std::string>& pageIds, std::string& error) {
    std::error_code fsError;
    std::ifstream file;
    // On some systems a directory opens as a stream, so only a regular file is opened.
    if (fs::is_regular_file(path, fsError))
        file.open(path);
    if (!file.is_open()) {
        error = path.string() + ": cannot be read";
        return false;
    }
    std::string line;
    while (std::getline(file, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            // Each earlier line added one id, so the ids read so far plus one give this line's
            // number, counted from 1.
            error = path.string() + ": line " + std::to_string(pageIds.size() + 1) +
                    " is not <page id><tab><image path>";
            return false;
        }
        pageIds.push_back(line.substr(0, tab));
    }
    // getline ends the loop on a read error as well; bad() tells that from the end of the file.
    if (file.bad()) {
        error = path.string() + ": cannot be read";
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<CExampleFileReader> CExampleFileReader::Open(const fs::path& folder, std::string& error) {
    std::unique_ptr<CExampleFileReader> reader(new CExampleFileReader);
    reader->m_path = folder / "examples.bin";
    const std::string name = reader->m_path.string();
    std::error_code fsError;
    uintmax_t size = 0;
    if (fs::is_regular_file(reader->m_path, fsError)) {
        size = fs::file_size(reader->m_path, fsError);
        reader->m_file.open(reader->m_path, std::ios::binary);
    }
    if (fsError || !reader->m_file.is_open()) {
        error = name + ": cannot be read";
        return nullptr;
    }
    uint8_t header[kExampleHeaderBytes] = {};
    if (size < kExampleHeaderBytes ||
        !reader->m_file.read(reinterpret_cast<char*>(header), std::streamsize(sizeof header))) {
        error = name + ": has " + std::to_string(size) + " bytes, shorter than its " +
                std::to_string(kExampleHeaderBytes) + "-byte header";
        return nullptr;
    }
    CBoundedReader bytes(header, sizeof header);
    char magic[4];
    bytes.ReadBytes(magic, sizeof magic);
    if (std::memcmp(magic, kExampleMagic, sizeof magic) != 0) {
        error = name + ": does not start with \"QNEX\"";
        return nullptr;
    }
    reader->m_count = bytes.ReadU32LE();
    // Computed in uintmax_t so that a large count cannot wrap: 5,000,000 records need
    // 4,360,000,008 bytes, more than 32 bits hold. A count of 2 needs 8 + 2 * 872 = 1752 bytes,
    // and one byte more or less is refused.
    const uintmax_t expected = kExampleHeaderBytes + uintmax_t(reader->m_count) * kExampleRecordBytes;
    if (size != expected) {
        error = name + ": the header counts " + std::to_string(reader->m_count) + " records (" +
                std::to_string(expected) + " bytes) but the file has " + std::to_string(size) + " bytes";
        return nullptr;
    }
    if (!ReadPageIds(folder / "pages.txt", reader->m_pageIds, error))
        return nullptr;
    const sagacor::Sagacor library;
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
        const sagacor::ClassListNet& net = library.GetNet(i);
        reader->m_netNames.emplace_back(net.GetName());
        std::vector<int>& classes = reader->m_netClasses.emplace_back();
        for (int k = 0; k < net.GetOutputCount(); ++k)
            classes.push_back(net.GetClassId(k));
    }
    return reader;
}

bool CExampleFileReader::Read(uint32_t index, SNetExample& example, std::string& error) {
    const std::string where = m_path.string() + ": record " + std::to_string(index);
    uint8_t record[kExampleRecordBytes];
    // Records read in order need no seek, which would drop the stream's buffer every time.
    bool read = index < m_count;
    // Open leaves the stream just past the header, at record 0, which is what m_next starts as; a
    // pass from 0 upwards therefore never seeks.
    if (read && index != m_next) {
        // A seek fails while the stream's fail bit is set, so the state of an earlier failed read
        // is cleared first.
        m_file.clear();
        read =
            bool(m_file.seekg(std::streamoff(kExampleHeaderBytes + uint64_t(index) * kExampleRecordBytes)));
    }
    m_next = uint64_t(index) + 1;
    if (!read || !m_file.read(reinterpret_cast<char*>(record), std::streamsize(sizeof record))) {
        // No 32-bit index equals this value, so the next call seeks instead of relying on a
        // position that the failure left unknown.
        m_next = UINT64_MAX;
        error = where + " cannot be read";
        return false;
    }
    CBoundedReader bytes(record, sizeof record);
    example.net = bytes.ReadU8();
    example.source = bytes.ReadU8();
    example.split = bytes.ReadU8();
    example.origin = bytes.ReadU8();
    // The cast restores the sign: a stored 0xFFFF reads as 65535 and becomes -1, the class of
    // other ink.
    example.classId = int16_t(bytes.ReadU16LE());
    bytes.Seek(kPageOffset);
    example.page = bytes.ReadU32LE();
    bytes.Seek(kBoxOffset);
    example.box.x = bytes.ReadI32LE();
    example.box.y = bytes.ReadI32LE();
    example.box.width = bytes.ReadI32LE();
    example.box.height = bytes.ReadI32LE();
    bytes.Seek(kPictureOffset);
    bytes.ReadBytes(example.picture.data(), example.picture.size());

    // The net comes from an unsigned byte, so only the upper bound needs a test. This must come
    // before the class check, which indexes m_netClasses by it.
    if (example.net >= int(m_netClasses.size())) {
        error = where + " names net " + std::to_string(example.net) + "; the nets are 0 to " +
                std::to_string(m_netClasses.size() - 1);
        return false;
    }
    // The message spells the ranges out as text, so it has to change together with the constants.
    if (example.source >= kExampleSourceCount || example.split > kHeldOutSplit ||
        example.origin > kLastOrigin) {
        error = where + " has source " + std::to_string(example.source) + ", split " +
                std::to_string(example.split) + ", origin " + std::to_string(example.origin) +
                "; the format knows sources 0 to 5, splits 0 and 1, origins 0 and 1";
        return false;
    }
    if (example.page >= m_pageIds.size()) {
        error = where + " names page " + std::to_string(example.page) + " but pages.txt lists " +
                std::to_string(m_pageIds.size());
        return false;
    }
    const std::vector<int>& classes = m_netClasses[size_t(example.net)];
    if (example.classId != kOtherInkLabel &&
        std::find(classes.begin(), classes.end(), example.classId) == classes.end()) {
        error = where + " has class " + std::to_string(example.classId) + ", which net " +
                m_netNames[size_t(example.net)] + " does not have";
        return false;
    }
    return true;
}
