#include "exchange/musicxml/MxlArchive.h"

#include <system_error>

#include "exchange/musicxml/XmlDocument.h"
#include "platform/StringTable.h"

#include <zip.h>

namespace {

// Message ids of the reader's texts (resources/strings/musicxml-reader.txt).
constexpr uint32_t kIdCannotReadFile = 57391; // file
constexpr uint32_t kIdNotAnArchive = 57392;   // file
constexpr uint32_t kIdNoScoreMember = 57393;  // archive
constexpr uint32_t kIdMemberTooLarge = 57394; // archive, member
constexpr uint32_t kIdMemberDamaged = 57395;  // archive, member

constexpr const char* kContainerName = "META-INF/container.xml";

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The archive, closed (without writing anything) when it goes out of scope.
struct SArchive {
    zip_t* zip = nullptr;
    ~SArchive() {
        if (zip)
            zip_discard(zip);
    }
};

struct SMemberFile {
    zip_file_t* file = nullptr;
    ~SMemberFile() {
        if (file)
            zip_fclose(file);
    }
};

enum class EReadResult { Ok, TooLarge, Damaged };

// Reads one member into bytes. Its sizes are checked from the directory before anything is inflated, and at
// most one byte more than the declared size is read, so a stream longer than declared is noticed without
// inflating it further.
EReadResult ReadMember(zip_t* zip, zip_uint64_t index, std::string& bytes) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        !(stat.valid & ZIP_STAT_COMP_SIZE))
        return EReadResult::Damaged;
    if (!mxl::IsMemberSizeAcceptable(stat.size, stat.comp_size))
        return EReadResult::TooLarge;
    SMemberFile member{zip_fopen_index(zip, index, 0)};
    if (!member.file)
        return EReadResult::Damaged;
    const bool ok = mxl::ReadDeclaredSize(
        stat.size,
        [](void* context, char* buffer, uint64_t size) -> int64_t {
            return zip_fread(static_cast<zip_file_t*>(context), buffer, size);
        },
        member.file, bytes);
    return ok ? EReadResult::Ok : EReadResult::Damaged;
}

// The score member named by the container file's first rootfile, or empty when there is no container file
// or it names none.
std::string ContainerScoreName(zip_t* zip) {
    const zip_int64_t index = zip_name_locate(zip, kContainerName, 0);
    if (index < 0)
        return {};
    std::string bytes;
    if (ReadMember(zip, static_cast<zip_uint64_t>(index), bytes) != EReadResult::Ok)
        return {};
    CQLXmlDocument container;
    if (!ParseXmlBuffer(container, bytes, kContainerName))
        return {};
    const CQLXmlElement* rootfiles = container.GetRoot()->FindChild("rootfiles");
    const CQLXmlElement* rootfile = rootfiles ? rootfiles->FindChild("rootfile") : nullptr;
    std::string name;
    if (!GetAttribute(rootfile, "full-path", name))
        return {};
    return name;
}

// The first member whose name ends in ".xml" or ".musicxml" outside META-INF/, or a negative index.
zip_int64_t FirstScoreLikeMember(zip_t* zip) {
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
        if (!name)
            continue;
        const std::string_view view(name);
        if (view.substr(0, 9) == "META-INF/")
            continue;
        if (EndsWith(view, ".xml") || EndsWith(view, ".musicxml"))
            return i;
    }
    return -1;
}

} // namespace

namespace mxl {

bool IsMemberSizeAcceptable(uint64_t size, uint64_t compressedSize) {
    if (size > kMaxMemberSize)
        return false;
    // An empty member inflates to nothing; any other needs compressed bytes in the allowed ratio.
    if (size == 0)
        return true;
    return compressedSize > 0 &&
           (compressedSize >= kMaxMemberSize || size <= compressedSize * kMaxCompressionRatio);
}

bool ReadDeclaredSize(uint64_t declaredSize, int64_t (*read)(void* context, char* buffer, uint64_t size),
                      void* context, std::string& bytes) {
    bytes.clear();
    if (declaredSize > kMaxMemberSize)
        return false;
    // One byte more than declared, so a longer stream shows.
    const uint64_t limit = declaredSize + 1;
    bytes.resize(static_cast<size_t>(limit));
    uint64_t total = 0;
    while (total < limit) {
        const int64_t count = read(context, bytes.data() + total, limit - total);
        if (count < 0)
            return false;
        if (count == 0)
            break;
        total += static_cast<uint64_t>(count);
    }
    bytes.resize(static_cast<size_t>(total));
    return total == declaredSize;
}

bool ReadScoreMember(const std::filesystem::path& path, std::string& bytes, std::string& member,
                     std::string* message) {
    bytes.clear();
    member.clear();
    const std::string archiveName = path.string();
    auto fail = [&](uint32_t id, std::string_view second = {}) {
        if (message)
            *message = LoadString(id, archiveName, second);
        bytes.clear();
        return false;
    };
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return fail(kIdCannotReadFile);

    SArchive archive;
    int openError = 0;
    archive.zip = zip_open(path.c_str(), ZIP_RDONLY, &openError);
    if (!archive.zip)
        return fail(openError == ZIP_ER_OPEN || openError == ZIP_ER_READ || openError == ZIP_ER_NOENT ||
                            openError == ZIP_ER_MEMORY
                        ? kIdCannotReadFile
                        : kIdNotAnArchive);

    // The container file names the score; names are looked up inside the archive only, so a name such as
    // "../score.xml" finds a member of that name or nothing.
    zip_int64_t index = -1;
    std::string name = ContainerScoreName(archive.zip);
    if (!name.empty()) {
        index = zip_name_locate(archive.zip, name.c_str(), 0);
        if (index < 0)
            return fail(kIdNoScoreMember);
    } else {
        index = FirstScoreLikeMember(archive.zip);
        if (index < 0)
            return fail(kIdNoScoreMember);
        const char* found = zip_get_name(archive.zip, static_cast<zip_uint64_t>(index), 0);
        name = found ? found : "";
    }
    member = name;
    switch (ReadMember(archive.zip, static_cast<zip_uint64_t>(index), bytes)) {
    case EReadResult::Ok:
        return true;
    case EReadResult::TooLarge:
        return fail(kIdMemberTooLarge, name);
    case EReadResult::Damaged:
        break;
    }
    return fail(kIdMemberDamaged, name);
}

} // namespace mxl

bool ParseMusicXmlFile(CQLXmlDocument& document, const std::filesystem::path& path, std::string* message) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension != ".mxl")
        return ParseXmlFile(document, path, message);
    document.Clear();
    std::string bytes;
    std::string member;
    if (!mxl::ReadScoreMember(path, bytes, member, message))
        return false;
    return ParseXmlBuffer(document, bytes, path.string() + " (" + member + ")", message);
}
