#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/classifiers/Sagacor.h"

// The classifier nets' tables of one recognition run of a tool: each net's file <name>.bin of a folder where
// the folder has one ("wholeNotesOnLinesNet.bin"), the compiled-in table otherwise. New tables can so be
// measured before they are built into the program.
class CClassifierTableFolder final : public sagacor::INetTableSource {
public:
    // Reads the folder's table files. Null with a one-line `error` when the folder cannot be read, holds no
    // net's table, or a table file is not exactly as long as its net's table.
    static std::unique_ptr<CClassifierTableFolder> Read(const std::filesystem::path& folder,
                                                        std::string& error);

    std::span<const float> GetNetTable(std::string_view name) const override;
    // True when the folder held the net's table file, false when the net falls back to its compiled-in table.
    bool HoldsTable(std::string_view name) const { return m_tables.contains(name); }

private:
    CClassifierTableFolder() = default;

    std::map<std::string, std::vector<float>, std::less<>> m_tables;
    sagacor::CompiledNetTables m_compiled;
};
