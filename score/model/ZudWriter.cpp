#include "score/model/ZudWriter.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/StringTable.h"
#include "score/model/ZudReader.h"

CZudWriter::CZudWriter(std::filesystem::path path) : m_data(kInitialCapacity), m_path(std::move(path)) {}

void CZudWriter::Reserve(size_t n) {
    size_t capacity = m_data.size();
    if (m_size + n < capacity)
        return;
    // Doubling once suffices for every field the format can hold; the loop covers larger appends as well.
    while (m_size + n >= capacity)
        capacity *= 2;
    m_data.resize(capacity);
}

void CZudWriter::Append(const void* bytes, size_t n) {
    if (n == 0)
        return;
    Reserve(n);
    std::memcpy(m_data.data() + m_size, bytes, n);
    m_size += n;
}

void CZudWriter::Fail(uint32_t errorId) {
    if (m_streamError == 0)
        m_streamError = errorId;
    m_lastError = errorId;
}

void CZudWriter::WriteHeader() {
    WriteU32(kMagic);
    WriteU16(kVersion);
}

void CZudWriter::BeginRecord(uint32_t tag, int32_t id) {
    assert(!IsRecordOpen() && "BeginRecord while a record is open");
    if (IsRecordOpen())
        return;
    m_recordStart = std::ptrdiff_t(m_size);
    WriteU32(tag);
    WriteU16(0);
    WriteI32(id);
}

void CZudWriter::EndRecord() {
    assert(IsRecordOpen() && "EndRecord without an open record");
    if (!IsRecordOpen())
        return;
    size_t start = size_t(m_recordStart);
    size_t length = m_size - start;
    m_recordStart = -1;
    if (length > kMaxRecordLength) {
        Fail(kErrorRecordTooLong);
        return;
    }
    m_data[start + 4] = uint8_t(length >> 8);
    m_data[start + 5] = uint8_t(length);
}

void CZudWriter::WriteBE(uint32_t value, int n) {
    assert(n == 1 || n == 2 || n == 4);
    uint8_t bytes[4];
    int count = n < 1 ? 0 : (n > 4 ? 4 : n);
    for (int i = 0; i < count; ++i)
        bytes[i] = uint8_t(value >> (8 * (count - 1 - i)));
    Append(bytes, size_t(count));
}

void CZudWriter::WriteEncodedBytes(const void* bytes, size_t count, int kind) {
    if (count > kMaxFieldCount) {
        Fail(kErrorFieldTooLong);
        return;
    }
    WriteU8(uint8_t(kind));
    WriteU16(uint16_t(count));
    Append(bytes, count);
}

void CZudWriter::WriteString(std::string_view text, int kind) {
    if (kind == kEncodingUtf8) {
        WriteEncodedBytes(text.data(), text.size(), kEncodingUtf8);
        return;
    }
    // A text of an unknown kind converts to nothing and is stored as an empty text.
    std::string utf8;
    EncodingToUtf8(text, kind, utf8);
    WriteEncodedBytes(utf8.data(), utf8.size(), kEncodingUtf8);
}

void CZudWriter::WriteRawBytes(const void* bytes, size_t count) {
    if (count > kMaxFieldCount) {
        Fail(kErrorFieldTooLong);
        return;
    }
    WriteU16(uint16_t(count));
    Append(bytes, count);
}

void CZudWriter::WriteIntVector(const std::vector<int32_t>& values) {
    if (values.size() > kMaxFieldCount) {
        Fail(kErrorFieldTooLong);
        return;
    }
    WriteU16(uint16_t(values.size()));
    for (int32_t value : values)
        WriteI32(value);
}

bool CZudWriter::SaveFile() {
    if (Failed()) {
        m_lastError = m_streamError;
        return false;
    }
    // A record still open has no length yet; saving it would write a corrupt file.
    assert(!IsRecordOpen() && "SaveFile with an open record");
    if (IsRecordOpen() || m_path.empty() || !WriteFile(m_path)) {
        m_lastError = kErrorCannotWrite;
        return false;
    }
    m_lastError = 0;
    return true;
}

bool CZudWriter::WriteFile(const std::filesystem::path& path) {
    // Write through a symbolic link to the file it names, so the link survives the rename.
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        target = std::filesystem::weakly_canonical(path, ec);
        if (ec)
            return false;
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    // The temporary file sits in the target's folder, so the rename never crosses file systems.
    static std::atomic<unsigned> s_counter{0};
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::string name = ".";
        name += target.filename().string();
        name += ".tmp-";
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(s_counter++);
        temp = folder / name;
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    // A replaced file keeps its permissions.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);

    bool ok = true;
    const uint8_t* p = m_data.data();
    size_t left = m_size;
    while (ok && left > 0) {
        ssize_t written = ::write(fd, p, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        p += written;
        left -= size_t(written);
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

size_t CZudWriter::CopyTo(CZudReader& reader) const {
    if (Failed()) {
        reader.SetBuffer({});
        return 0;
    }
    reader.SetBuffer(std::vector<uint8_t>(m_data.begin(), m_data.begin() + std::ptrdiff_t(m_size)));
    return m_size;
}

std::string CZudWriter::GetErrorMessage() const {
    if (m_lastError == 0)
        return {};
    std::string text = LoadString(m_lastError);
    size_t at = text.find("%1");
    if (at != std::string::npos)
        text.replace(at, 2, m_path.string());
    return text;
}
