/*
 * Supplies the compiled-in classifier tables by name and checks stored tables before they are used
 * in place. The tree reader carries one offset through the models in row order, so a misread model
 * would misplace all later ones.
 */
#include "recognition/classifiers/CharClassifierTables.h"

#include "recognition/classifiers/EmbeddedFiles.h"

std::span<const std::byte> CCompiledCharClassifierTables::GetTreeTable() const {
    return FindClassifierTable("text-tree");
}

std::span<const std::byte> CCompiledCharClassifierTables::GetRangeTable() const {
    return FindClassifierTable("text-ranges");
}

bool ReadCharClassifierTree(std::span<const std::byte> table,
                            std::array<SvmNodeModel, kCharClassifierNodeCount>& models) {
    size_t offset = 0;
    for (size_t i = 0; i < models.size(); ++i) {
        SvmNodeModel& model = models[i];
        if (!ReadSvmNodeModel(table, offset, model))
            return false;
        // The model's labels are the node's side labels, in either order.
        const SvmNodeRow& row = kCharClassifierNodes[i];
        const int32_t a = model.labels[0];
        const int32_t b = model.labels[1];
        // Row CSVM02 has labels 5 and 4, so a model storing 4, 5 passes as well.
        if (!((a == row.label0 && b == row.label1) || (a == row.label1 && b == row.label0)))
            return false;
    }
    // Bytes left over after the last model also reject the table.
    return offset == table.size();
}

std::span<const int32_t> ReadCharClassRanges(std::span<const std::byte> table) {
    // The alignment check is needed because the bytes are read directly as int32_t, without
    // copying.
    if (table.size() != kCharClassRangeTableSize ||
        reinterpret_cast<uintptr_t>(table.data()) % alignof(int32_t) != 0)
        return {};
    return {reinterpret_cast<const int32_t*>(table.data()), table.size() / sizeof(int32_t)};
}
