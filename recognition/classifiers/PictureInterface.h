#pragma once

#include <cstdint>

class CImage;
struct TPixelRect;

// A point of a picture window, relative to the window's top-left pixel.
struct TWindowPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TWindowPoint&) const = default;
};

// The four directions in which the run queries and the direction map walk a window.
enum class ERunDirection {
    Vertical,     // (x, y + 1)
    Horizontal,   // (x + 1, y)
    Diagonal,     // (x + 1, y + 1)
    AntiDiagonal, // (x + 1, y - 1)
};

// Which lines of a window a measurement walks: its columns or its rows.
enum class ELineAxis {
    Columns,
    Rows,
};

// A run of equal pixels through a point. end is the first point behind the run (one step past its last
// point); value is the pixel value of the run, or -1 when the point cannot be read (then start and end are
// the point and the length is 0).
struct TPixelRun {
    int value = -1;
    TWindowPoint start;
    TWindowPoint end;
    int32_t length = 0;
};

// A read-only view of a rectangle of a CImage through which glyph measurements are taken. The feature
// extractor reads pixels only through GetPixel, GetWidth and GetHeight, so derived windows can show it a
// normalised grid instead of the raw rectangle.
//
// The window covers the image columns left .. right and rows top .. bottom, both inclusive, while GetWidth
// and GetHeight answer right - left and bottom - top: the window has one more readable column and row than
// its reported size. Loops that run to GetWidth or GetHeight leave that last column and row out; the
// trained tables were measured that way.
//
// The window never owns its image; the caller keeps the image alive while the window is used.
class CPictureInterface {
public:
    CPictureInterface() = default;
    virtual ~CPictureInterface() = default;
    CPictureInterface(const CPictureInterface&) = delete;
    CPictureInterface& operator=(const CPictureInterface&) = delete;

    // Shows the rectangle of the size of box whose top-left corner lies at (x, y) of image (null for none):
    // the window becomes x .. x + box width - 1 by y .. y + box height - 1.
    void Attach(const CImage* image, const TPixelRect& box, int32_t x, int32_t y);

    // 1 when the pixel (x, y) of the window is set, 0 when it is clear, -1 when there is no image or the
    // point lies outside 0 .. right - left by 0 .. bottom - top. Pixels of the window that lie outside the
    // image read 0.
    virtual int GetPixel(int32_t x, int32_t y) const;
    // right - left, or 1 when that is less than 1.
    virtual int32_t GetWidth() const;
    // bottom - top, or 1 when that is less than 1.
    virtual int32_t GetHeight() const;

    int GetPixelAt(TWindowPoint p) const { return GetPixel(p.x, p.y); }

    // The longest line of points through p along the direction whose pixels all equal GetPixel(p). Runs
    // stop at the window's edge, since points outside read -1.
    TPixelRun GetRun(ERunDirection direction, TWindowPoint p) const;
    TPixelRun GetHorizontalRun(TWindowPoint p) const { return GetRun(ERunDirection::Horizontal, p); }
    TPixelRun GetVerticalRun(TWindowPoint p) const { return GetRun(ERunDirection::Vertical, p); }
    TPixelRun GetDiagonalRun(TWindowPoint p) const { return GetRun(ERunDirection::Diagonal, p); }
    TPixelRun GetAntiDiagonalRun(TWindowPoint p) const { return GetRun(ERunDirection::AntiDiagonal, p); }

    // The window in image coordinates, right and bottom inclusive.
    int32_t GetLeft() const { return m_left; }
    int32_t GetTop() const { return m_top; }
    int32_t GetRight() const { return m_right; }
    int32_t GetBottom() const { return m_bottom; }
    // The size of the box last attached.
    int32_t GetBoxWidth() const { return m_boxWidth; }
    int32_t GetBoxHeight() const { return m_boxHeight; }
    const CImage* GetImage() const { return m_image; }

protected:
    // Makes left .. right by top .. bottom of image the window and records the box size.
    void SetWindow(const CImage* image, int32_t boxWidth, int32_t boxHeight, int32_t left, int32_t top,
                   int32_t right, int32_t bottom);
    void SetTop(int32_t top) { m_top = top; }
    void SetBottom(int32_t bottom) { m_bottom = bottom; }

private:
    int32_t m_boxWidth = 0;
    int32_t m_boxHeight = 0;
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    const CImage* m_image = nullptr;
};
