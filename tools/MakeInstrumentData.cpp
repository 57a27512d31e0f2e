// Writes the shipped binary instrument data from its text form, with the model's own writers:
//   quillora_make_instrument_data <source folder> <output folder>
// reads <source>/Quillr.tsl.txt and <source>/Style/*.qld.txt and writes <output>/Quillr.tsl and
// <output>/Style/*.qld. See resources/instruments/source/README.md for the text forms.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "score/instruments/DrumStyle.h"
#include "score/instruments/TextStyle.h"

namespace fs = std::filesystem;

namespace {

// Turns a text list of text styles and a folder of drum style texts into binary files. Both makers
// take their input from Lines, which drops blank lines, lines starting with '#' and a trailing
// carriage return, then fill model objects and let those produce the bytes. Output is gathered in
// memory and written only after the whole source has parsed, so a rejected line leaves that target
// untouched. main makes the library first and stops at the first failure.
std::vector<std::string> Lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

// Empty fields between separators are kept, but a separator at the very end adds none: "a||b"
// gives three fields and "a|b|" gives two.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, separator);)
        fields.push_back(field);
    return fields;
}

// Creates the target folder when needed. Binary mode keeps bytes that look like line ends from
// being translated on platforms that do so.
bool Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

bool MakeLibrary(const fs::path& source, const fs::path& target) {
    // The length is passed because the header contains zero bytes; without it the string would end
    // after "QTSL".
    std::string bytes("QTSL\0\0\0\1", 8);
    for (const std::string& line : Lines(source)) {
        const std::vector<std::string> f = Split(line, '|');
        if (f.size() != 8) {
            std::fprintf(stderr, "%s: a style needs 8 fields: %s\n", source.c_str(), line.c_str());
            return false;
        }
        tagETextStyle style;
        style.SetName(f[0]);
        style.font.height = std::stoi(f[1]);
        style.font.weight = std::stoi(f[2]);
        style.font.italic = uint8_t(std::stoi(f[3]));
        style.font.underline = uint8_t(std::stoi(f[4]));
        style.font.charSet = uint8_t(std::stoi(f[5]));
        style.SetFaceName(f[6]);
        // The colour is read as hexadecimal, unlike the decimal fields before it: "FF" gives 255.
        style.colour = uint32_t(std::stoul(f[7], nullptr, 16));
        const auto record = style.ToLibraryRecord();
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return Write(target, bytes);
}

bool MakeStyle(const fs::path& source, const fs::path& target) {
    CDrumStyle style;
    for (const std::string& line : Lines(source)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        int a = 0, b = 0, c = 0, d = 0, e = 0, g = 0;
        // A number is read only once the keyword matches, and a missing or unreadable one makes
        // the condition false, so the line falls through to the error branch. "event 1 2 0 36 120
        // 100" gives measure 1, beat 2, fraction 0, key 36, duration 120 and velocity 100.
        if (word == "genre" && in >> a) {
            style.SetGenre(uint8_t(a));
        } else if (word == "beats" && in >> a) {
            style.SetBeats(uint16_t(a));
        } else if (word == "measures" && in >> a) {
            style.SetMeasures(uint16_t(a));
        } else if (word == "event" && in >> a >> b >> c >> d >> e >> g) {
            CDrumEvent event;
            event.measure = uint16_t(a);
            event.beat = uint8_t(b);
            event.fraction = uint16_t(c);
            event.key = uint8_t(d);
            event.duration = uint16_t(e);
            event.velocity = uint8_t(g);
            style.AddEvent(event);
        } else {
            std::fprintf(stderr, "%s: cannot read: %s\n", source.c_str(), line.c_str());
            return false;
        }
    }
    return Write(target, style.ToFileBytes());
}

} // namespace

// Returns 2 for a wrong argument count, 1 when a file could not be made and 0 on success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source folder> <output folder>\n", argv[0]);
        return 2;
    }
    const fs::path source = argv[1];
    const fs::path output = argv[2];
    if (!MakeLibrary(source / "Quillr.tsl.txt", output / "Quillr.tsl"))
        return 1;
    std::vector<fs::path> styles;
    for (const auto& entry : fs::directory_iterator(source / "Style"))
        if (entry.path().extension() == ".txt")
            styles.push_back(entry.path());
    // Directory iteration has no defined order; sorting makes each run process the files, and so
    // meet the first error, in the same order.
    std::sort(styles.begin(), styles.end());
    for (const fs::path& path : styles) {
        // "Rock.qld.txt" becomes "Rock.qld".
        if (!MakeStyle(path, output / "Style" / path.stem()))
            return 1;
    }
    return 0;
}
