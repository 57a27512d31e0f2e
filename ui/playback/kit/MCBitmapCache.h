#pragma once

#include <QImage>
#include <cstdint>
#include <map>
#include <memory>

class QCursor;
class QSize;

// One loaded picture of the program's resources and its size in pixels.
class CMCBitmap {
public:
    QImage bitmap;
    int32_t width = 0;
    int32_t height = 0;
};

// The process-wide cache of the control kit's pictures and cursors by resource id: each is loaded once, on
// first use, and shared by every control that shows it; entries stay until the program ends. Controls keep
// plain pointers into it.
class CMCBitmapCache {
public:
    ~CMCBitmapCache();

    // The picture of that id, or null when the program has none (nothing is then entered). Writes its width
    // and height into size when one is given.
    static const QImage* GetBitmap(uint32_t id, QSize* size = nullptr);
    // The cursor of that id, or null when the program has none.
    static const QCursor* GetCursor(uint32_t id);
    // Deletes every cached picture and cursor.
    static void FreeAll();

    // Whether an id has an entry (a picture that loaded).
    static bool HasBitmap(uint32_t id);

private:
    static CMCBitmapCache& Instance();

    std::map<uint32_t, std::unique_ptr<CMCBitmap>> m_bitmaps;
    std::map<uint32_t, std::unique_ptr<QCursor>> m_cursors;
};
