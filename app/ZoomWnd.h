#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/NamedSettings.h"

class CGear;
class QMenu;
class QPainter;

// What a window that owns the Scan View window does for it: the window has no picture of its own and asks
// its current owner to draw it.
class IZoomWndOwner {
public:
    virtual ~IZoomWndOwner() = default;
    // The background is about to be erased (value: the one handed over by the last refresh); non-zero when
    // the owner's drawing covers it, so the window leaves its grey background out.
    virtual int OnZoomWndErase(QPainter& painter, int value) = 0;
    // The owner draws the window's contents.
    virtual int OnZoomWndPaint(QPainter& painter, int value) = 0;
};

// The Scan View window: one floating tool window per program that shows the page image under the score
// view's pointer at 100 %, 50 % or 25 %, drawn for it by the view that owns it at the moment. It keeps the
// last eight owners, the current one first; it is hidden rather than closed, and keeps its rectangle and
// flags in the profile.
class CZoomWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOwnerCount = 8;
    // The flags word: the low byte is the zoom mode, 0x8000 skips the next refresh, 0xff00 is the owners'
    // image option and 0x10000 their follow-the-pointer option.
    static constexpr uint32_t kZoomModeMask = 0xFF, kSkipRefresh = 0x8000, kImageOption = 0xFF00;
    static constexpr uint32_t kFollowCursor = 0x10000;
    static constexpr uint32_t kKnownFlags = kZoomModeMask | kImageOption | kFollowCursor;
    // The zoom table: entries 0 to 2 are the zoom modes, entry 3 the separator after them in the window's
    // menu.
    static constexpr int kZoomEntryCount = 4;
    struct SZoomEntry {
        uint32_t mask;
        uint32_t value;
        uint32_t menuId;      // the item's id in the window's menu; 0 for the separator
        uint32_t textId;      // the item's text
        uint32_t viewCommand; // the score view's command that chooses it
    };
    static const SZoomEntry kZoomTable[kZoomEntryCount];
    static constexpr uint32_t kShowHideCommand = 288;
    static constexpr int kDefaultWidth = 256, kDefaultTop = 140, kDefaultBottom = 396;

    // Makes the program's window, owned by the main window, when there is none; answers the window.
    static CZoomWnd* Create(QWidget* mainWindow);
    // The program's window; null before the first Create and after the main window went.
    static CZoomWnd* Get();
    ~CZoomWnd() override;

    // Table index 0 to 3: the flags take the entry's value in place of its mask bits; a visible window is
    // refreshed and repainted. Answers the index, or -1 for another index.
    int SetZoom(int index);
    int GetZoomPercent() const;
    // The flags masked with the entry's value; 0 outside the table.
    uint32_t IsZoom(int index) const;
    // The table index of a view command (285 to 287), or -1.
    static int FindZoomCommand(uint32_t viewCommand);
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }

    // The owner list: AddOwner makes the window the current owner (the eighth falls off) unless it already
    // is; RemoveOwner takes every entry of it out. Both answer the number of owners at the head of the list.
    int AddOwner(QWidget* owner);
    // Swaps an owner at position 1 to 7 with the current one; answers its old position (kOwnerCount when
    // absent).
    int BringOwnerToFront(QWidget* owner);
    int RemoveOwner(QWidget* owner);
    QWidget* GetOwner(int position) const;
    // The first owner that still exists (the search ends at an empty entry); null when none.
    QWidget* GetFirstValidOwner() const;

    // Stores the point (when given) and the value and repaints the window; false, with nothing done, while
    // the window is hidden or when the skip flag was set (the flag is cleared). Takes the keyboard focus
    // back to the main window.
    bool Refresh(std::optional<QPoint> point = std::nullopt, int value = 0, bool erase = true);
    QPoint GetCentre() const { return m_centre; }
    int GetValue() const { return m_value; }

    // Shows page (1-based) of an image file; true when a new page image was loaded. The same path
    // (compared without regard to case) and page with an image loaded answers false and loads nothing.
    bool SetImage(const std::filesystem::path& path, int page);
    // Forgets the path and the page and frees the image.
    void ClearImage();
    bool HasImage() const;
    CGear& GetGear() { return *m_gear; }
    const std::string& GetImagePath() const { return m_imagePath; }
    int GetImagePage() const { return m_imagePage; }

    // The window's own menu (its system menu): the zoom items, checked by the flags; a zoom item's id
    // chooses it. Answers whether the id was a zoom item.
    bool OnSystemCommand(uint32_t menuId);
    // The menu as it shows now (made on each call; the caller owns it).
    QMenu* MakeSystemMenu();

    // Where the window goes on creation: the default place at the right of the work area, or the stored
    // rectangle, moved into the work area either way.
    static SNamedRect InitialRect(const SNamedRect& workArea);
    // The stored flags with bits of no known meaning dropped and a zoom mode outside the table replaced by
    // the default's.
    static uint32_t ValidFlags(uint32_t stored);

    // Keeps the rectangle and the flags in the profile; done when the window or the main window goes.
    void SavePlacement() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    explicit CZoomWnd(QWidget* mainWindow);
    int CountOwners() const;

    QWidget* m_mainWindow;
    // The owners, the current one first; an empty entry ends the list. The guard tells whether the window
    // still exists.
    struct SOwner {
        QWidget* window = nullptr;
        QPointer<QWidget> guard;
    };
    std::array<SOwner, kOwnerCount> m_owners{};
    uint32_t m_flags = 0;
    std::string m_imagePath;
    int m_imagePage = 0;
    std::unique_ptr<CGear> m_gear;
    QPoint m_centre;
    int m_value = 0;
    bool m_erase = true; // the next paint erases the background first
};
