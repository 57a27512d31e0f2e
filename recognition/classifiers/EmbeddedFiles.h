#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// Binary files compiled into a program by quillora_embed_files (cmake/EmbedFiles.cmake). Each call of it
// defines one directory symbol, declared by its users as
//
//   extern "C" const unsigned char <symbol>[];
//
// which holds the count of files, then per file the offsets of its name and its bytes from the directory's
// start and its length (all int64), followed by the names and the files' bytes, each file 8-byte aligned.
// A file's name is its file name without the last extension ("text-tree" for "text-tree.bin").

// The bytes of the file called name in directory, read-only and 8-byte aligned; empty when there is none.
std::span<const std::byte> FindEmbeddedFile(const unsigned char* directory, std::string_view name);

// The trained classifier table called name (resources/classifiers/<name>.bin as it was at build time), or
// an empty span when the file was absent.
std::span<const std::byte> FindClassifierTable(std::string_view name);
