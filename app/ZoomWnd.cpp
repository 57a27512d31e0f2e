/*
 * Runs a single floating window that paints only its grey background itself and leaves the picture
 * to the first living owner in a list of eight. Refresh stores the point, the value and the erase
 * request and schedules a paint; paintEvent then hands the value to the owner through the
 * IZoomWndOwner calls. The zoom mode sits in the low byte of the flags word, and the menu, the
 * view commands and SetZoom share one table for it. Rectangle and flags are read in the
 * constructor and written by SavePlacement.
 */
#include "app/ZoomWnd.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cctype>

#include "app/CmdTarget.h"
#include "image/Gear.h"
#include "platform/StringTable.h"
#include "platform/qt/WindowPlacement.h"

namespace {

// The one window of the program.
QPointer<CZoomWnd> g_window;

// The window's background where no owner draws.
const QColor kBackground(0xC0, 0xC0, 0xC0);

// std::tolower needs a value in unsigned char range, so a byte above 0x7F must not arrive as a
// negative char.
std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

// The last row is the separator; its zero mask is what the searches below test to pass it over.
const CZoomWnd::SZoomEntry CZoomWnd::kZoomTable[kZoomEntryCount] = {
    {0xFF, 1, 0x300, 291, 285},
    {0xFF, 2, 0x400, 292, 286},
    {0xFF, 4, 0x500, 293, 287},
    {0, 0, 0, 0, 0},
};

// g_window is a QPointer, so it turns null when the main window deletes the window as its child,
// and a later Create makes a new one.
CZoomWnd* CZoomWnd::Create(QWidget* mainWindow) {
    if (g_window == nullptr)
        g_window = new CZoomWnd(mainWindow);
    return g_window;
}

CZoomWnd* CZoomWnd::Get() {
    return g_window;
}

CZoomWnd::CZoomWnd(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_mainWindow(mainWindow), m_gear(std::make_unique<CGear>()) {
    setObjectName("zoomWnd");
    setWindowTitle(QString::fromStdString(LoadString(111)));
    // Grey where no owner draws, also when the window is uncovered between refreshes.
    QPalette grey = palette();
    grey.setColor(QPalette::Window, kBackground);
    setPalette(grey);
    setAutoFillBackground(true);
    if (mainWindow != nullptr)
        setWindowIcon(mainWindow->windowIcon());
    m_flags = ValidFlags(uint32_t(GetNamedInt(NamedSetting::ZoomWindowFlags)));
    SetWindowFrameRect(this, InitialRect(GetWorkArea(mainWindow)));
    // The program writes its profile out before the main window is destroyed, so the placement is kept
    // when the main window closes as well.
    if (mainWindow != nullptr)
        mainWindow->installEventFilter(this);
}

CZoomWnd::~CZoomWnd() {
    SavePlacement();
}

void CZoomWnd::SavePlacement() const {
    // The skip flag is for one refresh only.
    SaveWindowRect(NamedSetting::ZoomWindowRect, this);
    SetNamedInt(NamedSetting::ZoomWindowFlags, int32_t(m_flags & ~kSkipRefresh));
}

bool CZoomWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mainWindow && event->type() == QEvent::Close)
        SavePlacement();
    return QWidget::eventFilter(watched, event);
}

// With a work area of 0, 0 to 1920, 1040 the default comes out as 1664, 140 to 1920, 396.
SNamedRect CZoomWnd::InitialRect(const SNamedRect& workArea) {
    SNamedRect rect{workArea.right - kDefaultWidth, workArea.top + kDefaultTop, workArea.right,
                    workArea.top + kDefaultBottom};
    SNamedRect stored;
    // A stored rectangle with no area (damaged) keeps the default.
    if (GetNamedRect(NamedSetting::ZoomWindowRect, stored) && stored.right > stored.left &&
        stored.bottom > stored.top)
        rect = stored;
    return MoveIntoArea(rect, workArea);
}

uint32_t CZoomWnd::ValidFlags(uint32_t stored) {
    // The skip flag is for one refresh of a running window, never a stored state.
    uint32_t flags = stored & kKnownFlags & ~kSkipRefresh;
    const uint32_t mode = flags & kZoomModeMask;
    const bool known =
        std::any_of(std::begin(kZoomTable), std::end(kZoomTable),
                    [mode](const SZoomEntry& entry) { return entry.mask != 0 && entry.value == mode; });
    // For example, 0x10003 has mode 3, which no row holds: 0x10000 stays and only the low byte is
    // taken from the setting's default.
    if (!known) {
        std::string section, key, defaultText;
        const uint32_t fallback = ParseNamedSetting(NamedSetting::ZoomWindowFlags, section, key, defaultText)
                                      ? uint32_t(ParseNamedDefault(defaultText))
                                      : kZoomTable[0].value;
        flags = (flags & ~kZoomModeMask) | (fallback & kZoomModeMask);
    }
    return flags;
}

// Entry 1 turns 0x10001 into 0x10002; the separator's entry 3 changes no bits, as its mask and
// value are 0.
int CZoomWnd::SetZoom(int index) {
    if (index < 0 || index >= kZoomEntryCount)
        return -1;
    const SZoomEntry& entry = kZoomTable[index];
    m_flags = (m_flags & ~entry.mask) | entry.value;
    if (isVisible()) {
        // Refresh only schedules a paint; repaint draws at once. The centre is kept, while the
        // stored value becomes 0.
        Refresh(std::nullopt, 0, true);
        repaint();
    }
    return index;
}

int CZoomWnd::GetZoomPercent() const {
    switch (m_flags & kZoomModeMask) {
    case 2:
        return 50;
    case 4:
        return 25;
    default:
        return 100;
    }
}

// The modes 1, 2 and 4 are separate bits, so with a mode from the table only its own entry gives
// non-zero.
uint32_t CZoomWnd::IsZoom(int index) const {
    return index >= 0 && index < kZoomEntryCount ? m_flags & kZoomTable[index].value : 0;
}

int CZoomWnd::FindZoomCommand(uint32_t viewCommand) {
    for (int i = 0; i < kZoomEntryCount; ++i)
        if (kZoomTable[i].mask != 0 && kZoomTable[i].viewCommand == viewCommand)
            return i;
    return -1;
}

// The list shifts down by one and the last entry drops out. A window already further down is not
// looked for, so it then stands in the list twice.
int CZoomWnd::AddOwner(QWidget* owner) {
    // An entry whose window went never counts as the current owner, even where a new window took its place.
    if (owner != nullptr && (m_owners[0].window != owner || m_owners[0].guard == nullptr)) {
        std::move_backward(m_owners.begin(), m_owners.end() - 1, m_owners.end());
        m_owners[0] = {owner, owner};
    }
    return CountOwners();
}

// Counts by the raw pointer, not the guard, so a destroyed owner still counts until it is removed
// or pushed off the end.
int CZoomWnd::CountOwners() const {
    return int(
        std::find_if(m_owners.begin(), m_owners.end(), [](const SOwner& o) { return o.window == nullptr; }) -
        m_owners.begin());
}

int CZoomWnd::BringOwnerToFront(QWidget* owner) {
    int position = kOwnerCount;
    for (int i = 0; i < kOwnerCount && owner != nullptr; ++i)
        if (m_owners[size_t(i)].window == owner) {
            position = i;
            break;
        }
    // A swap, not a rotation: from A, B, C, bringing C forward gives C, B, A and answers 2.
    if (position > 0 && position < kOwnerCount)
        std::swap(m_owners[0], m_owners[size_t(position)]);
    return position;
}

int CZoomWnd::RemoveOwner(QWidget* owner) {
    // Every entry of the window goes (a window can stand in the list more than once), the later ones moving
    // up; the list ends in empty entries.
    if (owner != nullptr) {
        const auto end = std::remove_if(m_owners.begin(), m_owners.end(),
                                        [owner](const SOwner& o) { return o.window == owner; });
        std::fill(end, m_owners.end(), SOwner{});
    }
    return CountOwners();
}

QWidget* CZoomWnd::GetOwner(int position) const {
    return position >= 0 && position < kOwnerCount ? m_owners[size_t(position)].window : nullptr;
}

QWidget* CZoomWnd::GetFirstValidOwner() const {
    for (const SOwner& owner : m_owners) {
        if (owner.window == nullptr)
            break;
        if (owner.guard != nullptr)
            return owner.guard;
    }
    return nullptr;
}

// The skip flag is tested before visibility, so a call on a hidden window uses it up too.
bool CZoomWnd::Refresh(std::optional<QPoint> point, int value, bool erase) {
    if ((m_flags & kSkipRefresh) != 0) {
        m_flags &= ~kSkipRefresh;
        return false;
    }
    if (!isVisible())
        return false;
    if (isActiveWindow() && m_mainWindow != nullptr)
        m_mainWindow->activateWindow();
    if (point)
        m_centre = *point;
    m_value = value;
    // An erase request stays pending until the next paint, since Qt may merge several updates into
    // one.
    m_erase = m_erase || erase;
    update();
    return true;
}

// Path and page are recorded before the load, so they stay after a failure; as no image is held
// then, the same request tries again.
bool CZoomWnd::SetImage(const std::filesystem::path& path, int page) {
    const std::string text = path.string();
    if (HasImage() && page == m_imagePage && Lowered(text) == Lowered(m_imagePath))
        return false;
    m_imagePath = text;
    m_imagePage = page;
    m_gear->FreeImages();
    std::error_code error;
    if (text.empty() || !std::filesystem::is_regular_file(path, error))
        return false;
    return m_gear->LoadFromFile(path, page, 0) == 0 && HasImage();
}

void CZoomWnd::ClearImage() {
    m_imagePath.clear();
    m_imagePage = 0;
    m_gear->FreeImages();
}

bool CZoomWnd::HasImage() const {
    return m_gear->GetWorkingImage() != nullptr;
}

QMenu* CZoomWnd::MakeSystemMenu() {
    auto* menu = new QMenu(this);
    for (const SZoomEntry& entry : kZoomTable) {
        if (entry.mask == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(LoadString(entry.textId)));
        action->setData(uint(entry.menuId));
        action->setCheckable(true);
        action->setChecked((m_flags & entry.value) != 0);
        const uint32_t id = entry.menuId;
        connect(action, &QAction::triggered, this, [this, id] { OnSystemCommand(id); });
    }
    return menu;
}

bool CZoomWnd::OnSystemCommand(uint32_t menuId) {
    for (int i = 0; i < kZoomEntryCount; ++i)
        if (kZoomTable[i].mask != 0 && kZoomTable[i].menuId == menuId) {
            SetZoom(i);
            return true;
        }
    return false;
}

void CZoomWnd::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = MakeSystemMenu();
    // popup returns at once, so the menu must outlive this call and is deleted when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void CZoomWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    auto* owner = dynamic_cast<IZoomWndOwner*>(GetFirstValidOwner());
    // Cleared before the owner is called, so an erase asked for while it draws is kept for the
    // next paint.
    const bool erase = m_erase;
    m_erase = false;
    // The owner may cover the background itself; otherwise it is grey.
    if (erase && (owner == nullptr || owner->OnZoomWndErase(painter, m_value) == 0))
        painter.fillRect(rect(), kBackground);
    if (owner != nullptr)
        owner->OnZoomWndPaint(painter, m_value);
}

void CZoomWnd::closeEvent(QCloseEvent* event) {
    // The owner hides the window through its Show/Hide command, so its own state follows; without an owner
    // that takes the command, the window simply hides.
    QWidget* owner = GetFirstValidOwner();
    auto* target = dynamic_cast<CCmdTarget*>(owner);
    if (target == nullptr) {
        event->accept();
        return;
    }
    // The command runs from the event loop after this handler. The guard is checked first because
    // target points into the owner, which may be gone by then; if the command is not taken, the
    // window hides itself.
    event->ignore();
    QPointer<QWidget> guard(owner);
    QMetaObject::invokeMethod(
        this,
        [this, guard, target] {
            if (guard == nullptr || !target->OnCmdMsg(kShowHideCommand, nullptr))
                hide();
        },
        Qt::QueuedConnection);
}
