#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class QImage;
class QPainter;

// Shell services that need Qt: the clipboard, the folder chooser, transparent bitmap drawing, the font
// families of the display and raw program resources.

// Puts the text on the clipboard as plain text; false when there is no clipboard.
bool CopyTextToClipboard(const std::string& text);
// The clipboard's plain text; empty when there is none.
std::string GetClipboardText();

// A device-independent bitmap (a 40-byte or longer info header, the colour table for up to 8 bits per pixel,
// then the bits) turned into an image. Uncompressed 1, 4, 8, 24 and 32 bits per pixel are read; anything
// else, and any size that does not fit the given bytes, gives a null image.
QImage DibToImage(const uint8_t* header, size_t headerSize, const uint8_t* bits, size_t bitsSize);
// Puts such a bitmap on the clipboard as an image; false when it cannot be read or there is no clipboard.
bool CopyDibToClipboard(const uint8_t* header, size_t headerSize, const uint8_t* bits, size_t bitsSize);

// Asks for a folder with the string as title, starting at path: 1 with path set to the chosen folder, 2 when
// cancelled (path unchanged). The scripted answerer (platform/UiRequests.h) answers in tests.
int BrowseForFolder(uint32_t titleStringId, std::string& path);

// Draws the part of bitmap at (sourceX, sourceY) of width × height onto the painter at (x, y), leaving the
// destination untouched where the bitmap has the transparent colour (0xRRGGBB). The bitmap is not changed.
void DrawTransparentBitmap(QPainter& painter, const QImage& bitmap, int x, int y, int width, int height,
                           uint32_t transparentColour, int sourceX, int sourceY);

// Clears the list and appends every font family that has a Latin writing system.
void ListFontFamilies(std::vector<std::string>& list);

// A raw program resource, compiled in through the Qt resource system under ":/rcdata/<id>".
class CResourceData {
public:
    CResourceData() = default;
    // Loads at once; see Load.
    CResourceData(uint32_t id, void* buffer = nullptr, uint32_t bufferSize = 0) {
        Load(id, buffer, bufferSize);
    }
    // Frees the previous resource and loads the new one; with a buffer, zero-fills bufferSize bytes of it and
    // copies min(bufferSize, size) bytes. Answers the size (0 when there is no such resource).
    uint32_t Load(uint32_t id, void* buffer = nullptr, uint32_t bufferSize = 0);
    void Free();
    const uint8_t* GetData() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    uint32_t GetSize() const { return uint32_t(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
};
