#pragma once

#include <cstdint>

struct PageImage;

// A list of page images, one per page of a file. The shell owns its records and their pixels; a record taken
// with GetShellImage stays the shell's.
struct ImageShell {
    int32_t count = 0;
    int32_t capacity = 0;
    PageImage** images = nullptr; // count records, each allocated by the shell
};

// An empty shell, or null when memory runs out.
ImageShell* NewShell();
// Appends a new record that takes image's header block (pixels included) and fields; image is left empty,
// so the caller may still free it. 0, or -1 when the shell cannot grow (the error hook is told first; image
// is then unchanged) or an argument is missing.
int PutInShell(ImageShell* shell, PageImage* image);
// The i-th record, or null when i is out of range.
PageImage* GetShellImage(const ImageShell* shell, int32_t i);
// Frees every record with its data, the array and the shell.
void FreeShell(ImageShell* shell);
