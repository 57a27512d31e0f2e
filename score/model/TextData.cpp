/*
 * Keeps the lines and the style of a text and edits, reads and writes them. Positions arrive as
 * characters, so InsertChar, DeleteChar and SplitLine turn them into byte offsets with Utf8Offset
 * before they touch a string. Text passed to the line constructor, SetLines or InsertChar goes
 * through ToValidUtf8 first. SetLines and Read can leave no lines at all, and the other methods
 * cope with that.
 */
#include "score/model/TextData.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/Utf8Text.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {
// The style index is stored as u16.
constexpr int32_t kMaxStyle = 0xFFFF;
// The smallest encoded string: kind byte and u16 length.
constexpr size_t kMinStringBytes = 3;
} // namespace

CTextData::CTextData() : m_lines(1) {}

CTextData::CTextData(std::string line, int32_t style) : m_lines{ToValidUtf8(line)} {
    SetStyle(style);
}

std::string CTextData::GetLine(int32_t n) const {
    // Without lines the upper bound below would be -1, and std::clamp requires it not to be less
    // than the lower bound.
    if (m_lines.empty())
        return {};
    return m_lines[size_t(std::clamp(n, 0, GetLineCount() - 1))];
}

void CTextData::SetLines(std::vector<std::string> lines) {
    for (std::string& line : lines)
        line = ToValidUtf8(line);
    m_lines = std::move(lines);
}

int32_t CTextData::GetLineLength(int32_t n) const {
    return IsValidLine(n) ? int32_t(Utf8Length(m_lines[size_t(n)])) : 0;
}

void CTextData::SetStyle(int32_t style) {
    m_style = std::clamp(style, 0, kMaxStyle);
}

void CTextData::InsertChar(int32_t line, int32_t position, const std::string& character) {
    // A position equal to the length is valid here and appends; DeleteChar rejects it because no
    // character stands there.
    if (!IsValidLine(line) || position < 0 || position > GetLineLength(line))
        return;
    std::string& text = m_lines[size_t(line)];
    text.insert(Utf8Offset(text, position), ToValidUtf8(character));
}

void CTextData::DeleteChar(int32_t line, int32_t position) {
    if (!IsValidLine(line) || position < 0 || position >= GetLineLength(line))
        return;
    std::string& text = m_lines[size_t(line)];
    const size_t begin = Utf8Offset(text, position);
    // In "aéb" position 1 lies between byte offsets 1 and 3, so two bytes go.
    text.erase(begin, Utf8Offset(text, int64_t(position) + 1) - begin);
}

void CTextData::SplitLine(int32_t line, int32_t position) {
    if (!IsValidLine(line) || position < 0 || position > GetLineLength(line))
        return;
    std::string& text = m_lines[size_t(line)];
    const size_t offset = Utf8Offset(text, position);
    std::string rest = text.substr(offset);
    text.erase(offset);
    // The tail was copied out first, and text is not used after this insert, which may move the
    // strings and leave the reference dangling.
    m_lines.insert(m_lines.begin() + line + 1, std::move(rest));
}

void CTextData::JoinLines(int32_t line) {
    if (!IsValidLine(line) || !IsValidLine(line + 1))
        return;
    m_lines[size_t(line)] += m_lines[size_t(line) + 1];
    m_lines.erase(m_lines.begin() + line + 1);
}

bool CTextData::IsEmpty() const {
    return std::all_of(m_lines.begin(), m_lines.end(), [](const std::string& line) { return line.empty(); });
}

void CTextData::Read(CZudReader& reader) {
    reader.ReadBE(m_style, 2);
    uint16_t count = 0;
    if (!reader.ReadField(count))
        return;
    // A count that the rest of the record cannot hold allocates nothing.
    if (size_t(count) * kMinStringBytes > reader.Remaining()) {
        m_lines.clear();
        reader.Skip(reader.Remaining());
        return;
    }
    m_lines.assign(count, std::string());
    for (std::string& line : m_lines)
        line = reader.ReadString();
}

void CTextData::Write(CZudWriter& writer) const {
    writer.WriteU16(uint16_t(m_style));
    writer.WriteU16(uint16_t(std::min<size_t>(m_lines.size(), 0xFFFF)));
    // The loop stops at the same 65535 as the count, so the count matches the strings that follow.
    for (size_t i = 0; i < m_lines.size() && i < 0xFFFF; ++i)
        writer.WriteString(m_lines[i]);
}
