#pragma once

// What the instrument-table tests share: a per-user data folder and a program folder of their own for every
// test, readers over hand-made stream bytes of a chosen version, and file helpers.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "score/instruments/InstrumentFiles.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "tests/platform/TestEnvironment.h"

namespace fs = std::filesystem;

// Gives every test an empty per-user data folder ($XDG_DATA_HOME) and an empty program folder, both inside a
// temporary folder of its own. The folder goes, and the environment comes back, when the fixture is
// destroyed: after the derived fixtures' members, whose documents may still touch the user data folder as
// they go.
class InstrumentFolders : public ::testing::Test {
protected:
    void SetUp() override {
        m_home.emplace();
        fs::create_directories(UserFolder().parent_path());
        fs::create_directories(ProgramFolder());
        SetInstrumentProgramFolder(ProgramFolder());
        ResetInstrumentFileMessages();
    }
    void TearDown() override {
        SetInstrumentProgramFolder({});
        // A test may have made the user folder read-only; the folder must be removable.
        std::error_code ec;
        fs::permissions(UserFolder(), fs::perms::owner_all, fs::perm_options::add, ec);
    }

    fs::path UserFolder() const { return Root() / "data" / "Quillora"; }
    fs::path ProgramFolder() const { return Root() / "program"; }
    fs::path Root() const { return m_home->Root(); }

private:
    std::optional<CTestHome> m_home;
};

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A reader over the bytes as a stream of the version (header read, positioned after it).
class CVersionReader {
public:
    CVersionReader(uint16_t version, const std::vector<uint8_t>& bytes) {
        for (uint8_t byte : std::vector<uint8_t>{'Z', 'U', 'D', ' ', uint8_t(version >> 8), uint8_t(version)})
            m_writer.WriteU8(byte);
        for (uint8_t byte : bytes)
            m_writer.WriteU8(byte);
        m_reader = std::make_unique<CZudReader>(m_writer, nullptr);
        m_reader->ReadHeader();
    }
    CZudReader& operator*() { return *m_reader; }
    CZudReader* operator->() { return m_reader.get(); }

private:
    CZudWriter m_writer;
    std::unique_ptr<CZudReader> m_reader;
};

inline std::vector<uint8_t> Written(const CZudWriter& writer) {
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

// Stream bytes written by hand, big-endian, as the format tables give them.
struct CBytes {
    std::vector<uint8_t> bytes;

    CBytes& U8(uint32_t value) {
        bytes.push_back(uint8_t(value));
        return *this;
    }
    CBytes& U16(uint32_t value) { return U8(value >> 8).U8(value); }
    CBytes& U32(uint32_t value) { return U16(value >> 16).U16(value); }
    CBytes& Zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    CBytes& Chars(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // An encoded string: kind, u16 count, the bytes.
    CBytes& String(uint8_t kind, const std::string& text) {
        return U8(kind).U16(uint32_t(text.size())).Chars(text);
    }
    CBytes& Raw(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};
