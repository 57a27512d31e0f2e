// Build tool: turns the string files of resources/strings/ into a C++ source holding the id -> text table
// that LoadString (platform/StringTable.h) searches. The line format is described in
// resources/strings/README.md. Any fault in a file stops the build with the file name and line number.
//
// Usage: quillora_string_table_compiler <output.cpp> <strings.txt>...

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SSourceText {
    std::string text;
    std::string location; // "file:line", for duplicate reports
};

// True when the bytes form valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Parses one file into the table. Returns false after printing a message on the first fault.
bool ParseFile(const std::string& path, std::map<uint32_t, SSourceText>& table) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << path << ": cannot open\n";
        return false;
    }
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::string where = path + ":" + std::to_string(lineNumber);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A byte-order mark that some editors put at the start of a UTF-8 file is not part of the first line.
        if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        if (line.empty() || line[0] == '#')
            continue;
        if (!IsValidUtf8(line)) {
            std::cerr << where << ": the line is not valid UTF-8\n";
            return false;
        }
        size_t pos = 0;
        uint64_t id = 0;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
            id = id * 10 + uint64_t(line[pos] - '0');
            if (id > 0xFFFFFFFFu) {
                std::cerr << where << ": the id does not fit in 32 bits\n";
                return false;
            }
            ++pos;
        }
        if (pos == 0 || pos >= line.size() || line[pos] != '\t') {
            std::cerr << where << ": expected <id><TAB><text>\n";
            return false;
        }
        ++pos;
        std::string text;
        for (; pos < line.size(); ++pos) {
            char c = line[pos];
            if (c != '\\') {
                text += c;
                continue;
            }
            if (pos + 1 >= line.size()) {
                std::cerr << where << ": the line ends with a lone backslash\n";
                return false;
            }
            char e = line[++pos];
            if (e == 'n')
                text += '\n';
            else if (e == 'r')
                text += '\r';
            else if (e == 't')
                text += '\t';
            else if (e == '\\')
                text += '\\';
            else {
                std::cerr << where << ": unknown escape \\" << e << "\n";
                return false;
            }
        }
        auto key = uint32_t(id);
        auto found = table.find(key);
        if (found != table.end()) {
            std::cerr << where << ": id " << key << " is already defined at " << found->second.location
                      << "\n";
            return false;
        }
        table.emplace(key, SSourceText{std::move(text), where});
    }
    return true;
}

// Writes a text as a C++ string literal; every byte outside printable ASCII becomes a three-digit octal
// escape, which cannot run into the following character.
std::string Literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\' || c == '?') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " <output.cpp> <strings.txt>...\n";
        return 2;
    }
    std::map<uint32_t, SSourceText> table;
    for (int i = 2; i < argc; ++i) {
        if (!ParseFile(argv[i], table))
            return 1;
    }

    std::ostringstream out;
    out << "// Generated from resources/strings/*.txt by quillora_string_table_compiler. Do not edit.\n"
        << "#include \"platform/StringTable.h\"\n\n"
        << "namespace string_table_detail {\n"
        << "namespace {\n"
        << "const SStringTableEntry kEntries[] = {\n";
    for (const auto& [id, source] : table)
        out << "    {" << id << "u, " << Literal(source.text) << ", " << source.text.size() << "u},\n";
    out << "    {0u, \"\", 0u}, // end marker, not counted\n"
        << "};\n"
        << "} // namespace\n\n"
        << "const SStringTableEntry* const kStringTableEntries = kEntries;\n"
        << "const size_t kStringTableCount = " << table.size() << ";\n"
        << "} // namespace string_table_detail\n";

    std::string content = out.str();
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << content;
    file.close();
    if (!file) {
        std::cerr << argv[1] << ": cannot write\n";
        return 1;
    }
    return 0;
}
