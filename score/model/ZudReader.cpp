/*
 * Loads a file or takes over a writer's data, and decodes strings, byte blocks and integer lists
 * from it through a bounds-checked reader. The version must be known before any string is read,
 * since it decides the layout of string fields. Each block's length is checked against the
 * remaining bytes before use; a block that is cut short moves the position to the end and sets the
 * overrun flag. GetErrorMessage later turns a failed load or an overrun into text.
 */
#include "score/model/ZudReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "platform/StringTable.h"
#include "platform/Utf8Text.h"
#include "score/model/ZudWriter.h"

namespace {
// Files beyond this size are refused rather than read into memory: positions and lengths of a stream are
// 32-bit values in the format.
constexpr long long kMaxFileSize = 0x7FFFFFFF;
} // namespace

CZudReader::CZudReader(std::filesystem::path path, CDocumentContext* document)
    : m_path(std::move(path)), m_document(document) {}

// ReadHeader is not called on this path, so the version that string fields depend on is set here.
CZudReader::CZudReader(const CZudWriter& writer, CDocumentContext* document)
    : m_document(document), m_magic(kMagic), m_version(CZudWriter::kVersion) {
    writer.CopyTo(*this);
}

void CZudReader::SetBuffer(std::vector<uint8_t> data) {
    m_data = std::move(data);
    // m_in points into m_data, so it has to be made anew whenever the vector is replaced.
    m_in = CBoundedReader(m_data.data(), m_data.size());
}

bool CZudReader::LoadFile() {
    // Set first so that each early return counts as a failure; emptying the buffer keeps bytes of
    // a previous load from being read.
    m_loadFailed = true;
    SetBuffer({});
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_path, ec))
        return false;
    std::FILE* file = std::fopen(m_path.c_str(), "rb");
    if (!file)
        return false;
    bool ok = false;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long long size = std::ftell(file);
        // A failed ftell gives -1 and is refused here.
        if (size >= 0 && size <= kMaxFileSize && std::fseek(file, 0, SEEK_SET) == 0) {
            std::vector<uint8_t> data;
            try {
                data.resize(size_t(size));
            } catch (const std::bad_alloc&) {
                // Makes the next condition fail rather than returning, so the file is still
                // closed.
                size = -1;
            }
            // A short read is a failure, while an empty file loads as an empty buffer.
            if (size >= 0 && std::fread(data.data(), 1, data.size(), file) == data.size()) {
                SetBuffer(std::move(data));
                ok = true;
            }
        }
    }
    std::fclose(file);
    m_loadFailed = !ok;
    return ok;
}

void CZudReader::ReadHeader() {
    m_magic = ReadU32();
    m_version = ReadU16();
}

bool CZudReader::ReadStringHeader(int& kind, size_t& count) {
    kind = m_version >= kFirstVersionWithStringKind ? ReadU8() : kEncodingWindows1252;
    count = ReadU16();
    if (!m_in.CanRead(count)) {
        m_in.Skip(count); // stops at the end and sets the overrun flag
        return false;
    }
    return true;
}

std::string CZudReader::ReadString(int wantedKind) {
    std::string text;
    ReadStringField(text, wantedKind);
    return text;
}

bool CZudReader::ReadStringField(std::string& destination, int wantedKind) {
    // One byte for the kind, if the version has it, and two for the length. On any failure the
    // destination keeps its old text.
    const size_t header = m_version >= kFirstVersionWithStringKind ? 3 : 2;
    if (!m_in.CanRead(header)) {
        m_in.Skip(header); // stops at the end and sets the overrun flag
        return false;
    }
    int kind;
    size_t count;
    if (!ReadStringHeader(kind, count))
        return false;
    const auto* bytes = reinterpret_cast<const char*>(m_in.Data() + m_in.Position());
    // The whole field is passed over, even when its text ends sooner: 10 stored bytes with a zero
    // at index 2 give 2 characters and move the position by 10.
    m_in.Skip(count);
    // The stored bytes end at the first zero, as a zero-terminated text would.
    std::string_view stored(bytes, count);
    stored = stored.substr(0, std::min(stored.find('\0'), stored.size()));
    if (kind == wantedKind) {
        // UTF-8 from a file may be damaged; text in memory is always well-formed.
        if (kind == kEncodingUtf8)
            destination = ToValidUtf8(stored);
        else
            destination.assign(stored);
        return true;
    }
    std::string result;
    ConvertEncoding(stored, kind, result, wantedKind);
    destination = std::move(result);
    return true;
}

void CZudReader::ReadStringToBuffer(char* buffer, size_t width, int wantedKind) {
    int kind;
    size_t count;
    if (!ReadStringHeader(kind, count))
        return;
    size_t copied = std::min(count, width);
    if (copied > 0)
        std::memcpy(buffer, m_in.Data() + m_in.Position(), copied);
    m_in.Skip(count);
    if (kind == wantedKind || width == 0)
        return;
    // This view lies in the buffer itself, so the conversion goes to a separate string before the
    // buffer is overwritten.
    std::string_view stored(buffer, copied);
    stored = stored.substr(0, std::min(stored.find('\0'), stored.size()));
    std::string converted;
    ConvertEncoding(stored, kind, converted, wantedKind);
    // Strictly less leaves room for the closing zero: a width of 8 takes at most 7 converted
    // bytes.
    if (converted.size() < width) {
        std::memcpy(buffer, converted.data(), converted.size());
        buffer[converted.size()] = '\0';
    }
}

size_t CZudReader::ReadRawBytes(void* buffer, size_t capacity) {
    size_t count = ReadU16();
    if (!m_in.CanRead(count)) {
        m_in.Skip(count);
        return 0;
    }
    // Bytes beyond the capacity are dropped but still skipped: 20 stored and room for 16 returns
    // 16 and moves on by 20.
    size_t copied = std::min(count, capacity);
    if (copied > 0)
        std::memcpy(buffer, m_in.Data() + m_in.Position(), copied);
    m_in.Skip(count);
    return copied;
}

std::vector<uint8_t> CZudReader::ReadByteVector() {
    size_t count = ReadU16();
    if (!m_in.CanRead(count)) {
        m_in.Skip(count);
        return {};
    }
    const uint8_t* bytes = m_in.Data() + m_in.Position();
    std::vector<uint8_t> result(bytes, bytes + count);
    m_in.Skip(count);
    return result;
}

void CZudReader::ReadIntVector(std::vector<int32_t>& values) {
    size_t count = ReadU16();
    // Checked before the resize, so a damaged count does not produce a list of made-up values.
    if (!m_in.CanRead(count * 4)) {
        m_in.Skip(count * 4);
        values.clear();
        return;
    }
    values.resize(count);
    for (int32_t& value : values)
        value = ReadI32();
}

void CZudReader::SkipToRecordEnd(size_t recordStart, uint32_t recordLength) {
    // A length of 0 counts as 1, so a loop over records always gets ahead: a record at 100 ends at
    // 101 at the earliest.
    size_t end = recordStart + std::max<size_t>(recordLength, 1);
    m_in.Seek(std::min(end, m_in.Size()));
}

void CZudReader::BeginRecordWindow(size_t end) {
    size_t position = m_in.Position();
    // Replacing m_in loses its overrun flag, so an earlier overrun is saved first.
    m_overrunOutsideWindow = Overrun();
    // The window starts at the beginning of the buffer and only its end is drawn in, so positions
    // stay valid across the change.
    m_in = CBoundedReader(m_data.data(), std::min(end, m_data.size()));
    m_in.Seek(position);
}

bool CZudReader::EndRecordWindow() {
    // Has to be read before m_in is replaced, as the new reader knows nothing of an overrun in the
    // window.
    bool inside = !m_in.Overrun();
    size_t position = m_in.Position();
    m_in = CBoundedReader(m_data.data(), m_data.size());
    m_in.Seek(position);
    return inside;
}

std::string CZudReader::GetErrorMessage() const {
    // Comes first because reading the emptied buffer after a failed load would also overrun and
    // hide the real cause.
    if (m_loadFailed) {
        return LoadString(kErrorCannotRead, m_path.string());
    }
    if (Overrun())
        return LoadString(kErrorDataEndsEarly);
    return {};
}
