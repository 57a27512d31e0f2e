/*
 * Looks files up by name with a linear search through a directory compiled into the program, and
 * answers views into that memory without copying the bytes.
 */
#include "recognition/classifiers/EmbeddedFiles.h"

#include <cstdint>
#include <cstring>

// The recognition library's own directory: resources/classifiers.
extern "C" const unsigned char quillora_classifier_tables[];

std::span<const std::byte> FindEmbeddedFile(const unsigned char* directory, std::string_view name) {
    const auto readWord = [directory](size_t index) {
        int64_t word = 0;
        std::memcpy(&word, directory + index * sizeof(word), sizeof(word));
        return word;
    };
    const int64_t count = readWord(0);
    for (int64_t i = 0; i < count; ++i) {
        // Word 0 is the count and each file takes three words, so file 2 has its entry at word 7.
        const size_t entry = 1 + size_t(i) * 3;
        const char* fileName = reinterpret_cast<const char*>(directory + readWord(entry));
        // The comparison reads the stored name up to its terminating zero.
        if (name == fileName) {
            const auto* data = reinterpret_cast<const std::byte*>(directory + readWord(entry + 1));
            return {data, size_t(readWord(entry + 2))};
        }
    }
    return {};
}

std::span<const std::byte> FindClassifierTable(std::string_view name) {
    return FindEmbeddedFile(quillora_classifier_tables, name);
}
