#include "app/ZoomWnd.h"

#include <QMenu>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <memory>

#include <gtest/gtest.h>

#include "app/CmdTarget.h"
#include "platform/MemoryProfileStore.h"
#include "platform/NamedSettings.h"
#include "platform/qt/WindowPlacement.h"

namespace fs = std::filesystem;

namespace {

// A window that owns the Scan View window: it records the requests and takes the Show/Hide command.
class COwner : public QWidget, public CCmdTarget, public IZoomWndOwner {
public:
    COwner() {
        AddCommand(CZoomWnd::kShowHideCommand, [this] {
            ++showHide;
            if (CZoomWnd* window = CZoomWnd::Get())
                window->hide();
        });
    }
    int OnZoomWndErase(QPainter& painter, int) override {
        ++erases;
        painter.fillRect(painter.window(), Qt::white);
        return 1;
    }
    int OnZoomWndPaint(QPainter& painter, int value) override {
        ++paints;
        lastValue = value;
        painter.fillRect(QRect(0, 0, 10, 10), Qt::black);
        return 1;
    }
    int erases = 0, paints = 0, showHide = 0, lastValue = -1;
};

class ZoomWndTest : public ::testing::Test {
protected:
    void SetUp() override { SetAppProfile(&profile); }
    void TearDown() override {
        main.reset();
        SetAppProfile(nullptr);
    }
    CZoomWnd* Make() {
        main = std::make_unique<QWidget>();
        return CZoomWnd::Create(main.get());
    }
    static QRect Frame(const SNamedRect& r) {
        return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    }

    CMemoryProfileStore profile;
    std::unique_ptr<QWidget> main;
};

} // namespace

TEST_F(ZoomWndTest, OwnerListKeepsTheLastEightCurrentFirst) {
    CZoomWnd* window = Make();
    std::vector<std::unique_ptr<QWidget>> owners;
    for (int i = 0; i < 9; ++i)
        owners.push_back(std::make_unique<QWidget>());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(window->AddOwner(owners[size_t(i)].get()), i + 1);
    EXPECT_EQ(window->AddOwner(owners[7].get()), 8); // already current: nothing moves
    EXPECT_EQ(window->GetOwner(1), owners[6].get());
    EXPECT_EQ(window->AddOwner(owners[8].get()), 8); // a ninth drops the oldest
    EXPECT_EQ(window->GetOwner(0), owners[8].get());
    EXPECT_EQ(window->GetOwner(7), owners[1].get());
    EXPECT_EQ(window->BringOwnerToFront(owners[0].get()), CZoomWnd::kOwnerCount); // gone
    EXPECT_EQ(window->BringOwnerToFront(owners[3].get()), 5);
    EXPECT_EQ(window->GetOwner(0), owners[3].get());
    EXPECT_EQ(window->GetOwner(5), owners[8].get());
    EXPECT_EQ(window->RemoveOwner(owners[3].get()), 7);
    EXPECT_EQ(window->GetOwner(0), owners[7].get());
    EXPECT_EQ(window->GetOwner(7), nullptr);
    // An owner whose window went is passed over; the list itself ends at its first empty entry.
    owners[7].reset();
    EXPECT_EQ(window->GetFirstValidOwner(), owners[6].get());
    for (int i = 1; i < 7; ++i)
        window->RemoveOwner(owners[size_t(i)].get());
    EXPECT_EQ(window->GetFirstValidOwner(), owners[8].get());
    window->RemoveOwner(owners[8].get());
    EXPECT_EQ(window->GetFirstValidOwner(), nullptr);
    // A window that stands in the list twice goes with all its entries (behind them: the one that went).
    QWidget first, second;
    window->AddOwner(&first);
    window->AddOwner(&second);
    EXPECT_EQ(window->AddOwner(&first), 4);
    EXPECT_EQ(window->RemoveOwner(&first), 2);
    EXPECT_EQ(window->GetOwner(0), &second);
}

TEST_F(ZoomWndTest, ZoomTableCommandsAndMenu) {
    CZoomWnd* window = Make();
    EXPECT_EQ(window->GetFlags(), 65796u); // the default: 25 %, image shown, following the pointer
    EXPECT_EQ(window->GetZoomPercent(), 25);
    struct SCase {
        int index;
        int answer;
        int percent;
    } const cases[] = {{0, 0, 100}, {1, 1, 50}, {2, 2, 25}, {3, 3, 25}, {4, -1, 25}, {-1, -1, 25}};
    for (const SCase& c : cases) {
        EXPECT_EQ(window->SetZoom(c.index), c.answer) << c.index;
        EXPECT_EQ(window->GetZoomPercent(), c.percent) << c.index;
    }
    EXPECT_NE(window->IsZoom(2), 0u);
    EXPECT_EQ(window->IsZoom(0), 0u);
    EXPECT_EQ(window->IsZoom(7), 0u);
    EXPECT_EQ(CZoomWnd::FindZoomCommand(286), 1);
    EXPECT_EQ(CZoomWnd::FindZoomCommand(288), -1);
    // The window's menu: three zoom items and a separator, the current one checked; an item chooses it.
    std::unique_ptr<QMenu> menu(window->MakeSystemMenu());
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[0]->text(), "Zoom &Normal");
    EXPECT_TRUE(menu->actions()[2]->isChecked());
    EXPECT_TRUE(menu->actions()[3]->isSeparator());
    menu->actions()[1]->trigger();
    EXPECT_EQ(window->GetZoomPercent(), 50);
    EXPECT_FALSE(window->OnSystemCommand(0xF060));
}

TEST_F(ZoomWndTest, StoredPlacementComesBackInsideTheWorkAreaWithKnownFlagsOnly) {
    const SNamedRect area = GetWorkArea();
    ASSERT_GT(area.right - area.left, 300);
    ASSERT_GT(area.bottom - area.top, 300);
    // A rectangle from a screen that is gone, and flags with bits of no meaning and zoom mode 3.
    ASSERT_TRUE(SetNamedRect(NamedSetting::ZoomWindowRect, {5000, -4000, 5300, -3800}));
    ASSERT_TRUE(SetNamedInt(NamedSetting::ZoomWindowFlags, int32_t(0xFFF18103u)));
    CZoomWnd* window = Make();
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(Frame(area).contains(frame)) << frame.x() << "," << frame.y();
    EXPECT_EQ(frame.size(), QSize(300, 200));
    EXPECT_EQ(frame.right(), area.right - 1);
    EXPECT_EQ(frame.top(), area.top);
    EXPECT_EQ(window->GetFlags(), 0x10104u);

    // Without a stored rectangle: 256 wide at the right edge, from 140 to 396 below the top.
    profile.Clear();
    const SNamedRect place = CZoomWnd::InitialRect(area);
    EXPECT_EQ(place, (SNamedRect{area.right - 256, area.top + 140, area.right, area.top + 396}));

    // Closing the main window keeps the rectangle and the flags, and so does destroying the window.
    window->SetZoom(1);
    main->close();
    EXPECT_EQ(GetNamedInt(NamedSetting::ZoomWindowFlags), 0x10102);
    window->SetZoom(0);
    window->move(area.left + 10, area.top + 20);
    main.reset();
    EXPECT_EQ(CZoomWnd::Get(), nullptr);
    SNamedRect stored;
    ASSERT_TRUE(GetNamedRect(NamedSetting::ZoomWindowRect, stored));
    EXPECT_EQ(stored.left, area.left + 10);
    EXPECT_EQ(stored.right - stored.left, 300);
    EXPECT_EQ(GetNamedInt(NamedSetting::ZoomWindowFlags), 0x10101);
}

TEST_F(ZoomWndTest, SetImageLoadsAPageOnceWhateverTheCaseOfItsPath) {
    CZoomWnd* window = Make();
    const fs::path page = fs::path(QUILLORA_TEST_DATA) / "recognition" / "barlines-onestave.tif";
    EXPECT_TRUE(window->SetImage(page, 1));
    ASSERT_TRUE(window->HasImage());
    std::string upper = page.string();
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    EXPECT_FALSE(window->SetImage(upper, 1));
    EXPECT_TRUE(window->HasImage());
    EXPECT_EQ(window->GetImagePath(), page.string());
    // Another page of the same file: it is not in the file, so nothing is shown.
    EXPECT_FALSE(window->SetImage(page, 2));
    EXPECT_FALSE(window->HasImage());
    EXPECT_TRUE(window->SetImage(page, 1));
    window->ClearImage();
    EXPECT_FALSE(window->HasImage());
    EXPECT_EQ(window->GetImagePath(), "");
    EXPECT_FALSE(window->SetImage(fs::path(QUILLORA_TEST_DATA) / "no-such-page.tif", 1));
    EXPECT_FALSE(window->SetImage(fs::path(QUILLORA_TEST_DATA) / "image" / "not_an_image.txt", 1));
    EXPECT_FALSE(window->SetImage(fs::path(), 1));
}

TEST_F(ZoomWndTest, TheFirstOwnerDrawsAndTakesTheClose) {
    CZoomWnd* window = Make();
    // Hidden: a refresh does nothing; the skip flag swallows one refresh.
    EXPECT_FALSE(window->Refresh(QPoint(5, 5), 3));
    COwner owner;
    window->AddOwner(&owner);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->SetFlags(window->GetFlags() | CZoomWnd::kSkipRefresh);
    EXPECT_FALSE(window->Refresh(QPoint(5, 5), 3));
    EXPECT_EQ(window->GetFlags() & CZoomWnd::kSkipRefresh, 0u);
    EXPECT_TRUE(window->Refresh(QPoint(40, 30), 7));
    EXPECT_EQ(window->GetCentre(), QPoint(40, 30));
    const QImage shot = window->grab().toImage();
    EXPECT_GE(owner.paints, 1);
    EXPECT_GE(owner.erases, 1);
    EXPECT_EQ(owner.lastValue, 7);
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::white));

    // Closing goes to the owner's Show/Hide command, which hides the window.
    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.showHide, 1);
    EXPECT_FALSE(window->isVisible());
    // Without an owner the window hides by itself.
    window->RemoveOwner(&owner);
    window->show();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(owner.showHide, 1);
}
