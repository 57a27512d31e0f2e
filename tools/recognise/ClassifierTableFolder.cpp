/*
 * Loads replacement tables for the classifier nets from a folder and serves them by net name, with
 * the compiled-in tables behind them. Read goes through the library's nets by index, takes the
 * file name and exact byte size from each net, and fills m_tables; GetNetTable answers from that
 * map. The map is filled before the object is handed out and not changed afterwards, so a span
 * into it holds as long as the object lives.
 */
#include "tools/recognise/ClassifierTableFolder.h"

#include <bit>
#include <fstream>

#include "recognition/classifiers/SagacorNets.h"

namespace fs = std::filesystem;

// The tables are little-endian floats, read as they lie.
static_assert(std::endian::native == std::endian::little);

std::unique_ptr<CClassifierTableFolder> CClassifierTableFolder::Read(const fs::path& folder,
                                                                     std::string& error) {
    std::error_code fsError;
    if (!fs::is_directory(folder, fsError)) {
        error = folder.string() + ": not a folder";
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. A later early return frees the
    // partly filled object.
    std::unique_ptr<CClassifierTableFolder> tables(new CClassifierTableFolder);
    // The nets' names and class counts, from a library of the program's own.
    const sagacor::Sagacor library(tables.get());
    // The search goes by net, so a file that bears no net's name is passed over without an error.
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
        const sagacor::ClassListNet& net = library.GetNet(i);
        const fs::path path = folder / (std::string(net.GetName()) + ".bin");
        if (!fs::exists(path, fsError))
            continue;
        // A net of 1000 floats needs exactly 4000 bytes; 3996 and 4004 are both refused.
        const uintmax_t expected = uintmax_t(sagacor::NetTableFloats(net.GetOutputCount())) * sizeof(float);
        const uintmax_t size = fs::is_regular_file(path, fsError) ? fs::file_size(path, fsError) : 0;
        if (fsError || size != expected) {
            error = path.string() + ": " +
                    (fsError ? "cannot be read" : "has " + std::to_string(size) + " bytes") +
                    "; the net's table has " + std::to_string(expected);
            return nullptr;
        }
        std::vector<float> table(size_t(expected / sizeof(float)));
        std::ifstream file(path, std::ios::binary);
        if (!file.read(reinterpret_cast<char*>(table.data()), std::streamsize(expected))) {
            error = path.string() + ": cannot be read";
            return nullptr;
        }
        tables->m_tables.emplace(std::string(net.GetName()), std::move(table));
    }
    if (tables->m_tables.empty()) {
        error = folder.string() + ": holds no net's table (<net name>.bin)";
        return nullptr;
    }
    return tables;
}

std::span<const float> CClassifierTableFolder::GetNetTable(std::string_view name) const {
    const auto found = m_tables.find(name);
    return found != m_tables.end() ? std::span<const float>(found->second) : m_compiled.GetNetTable(name);
}
