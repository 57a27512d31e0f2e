#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The shape of the character classifier tree: its 133 nodes, each a two-class linear support-vector
// machine. The 66 inner nodes route a glyph to one of their two children; each of the 67 leaves confirms its
// class or doubts it (its other side is named "*").
//
// The rows are in the order of the models in the stored tree table: the inner nodes first, then the leaves.
// The tree loader and the trainer both take the order from here.
struct SvmNodeRow {
    std::string_view name; // the node's own name ("CSVM66", "CSVM_A", "CSVMsa")
    // Per side: at an inner node the name of the child node; at a leaf the class name or "*".
    std::string_view side0;
    std::string_view side1;
    int32_t label0; // the class label the node's model gives to side 0
    int32_t label1; // the class label the node's model gives to side 1
};

inline constexpr int32_t kCharClassifierInnerNodeCount = 66;
inline constexpr int32_t kCharClassifierLeafCount = 67;
inline constexpr int32_t kCharClassifierNodeCount = kCharClassifierInnerNodeCount + kCharClassifierLeafCount;

// The nodes in stored-table order.
inline constexpr std::array<SvmNodeRow, kCharClassifierNodeCount> kCharClassifierNodes = {{
    {"CSVM01", "CSVM1", "CSVM_I", 1, 2},
    {"CSVM02", "CSVM_H", "CSVMn", 5, 4},
    {"CSVM03", "CSVM01", "CSVMl", 1, 2},
    {"CSVM04", "CSVM17", "CSVMh", 8, 9},
    {"CSVM05", "CSVM03", "CSVMi", 10, 11},
    {"CSVM06", "CSVM02", "CSVMu", 12, 13},
    {"CSVM07", "CSVM05", "CSVMj", 14, 15},
    {"CSVM08", "CSVM07", "CSVMt", 16, 17},
    {"CSVM09", "CSVM_B", "CSVM_R", 18, 19},
    {"CSVM10", "CSVM08", "CSVMse", 20, 21},
    {"CSVM11", "CSVMsh", "CSVMsn", 22, 23},
    {"CSVM12", "CSVM10", "CSVM_J", 24, 25},
    {"CSVM13", "CSVM_M", "CSVMw", 27, 26},
    {"CSVM14", "CSVM12", "CSVMss", 28, 29},
    {"CSVM15", "CSVM_F", "CSVMp", 31, 30},
    {"CSVM16", "CSVM14", "CSVMsr", 32, 33},
    {"CSVM17", "CSVMb", "CSVMsf", 34, 35},
    {"CSVM18", "CSVM06", "CSVM09", 36, 37},
    {"CSVM19", "CSVM15", "CSVMr", 38, 39},
    {"CSVM20", "CSVM13", "CSVM18", 41, 40},
    {"CSVM21", "CSVM19", "CSVM_E", 42, 43},
    {"CSVM22", "CSVM16", "CSVMsj", 44, 45},
    {"CSVM23", "CSVM20", "CSVM_D", 46, 47},
    {"CSVM24", "CSVM22", "CSVMsl", 48, 49},
    {"CSVM25", "CSVM2", "CSVMz", 50, 51},
    {"CSVM26", "CSVM_Y", "CSVMv", 53, 52},
    {"CSVM27", "CSVM23", "CSVM6", 55, 54},
    {"CSVM28", "CSVM7", "CSVM_T", 56, 57},
    {"CSVM29", "CSVM21", "CSVM27", 59, 58},
    {"CSVM30", "CSVM28", "CSVM29", 61, 60},
    {"CSVM31", "CSVM11", "CSVM24", 63, 62},
    {"CSVM32", "CSVMf", "CSVMy", 64, 65},
    {"CSVM33", "CSVM04", "CSVM30", 67, 66},
    {"CSVM34", "CSVM32", "CSVM67", 69, 68},
    {"CSVM35", "CSVM8", "CSVMs", 70, 71},
    {"CSVM36", "CSVM_G", "CSVM_Q", 72, 73},
    {"CSVM37", "CSVM34", "CSVMk", 74, 75},
    {"CSVM38", "CSVM35", "CSVM5", 77, 76},
    {"CSVM39", "CSVMd", "CSVMq", 78, 79},
    {"CSVM41", "CSVM31", "CSVM37", 80, 81},
    {"CSVM42", "CSVM38", "CSVM41", 83, 82},
    {"CSVM43", "CSVM42", "CSVMg", 84, 85},
    {"CSVM44", "CSVM36", "CSVMo", 87, 86},
    {"CSVM45", "CSVM43", "CSVMc", 88, 89},
    {"CSVM46", "CSVM44", "CSVM45", 91, 90},
    {"CSVM47", "CSVM46", "CSVMm", 4, 5},
    {"CSVM48", "CSVM47", "CSVM9", 6, 7},
    {"CSVM49", "CSVM_K", "CSVMx", 9, 8},
    {"CSVM50", "CSVM48", "CSVMa", 10, 11},
    {"CSVM51", "CSVM50", "CSVMe", 1, 2},
    {"CSVM52", "CSVM51", "CSVMsa", 4, 5},
    {"CSVM53", "CSVM26", "CSVM52", 7, 6},
    {"CSVM54", "CSVM53", "CSVM_N", 8, 9},
    {"CSVM55", "CSVM3", "CSVM54", 11, 10},
    {"CSVM56", "CSVM49", "CSVM55", 13, 12},
    {"CSVM57", "CSVM56", "CSVMsi", 14, 15},
    {"CSVM58", "CSVM39", "CSVM_A", 16, 17},
    {"CSVM59", "CSVM57", "CSVM58", 18, 19},
    {"CSVM60", "CSVM59", "CSVMsq", 20, 21},
    {"CSVM61", "CSVM25", "CSVM60", 23, 22},
    {"CSVM62", "CSVM61", "CSVM_L", 24, 25},
    {"CSVM63", "CSVM4", "CSVM62", 27, 26},
    {"CSVM64", "CSVMsm", "CSVMst", 28, 29},
    {"CSVM65", "CSVM63", "CSVMsd", 30, 31},
    {"CSVM66", "CSVM64", "CSVM65", 33, 32},
    {"CSVM67", "CSVM33", "CSVMgs", 1, 2},
    {"CSVM1", "1", "*", 1, 2},
    {"CSVM2", "2", "*", 3, 86},
    {"CSVM3", "3", "*", 4, 87},
    {"CSVM4", "4", "*", 5, 88},
    {"CSVM5", "5", "*", 6, 89},
    {"CSVM6", "6", "*", 7, 90},
    {"CSVM7", "7", "*", 8, 91},
    {"CSVM8", "8", "*", 9, 92},
    {"CSVM9", "9", "*", 10, 93},
    {"CSVM_A", "_A", "*", 51, 69},
    {"CSVM_B", "_B", "*", 52, 70},
    {"CSVM_D", "_D", "*", 53, 71},
    {"CSVM_E", "_E", "*", 54, 72},
    {"CSVM_F", "_F", "*", 55, 73},
    {"CSVM_G", "_G", "*", 56, 74},
    {"CSVM_H", "_H", "*", 57, 75},
    {"CSVM_I", "_I", "*", 58, 76},
    {"CSVM_J", "_J", "*", 59, 77},
    {"CSVM_K", "_K", "*", 60, 78},
    {"CSVM_L", "_L", "*", 61, 79},
    {"CSVM_M", "_M", "*", 62, 80},
    {"CSVM_N", "_N", "*", 63, 81},
    {"CSVM_Q", "_Q", "*", 64, 82},
    {"CSVM_R", "_R", "*", 65, 83},
    {"CSVM_T", "_T", "*", 66, 84},
    {"CSVM_Y", "_Y", "*", 68, 133},
    {"CSVMa", "a", "*", 11, 94},
    {"CSVMb", "b", "*", 12, 95},
    {"CSVMc", "c", "*", 13, 96},
    {"CSVMd", "d", "*", 14, 97},
    {"CSVMe", "e", "*", 1, 2},
    {"CSVMf", "f", "*", 16, 99},
    {"CSVMg", "g", "*", 17, 100},
    {"CSVMgs", "*", "gs", 116, 50},
    {"CSVMh", "h", "*", 18, 101},
    {"CSVMi", "i", "*", 19, 102},
    {"CSVMj", "j", "*", 20, 103},
    {"CSVMk", "k", "*", 21, 104},
    {"CSVMl", "l", "*", 2, 4},
    {"CSVMm", "m", "*", 43, 44},
    {"CSVMn", "n", "*", 24, 107},
    {"CSVMo", "*", "o", 91, 25},
    {"CSVMp", "*", "p", 109, 26},
    {"CSVMq", "*", "q", 110, 27},
    {"CSVMr", "*", "r", 111, 28},
    {"CSVMs", "*", "s", 112, 29},
    {"CSVMsa", "*", "sa", 113, 30},
    {"CSVMsd", "*", "sd", 8, 7},
    {"CSVMse", "*", "se", 115, 32},
    {"CSVMsf", "*", "sf", 116, 33},
    {"CSVMsh", "*", "sh", 117, 34},
    {"CSVMsi", "*", "si", 118, 35},
    {"CSVMsj", "*", "sj", 119, 36},
    {"CSVMsl", "*", "sl", 120, 37},
    {"CSVMsm", "*", "sm", 121, 38},
    {"CSVMsn", "*", "sn", 122, 39},
    {"CSVMsq", "*", "sq", 123, 40},
    {"CSVMsr", "*", "sr", 107, 41},
    {"CSVMss", "*", "ss", 125, 42},
    {"CSVMst", "*", "st", 126, 43},
    {"CSVMt", "*", "t", 102, 101},
    {"CSVMu", "*", "u", 111, 45},
    {"CSVMv", "*", "v", 129, 46},
    {"CSVMw", "*", "w", 130, 47},
    {"CSVMx", "*", "x", 131, 48},
    {"CSVMy", "*", "y", 115, 49},
    {"CSVMz", "*", "z", 133, 50},
}};

// The row index of the node called name, or -1.
constexpr int32_t FindCharClassifierNode(std::string_view name) {
    for (int32_t i = 0; i < kCharClassifierNodeCount; ++i)
        if (kCharClassifierNodes[size_t(i)].name == name)
            return i;
    return -1;
}

// The root, which builds the whole tree.
inline constexpr int32_t kCharClassifierRootNode = FindCharClassifierNode("CSVM66");

namespace char_classifier_detail {

constexpr std::array<std::array<int32_t, 2>, kCharClassifierNodeCount> FindChildren() {
    std::array<std::array<int32_t, 2>, kCharClassifierNodeCount> children{};
    for (size_t i = 0; i < children.size(); ++i)
        children[i] = {FindCharClassifierNode(kCharClassifierNodes[i].side0),
                       FindCharClassifierNode(kCharClassifierNodes[i].side1)};
    return children;
}

inline constexpr auto kChildren = FindChildren();

// Every node but the root is the child of exactly one node, and the inner nodes come first.
constexpr bool IsOneTree() {
    std::array<int32_t, kCharClassifierNodeCount> parents{};
    for (size_t i = 0; i < kChildren.size(); ++i) {
        const bool inner = int32_t(i) < kCharClassifierInnerNodeCount;
        for (int32_t child : kChildren[i]) {
            if ((child >= 0) != inner)
                return false;
            if (child >= 0)
                ++parents[size_t(child)];
        }
    }
    for (size_t i = 0; i < parents.size(); ++i)
        if (parents[i] != (int32_t(i) == kCharClassifierRootNode ? 0 : 1))
            return false;
    return true;
}

static_assert(IsOneTree());

} // namespace char_classifier_detail

// The row index of the child on side (0 or 1) of row node, or -1 at a leaf.
constexpr int32_t GetCharClassifierChild(int32_t node, int side) {
    return char_classifier_detail::kChildren[size_t(node)][side == 0 ? 0 : 1];
}
