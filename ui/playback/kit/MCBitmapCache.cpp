/*
 * Looks up pictures and cursors by resource id and loads them on a miss. The static functions work
 * on one instance, made at the first call, whose two maps own the entries. Each entry sits behind
 * its own unique_ptr, so the pointers handed out stay valid while the maps grow.
 */
#include "ui/playback/kit/MCBitmapCache.h"

#include <QCursor>
#include <QSize>

#include "ui/dialogs/BitmapResources.h"

CMCBitmapCache& CMCBitmapCache::Instance() {
    static CMCBitmapCache cache;
    return cache;
}

// At program exit the maps free every picture and cursor with the cache.
CMCBitmapCache::~CMCBitmapCache() = default;

const QImage* CMCBitmapCache::GetBitmap(uint32_t id, QSize* size) {
    auto& bitmaps = Instance().m_bitmaps;
    auto found = bitmaps.find(id);
    if (found == bitmaps.end()) {
        // Loaded once; a picture the program does not have leaves no entry.
        QImage image = LoadBitmapResource(int(id)).toImage();
        // No entry is made for a failed id, so the next request tries to load it again.
        if (image.isNull())
            return nullptr;
        auto record = std::make_unique<CMCBitmap>();
        // One fixed 32-bit format lets the drawing code read scan lines as QRgb values.
        record->bitmap = image.convertToFormat(QImage::Format_RGB32);
        record->width = record->bitmap.width();
        record->height = record->bitmap.height();
        found = bitmaps.emplace(id, std::move(record)).first;
    }
    if (size != nullptr)
        *size = QSize(found->second->width, found->second->height);
    return &found->second->bitmap;
}

const QCursor* CMCBitmapCache::GetCursor(uint32_t id) {
    auto& cursors = Instance().m_cursors;
    auto found = cursors.find(id);
    if (found == cursors.end()) {
        QCursor cursor;
        if (!LoadCursorResource(int(id), cursor))
            return nullptr;
        found = cursors.emplace(id, std::make_unique<QCursor>(cursor)).first;
    }
    return found->second.get();
}

// Pointers handed out earlier dangle after this, such as those CMCButton keeps in its slots; they
// must be fetched again before the next paint.
void CMCBitmapCache::FreeAll() {
    Instance().m_bitmaps.clear();
    Instance().m_cursors.clear();
}

bool CMCBitmapCache::HasBitmap(uint32_t id) {
    return Instance().m_bitmaps.count(id) != 0;
}
