// The playback console's control kit: the picture cache, auto-repeat on injected ticks, the image buttons'
// choice of pictures, the channel box, the bitmap slider's geometry and mouse handling, and the pop-up combo
// box's placement, choosing and cancelling; with pictures of the buttons, sliders and an open list.

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ui/playback/kit/ChanBox.h"
#include "ui/playback/kit/ControlKit.h"
#include "ui/playback/kit/LScroll.h"
#include "ui/playback/kit/MCBitmapCache.h"
#include "ui/playback/kit/MCButton.h"
#include "ui/playback/kit/MCCheckBox.h"
#include "ui/playback/kit/MCComboBox.h"
#include "ui/playback/kit/MCComboButton.h"
#include "ui/playback/kit/MCListBox.h"
#include "ui/playback/kit/MCPopUnrollWnd.h"
#include "ui/playback/kit/MCRepetition.h"
#include "ui/playback/kit/MCScrollBar.h"
#include "ui/playback/kit/MCStatic.h"

namespace {

// QUILLORA_BUILD_DIR must expand to a string literal. Wrapping it in std::string first makes the +
// signs join strings rather than add pointers.
std::string BuildPath(const char* name) {
    return std::string(QUILLORA_BUILD_DIR) + "/" + name;
}

// A failed save is recorded with EXPECT, so the calling test still runs its remaining checks. The
// path is printed either way so that the picture can be found and looked at. QImage::save does not
// create directories, so the build directory has to exist.
void SaveImage(const QImage& image, const char* name) {
    const std::string path = BuildPath(name);
    EXPECT_TRUE(image.save(QString::fromStdString(path)));
    std::printf("%s\n", path.c_str());
}

// ---- Picture cache and colours

TEST(ControlKitCache, LoadsEachPictureOnceAndNothingForUnknownIds) {
    QSize first;
    QSize second;
    // The cache hands out a pointer to its own picture, so the second call must return the same
    // address and not just an equal image. Callers may therefore keep the pointer, but must not
    // delete it.
    const QImage* track = CMCBitmapCache::GetBitmap(761, &first);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(CMCBitmapCache::GetBitmap(761, &second), track);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, track->size());
    EXPECT_TRUE(CMCBitmapCache::HasBitmap(761));

    // Minus seven is no real picture size, so any write to the out parameter shows. A lookup that
    // fails has to return null and leave the caller's size as it was.
    QSize untouched(-7, -7);
    EXPECT_EQ(CMCBitmapCache::GetBitmap(99999, &untouched), nullptr);
    EXPECT_FALSE(CMCBitmapCache::HasBitmap(99999));
    EXPECT_EQ(untouched, QSize(-7, -7));

    // Cursors follow the same rule as pictures: one shared object per id and null for an unknown
    // id. The hot spot (10, 1) serves again in the combo box test to recognise this hand cursor.
    const QCursor* hand = CMCBitmapCache::GetCursor(219);
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(CMCBitmapCache::GetCursor(219), hand);
    EXPECT_EQ(hand->hotSpot(), QPoint(10, 1));
    EXPECT_EQ(CMCBitmapCache::GetCursor(99998), nullptr);
}

TEST(ControlKitCache, EveryPictureTheControlsNameExists) {
    // These ids are contiguous, so a plain range covers them; the ids in the next loop are
    // scattered and have to be listed. The id is streamed into the message because the loop would
    // otherwise not tell which picture failed.
    for (uint32_t id = 652; id <= 667; ++id)
        EXPECT_NE(CMCBitmapCache::GetBitmap(id), nullptr) << id;
    for (uint32_t id : {20813u, 20814u, 20815u, 761u, 762u, 763u, 764u, 20817u, 20819u, 148u, 149u, 150u})
        EXPECT_NE(CMCBitmapCache::GetBitmap(id), nullptr) << id;
}

// Both overloads, the packed colour reference and the QColor, are run on the same rows and must
// agree. Each channel is clamped alone: 250 + 10 stops at 255 and 10 - 20 stops at 0, with no
// carry or borrow into the neighbouring byte.
TEST(ControlKitColours, ShiftColorClampsEachByte) {
    struct SCase {
        QColor in;
        int delta;
        QColor out;
    };
    const SCase cases[] = {{QColor(250, 10, 128), 10, QColor(255, 20, 138)},
                           {QColor(250, 10, 128), -20, QColor(230, 0, 108)},
                           {QColor(0, 0, 0), -5, QColor(0, 0, 0)},
                           {QColor(255, 255, 255), 300, QColor(255, 255, 255)}};
    for (const SCase& c : cases) {
        // A colour reference has red in the lowest byte, then green, then blue, which is the
        // reverse of QRgb. QColor(250, 10, 128) packs to 0x00800AFA, and shifted by 10 it becomes
        // 0x008A14FF.
        const uint32_t colorRef =
            uint32_t(c.in.red()) | uint32_t(c.in.green()) << 8 | uint32_t(c.in.blue()) << 16;
        const uint32_t expected =
            uint32_t(c.out.red()) | uint32_t(c.out.green()) << 8 | uint32_t(c.out.blue()) << 16;
        EXPECT_EQ(ShiftColor(colorRef, c.delta), expected);
        EXPECT_EQ(ShiftColor(c.in, c.delta), c.out);
    }
    // The top byte of a colour reference is dropped.
    EXPECT_EQ(ShiftColor(0xFF0A0B0Cu, 1), 0x000B0C0Du);
}

// ---- Auto-repeat

class CStepRecorder : public CMCRepetition {
public:
    // The owner supplies the area that counts as inside and the scope in which timer ids are
    // unique. The tests declare the owner before the recorder, so it outlives the recorder that
    // refers to it.
    explicit CStepRecorder(QWidget* owner) { SetRepetitionOwner(owner); }
    // Records the time of each step in milliseconds since the press, worked out from the tick
    // count and not from a clock. The seventh tick gives 7 * 50 = 350.
    void OnRepeat() override { steps.push_back(GetTotalTicks() * kTickMilliseconds); }
    std::vector<int> steps;
};

// The wait before a step shrinks from 7 ticks to 3 and then to 1. Twenty ticks of 50 ms therefore
// give steps at ticks 7, 10 and each one from 11 to 20, which is twelve in all.
TEST(ControlKitRepetition, HeldButtonStepsAt350Then500Then550AndEvery50) {
    QWidget owner;
    owner.resize(40, 20);
    CStepRecorder repetition(&owner);
    repetition.Start();
    EXPECT_TRUE(repetition.IsActive());
    EXPECT_EQ(repetition.GetTimerId(), 1753u);
    // Ticks are called by hand, so the sequence is the same on a slow or busy machine and the test
    // does not have to wait a second.
    for (int tick = 0; tick < 20; ++tick)
        repetition.Tick();
    const std::vector<int> expected = {350, 500, 550, 600, 650, 700, 750, 800, 850, 900, 950, 1000};
    EXPECT_EQ(repetition.steps, expected);
    repetition.Stop();
    EXPECT_FALSE(repetition.IsActive());
    // A tick that arrives after Stop must do nothing, so the number of steps has to stay at
    // twelve.
    repetition.Tick();
    EXPECT_EQ(repetition.steps.size(), expected.size());
}

TEST(ControlKitRepetition, LeavingTheControlPausesWithoutResettingTheThreshold) {
    QWidget owner;
    owner.resize(40, 20);
    CStepRecorder repetition(&owner);
    repetition.Start();
    // Seven ticks reach the first threshold exactly: one step is made and the threshold drops to
    // 3. The rest of the test checks that this 3 survives a trip outside the control.
    for (int tick = 0; tick < 7; ++tick)
        repetition.Tick();
    ASSERT_EQ(repetition.steps.size(), 1u);
    EXPECT_EQ(repetition.GetThreshold(), 3);
    // Moving without the button changes nothing; with it, outside pauses.
    repetition.TrackPointer(Qt::NoButton, QPoint(100, 100));
    EXPECT_TRUE(repetition.IsInside());
    // The owner is 40 by 20, so (100, 100) lies outside it. The pointer position only counts while
    // the left button is held, which is why the same point had no effect one call earlier.
    repetition.TrackPointer(Qt::LeftButton, QPoint(100, 100));
    EXPECT_FALSE(repetition.IsInside());
    for (int tick = 0; tick < 10; ++tick)
        repetition.Tick();
    EXPECT_EQ(repetition.steps.size(), 1u);
    EXPECT_EQ(repetition.GetThreshold(), 3);
    // The ten ticks spent outside were not counted. Back inside, the full threshold of 3 still has
    // to pass: two ticks give nothing and the third gives the second step.
    repetition.TrackPointer(Qt::LeftButton, QPoint(5, 5));
    repetition.Tick();
    repetition.Tick();
    EXPECT_EQ(repetition.steps.size(), 1u);
    repetition.Tick();
    EXPECT_EQ(repetition.steps.size(), 2u);
    // A new press starts from the first threshold again.
    repetition.Start();
    EXPECT_EQ(repetition.GetThreshold(), 7);
    repetition.Stop();
}

// An id only has to be unique within one owner, so the second repetition on the same owner takes
// 1754 while one on another owner starts at 1753 again.
TEST(ControlKitRepetition, TimerIdsAreTakenPerOwnerFromTheRange) {
    QWidget owner;
    QWidget other;
    CStepRecorder first(&owner);
    CStepRecorder second(&owner);
    CStepRecorder elsewhere(&other);
    first.Start();
    second.Start();
    elsewhere.Start();
    EXPECT_EQ(first.GetTimerId(), 1753u);
    EXPECT_EQ(second.GetTimerId(), 1754u);
    EXPECT_EQ(elsewhere.GetTimerId(), 1753u);
    // Stop gives the id back. Restarting takes the lowest free one, 1753, although 1754 is still
    // in use by the second repetition.
    first.Stop();
    first.Start();
    EXPECT_EQ(first.GetTimerId(), 1753u);
    first.Stop();
    second.Stop();
    elsewhere.Stop();
}

// ---- Image buttons

const QColor kBehind(20, 200, 20);

// The button drawn over a plain background.
QImage Render(QWidget& widget) {
    // Passing only DrawChildren leaves out DrawWindowBackground, so Qt does not fill the widget's
    // background first. Pixels the control does not paint itself keep kBehind, and the
    // transparency checks depend on that.
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(kBehind);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Compares each pixel exactly with the fill colour, so a single painted pixel is enough to return
// false. It is meant for images made by Render, which start out filled with kBehind.
bool AllBackground(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != kBehind)
                return false;
    return true;
}

// The picture's pixel at the button's centre as it shows (magenta is transparent).
QColor CentreOf(uint32_t id) {
    // The id must exist in the cache, as the pointer is used without a null check. For a 34 by 24
    // picture the point is (17, 12), the same pixel that the button tests read from the drawn
    // control.
    const QImage* image = CMCBitmapCache::GetBitmap(id);
    return image->pixelColor(image->width() / 2, image->height() / 2);
}

// Sends the events straight to the widget, so the result does not depend on where the real pointer
// is or whether the widget is shown. A move with no button held starts hovering and a leave event
// ends it.
void Hover(QWidget& widget, bool on) {
    if (on) {
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), widget.mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
}

TEST(ControlKitButton, VariantsFallBackOnlyForDisabledImages) {
    // The dialog is declared before the button because the button becomes its child. Locals are
    // destroyed in reverse order, so the button goes first and removes itself from the dialog,
    // which would otherwise try to delete an object on the stack. The other tests here keep the
    // same order.
    QWidget dialog;
    CMCButton play;
    ASSERT_TRUE(play.Create("Play", WS_VISIBLE, QRect(0, 0, 34, 24), &dialog, 20985));
    // With mask mode off, the magenta in the picture itself marks what is left unpainted. The
    // check box test uses a separate mask picture instead.
    play.SetMaskMode(false);
    EXPECT_TRUE(play.SetBitmaps(653, 652));
    EXPECT_TRUE(play.SetDisabledBitmaps(654));
    EXPECT_TRUE(play.SetHoverBitmaps(655, 0, 0));
    EXPECT_EQ(play.GetNaturalSize(), QSize(34, 24));
    EXPECT_EQ(dialog.findChild<CMCButton*>("20985"), &play);

    // In these rows slots 0 and 1 hold the normal pictures of variants 0 and 1, slots 3 and 4
    // their checked ones, slot 6 the disabled one and slot 9 the hover one. Variant 1 has no
    // pictures here, so enabled it draws nothing, but disabled it falls back to variant 0's slot
    // 6.
    struct SCase {
        int variant;
        bool enabled;
        bool hover;
        bool checked;
        int slot;
        uint32_t shows; // 0: nothing is drawn
    };
    const SCase cases[] = {
        {0, true, false, false, 0, 653},  {0, true, true, false, 9, 655},   {0, true, false, true, 3, 652},
        {1, true, false, false, 1, 0},    {1, true, true, false, 1, 0},     {1, true, false, true, 4, 0},
        {1, false, false, false, 6, 654}, {2, false, false, false, 6, 654}, {0, false, false, true, 6, 654},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " enabled " << c.enabled << " hover "
                                        << c.hover << " checked " << c.checked);
        play.SetVariant(c.variant);
        play.setEnabled(c.enabled);
        // The button has to be made checkable first, since QAbstractButton ignores setChecked on a
        // button that is not.
        play.setCheckable(c.checked);
        play.setChecked(c.checked);
        // Sent for the rows without hover too: the leave event clears a hover state left over from
        // the row before, as all rows share one button.
        Hover(play, c.hover);
        EXPECT_EQ(play.GetVariant(), c.variant);
        EXPECT_EQ(play.IsHovering(), c.hover);
        EXPECT_EQ(play.ChooseImageSlot(), c.slot);
        const QImage drawn = Render(play);
        if (c.shows == 0)
            EXPECT_TRUE(AllBackground(drawn));
        else
            EXPECT_EQ(drawn.pixelColor(17, 12), CentreOf(c.shows));
        // Magenta corners leave the background.
        EXPECT_EQ(drawn.pixelColor(0, 0), kBehind);
    }
    // Variants beyond 2 are ignored.
    play.SetVariant(2);
    // The variant is set to 2 just before, so a value that was clamped, wrapped or reset to 0
    // could not all pass for being ignored by reading back the starting variant.
    play.SetVariant(3);
    EXPECT_EQ(play.GetVariant(), 2);
}

TEST(ControlKitButton, NoDisabledImageDrawsNothingAndAPressedButtonShowsItsCheckedImage) {
    QWidget dialog;
    CMCButton stop;
    stop.Create("Stop", WS_VISIBLE, QRect(0, 0, 34, 24), &dialog, 20984);
    stop.SetMaskMode(false);
    // The arguments come in pairs of normal and checked picture, one pair per variant. Variant 0
    // gets 666 for both, and variant 1 gets 665 and 664, so 664 is the picture in slot 4.
    stop.SetBitmaps(666, 666, 665, 664);
    stop.SetVariant(1);
    // The button is held down without being checked or even checkable, and still has to pick the
    // checked slot.
    stop.setDown(true);
    EXPECT_EQ(stop.ChooseImageSlot(), 4);
    EXPECT_EQ(Render(stop).pixelColor(17, 12), CentreOf(664));
    stop.setDown(false);
    stop.setEnabled(false);
    // The disabled slot is chosen even though it is empty. There is no fallback to the normal
    // picture, so the button vanishes from the drawing.
    EXPECT_EQ(stop.ChooseImageSlot(), 6);
    EXPECT_TRUE(AllBackground(Render(stop)));
}

TEST(ControlKitButton, TakesOverADialogButton) {
    QWidget dialog;
    // The dialog owns the old button, which stays alive after the takeover. It was added first, so
    // if it kept its object name the lookup for 20983 below would find it instead of the new
    // button.
    auto* old = new QPushButton("Rewind", &dialog);
    old->setObjectName("20983");
    old->setGeometry(10, 20, 60, 22);
    CMCButton rewind;
    ASSERT_TRUE(rewind.SubclassOwnerDraw(20983, &dialog));
    EXPECT_EQ(dialog.findChild<QAbstractButton*>("20983"), &rewind);
    EXPECT_EQ(rewind.geometry(), QRect(10, 20, 60, 22));
    EXPECT_EQ(rewind.text(), "Rewind");
    EXPECT_TRUE(old->isHidden());
    EXPECT_EQ(rewind.GetReplaced(), old);
    int clicks = 0;
    QObject::connect(&rewind, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&rewind, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    CMCButton none;
    // No child is named 4711, so there is nothing to take over and the call has to report failure.
    EXPECT_FALSE(none.SubclassOwnerDraw(4711, &dialog));
}

TEST(ControlKitCheckBox, PressTogglesAndADoubleClickTogglesTwice) {
    QWidget strip;
    CMCCheckBox mute;
    mute.Create(QString(), WS_VISIBLE, QRect(0, 0, 16, 16), &strip, 21209);
    // The first picture is the unchecked box and the second the checked one, as the drawing checks
    // at the end of the test confirm.
    EXPECT_TRUE(mute.SetBitmaps(20815, 20814));
    EXPECT_TRUE(mute.SetMaskBitmap(20813));
    int clicks = 0;
    QObject::connect(&mute, &QAbstractButton::clicked, [&] { ++clicks; });

    // From here on the state carries over: after this click the box is checked and one click has
    // been counted.
    QTest::mouseClick(&mute, Qt::LeftButton);
    EXPECT_EQ(mute.GetChecked(), 1);
    EXPECT_EQ(mute.ChooseImageSlot(), CMCButton::kCheckedSlot);
    EXPECT_EQ(clicks, 1);

    // A double click as Qt delivers it: press, release, press, double click, release.
    const QPoint centre(8, 8);
    QTest::mousePress(&mute, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(&mute, Qt::LeftButton, {}, centre);
    QTest::mousePress(&mute, Qt::LeftButton, {}, centre);
    // Three button-down events arrive in this sequence, two presses and the double click, but they
    // must count as two toggles. The box goes from checked to unchecked and back to 1, and the
    // click count rises from 1 to 3.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(centre), mute.mapToGlobal(QPointF(centre)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&mute, &twice);
    QTest::mouseRelease(&mute, Qt::LeftButton, {}, centre);
    EXPECT_EQ(mute.GetChecked(), 1);
    EXPECT_EQ(clicks, 3);

    // Through the mask the box's rounded corners leave the background; its middle is the picture's.
    mute.SetChecked(0);
    const QImage drawn = Render(mute);
    EXPECT_EQ(drawn.pixelColor(0, 0), kBehind);
    EXPECT_EQ(drawn.pixelColor(8, 8), CentreOf(20815));
    // A right press does not toggle.
    QTest::mouseClick(&mute, Qt::RightButton);
    EXPECT_EQ(mute.GetChecked(), 0);
}

TEST(ControlKitChanBox, TextIsBlackOnlyOnBrightColours) {
    QWidget strip;
    CChanBox box;
    // The number is zero-based and shown one-based, right-aligned in two characters: 2 becomes "
    // 3" and 15 becomes "16". A negative number gives an empty text.
    ASSERT_TRUE(box.Create(2, 0x00FF0000u, QRect(0, 0, 24, 18), &strip, 21201));
    EXPECT_EQ(box.objectName(), "21201");
    EXPECT_EQ(box.text(), " 3");
    struct SCase {
        int red, green, blue;
        QColor text;
    };
    // The last two rows sit on either side of the limit. Three channels of 96 add up to 288 and
    // keep white text, while 97, 96, 96 adds up to 289 and turns it black.
    const SCase cases[] = {{0, 0, 255, Qt::white},
                           {128, 64, 64, Qt::white},
                           {255, 255, 0, Qt::black},
                           {96, 96, 96, Qt::white},
                           {97, 96, 96, Qt::black}};
    for (const SCase& c : cases) {
        box.SetColor(uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16);
        EXPECT_EQ(box.GetTextColor(), c.text) << c.red << "," << c.green << "," << c.blue;
        EXPECT_EQ(box.GetBackgroundColor(), QColor(c.red, c.green, c.blue));
    }
    box.SetNumber(-1);
    EXPECT_EQ(box.text(), "");
    box.SetNumber(15);
    EXPECT_EQ(box.text(), "16");
    const QImage drawn = Render(box);
    // The box still has the colour of the last row above. The pixel is taken near the corner,
    // where the centred number does not reach.
    EXPECT_EQ(drawn.pixelColor(1, 1), QColor(97, 96, 96));
    // A click (press and release over the box) is reported once.
    int clicks = 0;
    QObject::connect(&box, &CChanBox::Clicked, [&] { ++clicks; });
    QTest::mouseClick(&box, Qt::LeftButton);
    QTest::mousePress(&box, Qt::LeftButton);
    // The box is 24 by 18, so this release falls outside it and the press must not become a click.
    // The count stays at the one from the full click before.
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(clicks, 1);
}

// ---- Bitmap slider

struct SNotice {
    // One of the SB_ codes, as passed by the slider's Scrolled signal.
    int code;
    int position;
    // Needed so that whole vectors of notices can be compared with EXPECT_EQ, which checks their
    // order and number as well as their contents.
    bool operator==(const SNotice&) const = default;
};

class CSliderParent {
public:
    // Builds a dialog with an ordinary scroll bar named by its id, ready to be taken over. Tests
    // that make their own slider use just the dialog and leave the bar alone.
    CSliderParent() {
        dialog.resize(300, 200);
        bar = new QScrollBar(Qt::Horizontal, &dialog);
        bar->setObjectName("20888");
        bar->setGeometry(10, 10, 130, 16);
    }
    // The parent answers line steps by moving the slider one step, as the console does.
    void Listen(CMCScrollBar& slider, bool answerSteps) {
        // The lambda keeps a pointer to this object and a reference to the slider, and the
        // connection lasts until the slider is destroyed. The tests therefore declare the parent
        // before the slider, so that it outlives it.
        QObject::connect(&slider, &CMCScrollBar::Scrolled,
                         [this, &slider, answerSteps](int code, int position) {
                             notices.push_back({code, position});
                             if (!answerSteps)
                                 return;
                             // Only line steps need an answer: the slider reports them and leaves
                             // the move to the parent. During a thumb drag it changes its position
                             // itself, so those notices are only recorded.
                             if (code == SB_LINEUP)
                                 slider.SetPos(slider.GetPos() - 1);
                             else if (code == SB_LINEDOWN)
                                 slider.SetPos(slider.GetPos() + 1);
                         });
    }
    int Count(int code) const {
        int n = 0;
        for (const SNotice& notice : notices)
            n += notice.code == code ? 1 : 0;
        return n;
    }
    QWidget dialog;
    // Owned by the dialog. After a takeover it is hidden but goes on holding the slider's range
    // and position.
    QScrollBar* bar = nullptr;
    std::vector<SNotice> notices;
};

TEST(ControlKitSlider, TakesOverTheDialogBarAsItsStore) {
    CSliderParent parent;
    CMCScrollBar slider;
    ASSERT_TRUE(slider.ReplaceScrollBar(parent.bar));
    EXPECT_EQ(parent.dialog.findChild<CMCScrollBar*>("20888"), &slider);
    // The old bar gives up its id to the slider and is renamed to twice that id: 2 * 20888 =
    // 41776. Code that looks up 20888 now gets the new control.
    EXPECT_EQ(parent.bar->objectName(), "41776");
    EXPECT_TRUE(parent.bar->isHidden());
    EXPECT_EQ(slider.GetStore(), parent.bar);
    EXPECT_EQ(slider.geometry(), QRect(10, 10, 130, 16));
    EXPECT_TRUE(slider.IsHorizontal());
    // The parent reads and sets the position on either control.
    slider.SetRange(0, 100);
    slider.SetPos(40);
    EXPECT_EQ(parent.bar->value(), 40);
    // The value is set on the hidden bar and read from the slider, the opposite direction to the
    // line before. It shows that the position is held in one place and not copied.
    parent.bar->setValue(45);
    EXPECT_EQ(slider.GetPos(), 45);
    // Starting from -1 makes sure that the 0 and 100 read below were really written by GetRange.
    int min = -1;
    int max = -1;
    slider.GetRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 100);

    // A slider of its own keeps an owned store with the id doubled; vertical with SBS_VERT.
    CLScroll position;
    ASSERT_TRUE(position.Create(WS_VISIBLE | SBS_VERT, QRect(200, 10, 16, 120), &parent.dialog, 21103));
    EXPECT_FALSE(position.IsHorizontal());
    ASSERT_NE(position.GetStore(), nullptr);
    EXPECT_EQ(position.GetStore()->objectName(), "42206");
    EXPECT_TRUE(position.GetStore()->isHidden());
    EXPECT_EQ(position.GetThumbRect().left(), 0);
    EXPECT_EQ(position.GetThumbRect().width(), 16);
}

TEST(ControlKitSlider, ThumbFollowsThePositionInsideTheTravel) {
    CSliderParent parent;
    CMCScrollBar slider;
    slider.ReplaceScrollBar(parent.bar);
    // The four numbers are the left, top, right and bottom of the groove. With the thumb 19 wide,
    // its left edge can move 127 - 3 - 19 = 105 pixels, from x = 3 to x = 108.
    ASSERT_TRUE(slider.SetBitmaps(761, 763, 3, 0, 127, 16, 762, 764));
    EXPECT_EQ(slider.GetThumbRect().width(), 19);
    EXPECT_EQ(slider.GetThumbRect().top(), 0);
    EXPECT_EQ(slider.GetThumbRect().height(), 16);
    slider.SetRange(0, 100);
    // Positions are rounded to the nearest pixel and back. Position 50 lies at 3 + 52.5, which
    // becomes 56, and 56 converts back to 53 * 100 / 105 = 50.5, which must give 50. Cutting off
    // the fraction would put position 99 at 106 instead of 107.
    const std::pair<int, int> cases[] = {{0, 3}, {100, 108}, {50, 56}, {1, 4}, {99, 107}};
    for (const auto& [pos, left] : cases) {
        slider.SetPos(pos);
        EXPECT_EQ(slider.GetThumbRect().left(), left) << pos;
        EXPECT_EQ(slider.PosFromCoord(left), pos) << pos;
    }
    // An empty range centres the thumb, and a drag reports 0.
    slider.SetRange(0, 0);
    slider.SetPos(0);
    EXPECT_EQ(slider.GetThumbRect().left(), 3 + 105 / 2);
    parent.Listen(slider, false);
    // The grip is read from the thumb so that the press starts a drag and not a line step. Both
    // moves map to position 0, so one track notice is sent for the two, followed by the final
    // position on release.
    const QPoint grip = slider.GetThumbRect().center();
    QTest::mousePress(&slider, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&slider, grip + QPoint(30, 0));
    QTest::mouseMove(&slider, grip + QPoint(-40, 0));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, grip + QPoint(-40, 0));
    const std::vector<SNotice> expected = {{SB_THUMBTRACK, 0}, {SB_THUMBPOSITION, 0}};
    EXPECT_EQ(parent.notices, expected);
}

TEST(ControlKitSlider, DragPastEitherEndReportsTheEndOnceAndOneThumbPosition) {
    CSliderParent parent;
    CMCScrollBar slider;
    slider.ReplaceScrollBar(parent.bar);
    slider.SetBitmaps(761, 763, 3, 0, 127, 16, 762, 764);
    slider.SetRange(0, 100);
    slider.SetPos(50);
    parent.Listen(slider, false);
    // At position 50 the thumb's left edge is at 56, so this point is five pixels inside the thumb
    // and halfway down the slider.
    const QPoint grip(56 + 5, 8);
    QTest::mousePress(&slider, Qt::LeftButton, {}, grip);
    EXPECT_TRUE(slider.IsDragging());
    // Every one of these points is past the right end. The first move brings the thumb to its stop
    // at 108 and reports 100; the other two change nothing and must stay silent.
    for (int x : {200, 400, 900})
        QTest::mouseMove(&slider, QPoint(x, 8));
    EXPECT_EQ(slider.GetThumbRect().left(), 108);
    EXPECT_EQ(slider.GetPos(), 100);
    // The y value of 30 is below the 16 pixel high slider. A drag follows the pointer along the
    // slider's own direction even when it has left the control sideways.
    for (int x : {-100, -300, -900})
        QTest::mouseMove(&slider, QPoint(x, 30));
    EXPECT_EQ(slider.GetThumbRect().left(), 3);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(-900, 30));
    const std::vector<SNotice> expected = {{SB_THUMBTRACK, 100}, {SB_THUMBTRACK, 0}, {SB_THUMBPOSITION, 0}};
    EXPECT_EQ(parent.notices, expected);
    EXPECT_FALSE(slider.IsDragging());
    // The track position stays readable through the scroll information.
    EXPECT_EQ(slider.GetTrackPos(), 0);
}

// A press beside the thumb at the point: the steps with the tick count at which each came, until they stop.
std::vector<std::pair<int, int>> HoldBeside(CMCScrollBar& slider, CSliderParent& parent,
                                            const QPoint& point) {
    std::vector<std::pair<int, int>> steps;
    int ticks = 0;
    // Connected after the parent's listener, and Qt calls slots in the order of connection. The
    // slider has thus already moved by the time the step is recorded.
    QObject::connect(&slider, &CMCScrollBar::Scrolled, [&](int code, int) {
        steps.push_back({code, ticks});
    });
    QTest::mousePress(&slider, Qt::LeftButton, {}, point);
    // The loop counts in the variable that the recorder reads, so each step is labelled with the
    // tick that caused it, and the step made at the press gets 0. The limit of 400 ticks ends the
    // loop even if the steps never stop.
    for (ticks = 1; ticks <= 400; ++ticks)
        slider.Tick();
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, point);
    (void)parent;
    return steps;
}

TEST(ControlKitSlider, PressBesideTheThumbStepsAtOnceThenRepeatsUntilTheThumbIsUnderThePointer) {
    struct SCase {
        bool vertical;
        int startPos;
        QPoint press;
        int code;
    };
    // Each press lies beside the thumb's starting place. In the first row the thumb covers x = 3
    // to 21 and the press is at 60; in the second it starts at 108 and the press is at 30.
    const SCase cases[] = {{false, 0, QPoint(60, 8), SB_LINEDOWN},
                           {false, 100, QPoint(30, 8), SB_LINEUP},
                           {true, 0, QPoint(8, 70), SB_LINEDOWN},
                           {true, 100, QPoint(8, 12), SB_LINEUP}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.vertical ? "vertical" : "horizontal") << " code " << c.code);
        CSliderParent parent;
        CMCScrollBar slider;
        if (c.vertical) {
            // The vertical slider is made from scratch because the parent's bar is horizontal. Its
            // groove begins at y = 3, the same margin that the horizontal one has in x.
            slider.Create(WS_VISIBLE | SBS_VERT, QRect(10, 30, 16, 130), &parent.dialog, 20889);
            slider.SetBitmaps(20817, 20819, 0, 3, 16, 127);
        } else {
            slider.ReplaceScrollBar(parent.bar);
            slider.SetBitmaps(761, 763, 3, 0, 127, 16, 762, 764);
        }
        slider.SetRange(0, 100);
        slider.SetPos(c.startPos);
        // Here the parent does answer the steps. Without that the thumb would never move towards
        // the pointer and the steps would go on for all 400 ticks.
        parent.Listen(slider, true);
        const auto steps = HoldBeside(slider, parent, c.press);
        // An ASSERT, because the checks below index the first four steps and would read past the
        // end of a shorter list.
        ASSERT_GE(steps.size(), 4u);
        for (const auto& step : steps)
            EXPECT_EQ(step.first, c.code);
        // At the press, after 350 ms, 500 ms, 550 ms.
        EXPECT_EQ(steps[0].second, 0);
        EXPECT_EQ(steps[1].second, 7);
        EXPECT_EQ(steps[2].second, 10);
        EXPECT_EQ(steps[3].second, 11);
        // The steps stopped with the thumb at the pointer, well before the ticks ran out.
        const QRect thumb = slider.GetThumbRect();
        const int at = c.vertical ? c.press.y() : c.press.x();
        const int lead = c.vertical ? thumb.top() : thumb.left();
        const int trail = lead + (c.vertical ? thumb.height() : thumb.width());
        EXPECT_LE(lead, at);
        EXPECT_GE(trail, at);
        // The longest horizontal way is from 100 down to the press at 30, where the thumb's left
        // edge reaches 30 at position 26. That takes about 74 steps, the last near tick 81, well
        // under this limit.
        EXPECT_LT(steps.back().second, 200);
        EXPECT_FALSE(slider.IsActive());
    }
}

// ---- Pop-up combo box

TEST(ControlKitPopUp, LayoutShowsAtMostNineRowsAndPutsTheSelectionOverTheField) {
    const QRect work(0, 0, 800, 600);
    const QRect combo(100, 300, 80, 14);
    // After the work area come the item count, the selected index, the row height, the most rows
    // to show and the slider's width. All the results can be worked out by hand, as no window or
    // font takes part.
    const SPopUnrollLayout five = ComputePopUnrollLayout(combo, 80, work, 5, 2, 14, 9, 11);
    EXPECT_FALSE(five.scroll);
    // Five rows fit within the limit of nine, so there is no slider and the list fills the whole
    // pop-up. The top comes out at 307 - 7 - 28 = 272.
    EXPECT_EQ(five.popup.height(), 5 * 14);
    EXPECT_EQ(five.popup.width(), 80);
    EXPECT_EQ(five.list, QRect(0, 0, 80, 70));
    // Item 2 of 5 lies over the field: its centre on the field's.
    EXPECT_EQ(five.popup.top() + 2 * 14 + 7, 307);

    const SPopUnrollLayout twenty = ComputePopUnrollLayout(combo, 80, work, 20, 12, 14, 9, 11);
    EXPECT_TRUE(twenty.scroll);
    EXPECT_EQ(twenty.popup.height(), 9 * 14);
    // The slider is added beside the list, 80 + 11 = 91, so the items keep the full width of the
    // field.
    EXPECT_EQ(twenty.popup.width(), 91);
    EXPECT_EQ(twenty.list, QRect(0, 0, 80, 126));
    EXPECT_EQ(twenty.slider, QRect(80, 0, 11, 126));
    // The selection goes to the middle of the nine visible rows, which is row 4, so the top index
    // is 12 - 4 = 8.
    EXPECT_EQ(twenty.topIndex, 8);
    EXPECT_EQ(twenty.popup.top() + (12 - 8) * 14 + 7, 307);

    // Near the bottom of the work area the pop-up is pushed up; near the top, down.
    const SPopUnrollLayout low = ComputePopUnrollLayout(QRect(100, 580, 80, 14), 80, work, 20, 12, 14, 9, 11);
    // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge.
    // Without the push the pop-up would run from 524 to 650, past the work area's 600.
    EXPECT_LE(low.popup.bottom() + 1, 600);
    EXPECT_LT(low.popup.top(), 580 + 7 - (12 - 8) * 14 - 7);
    // Centred on the field the top would be at 11 - 7 - 56 = -52, so it is moved to the work
    // area's edge at 0. The selection then no longer lies over the field.
    const SPopUnrollLayout high = ComputePopUnrollLayout(QRect(100, 4, 80, 14), 80, work, 20, 12, 14, 9, 11);
    EXPECT_EQ(high.popup.top(), 0);
    // The list never scrolls past its last page, and no selection keeps the top.
    EXPECT_EQ(ComputePopUnrollLayout(combo, 80, work, 20, 19, 14, 9, 11).topIndex, 11);
    EXPECT_EQ(ComputePopUnrollLayout(combo, 80, work, 20, -1, 14, 9, 11).topIndex, 0);
    // With no items there are no rows to measure, but the pop-up still gets a height of 2 and not
    // 0.
    EXPECT_EQ(ComputePopUnrollLayout(combo, 80, work, 0, -1, 14, 9, 11).popup.height(), 2);
}

// A dialog with a combo box of the transposition list taken over by a pop-up combo box.
class CComboDialog {
public:
    // Item i has the text and the data items / 2 - i, and the item at items / 2, which reads "0",
    // is selected. With 20 items the values run from 10 down to -9, so index 12 reads "-2".
    explicit CComboDialog(int items, int id = 21129) {
        dialog.setGeometry(100, 100, 320, 240);
        auto* master = new QComboBox(&dialog);
        master->setObjectName(QString::number(id));
        master->setGeometry(20, 120, 80, 18);
        for (int i = 0; i < items; ++i)
            master->addItem(QString::number(items / 2 - i), items / 2 - i);
        master->setCurrentIndex(items / 2);
        auto* label = new QLabel("General transposition by:", &dialog);
        label->setGeometry(20, 100, 200, 16);
        // The dialog is shown before the takeover because the tests check isVisible(), which is
        // false for any child of a hidden parent.
        dialog.show();
        // EXPECT is used because the ASSERT macros return from the function and cannot be used in
        // a constructor.
        EXPECT_TRUE(combo.ReplaceDlgCombo(id, &dialog));
        QObject::connect(&combo, &CMCComboBox::Notified, [this](int code) { codes.push_back(code); });
    }
    CMCListBox* List() const { return combo.GetPopup()->GetList(); }
    // The dialog has to come before the combo box, which becomes its child while also being a
    // member here. Members are destroyed in reverse order, so the combo box leaves the dialog
    // before the dialog deletes its children.
    QDialog dialog;
    CMCComboBox combo;
    std::vector<int> codes;
};

TEST(ControlKitComboBox, TakingOverADialogComboKeepsItHiddenUnderHalfItsId) {
    CComboDialog d(49);
    // The replaced box is renamed to half its id, with the fraction dropped: 21129 / 2 = 10564.
    // This differs from the slider, which doubles the id of the bar it replaces.
    auto* master = d.dialog.findChild<QComboBox*>("10564");
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(master->isHidden());
    EXPECT_EQ(d.combo.GetReplaced(), master);
    EXPECT_EQ(d.dialog.findChild<CMCComboBox*>("21129"), &d.combo);
    EXPECT_TRUE(d.combo.isVisible());
    EXPECT_EQ(d.combo.geometry(), QRect(20, 120, 80, 18));
    EXPECT_EQ(d.combo.GetCount(), 49);
    EXPECT_EQ(d.combo.GetCurSel(), 24);
    EXPECT_EQ(d.combo.GetWindowText(), "0");
    EXPECT_EQ(d.combo.GetItemData(0), 24);
    EXPECT_EQ(d.combo.GetItemData(48), -24);
    // The field is a label (a list that cannot be edited) with the hand over it.
    ASSERT_NE(d.combo.GetStatic(), nullptr);
    // The parts are numbered from twice the combo box's id, here 42258: the label is that plus 2,
    // the list plus 4 and the slider plus 5.
    EXPECT_EQ(d.combo.GetStatic()->objectName(), "42260");
    EXPECT_EQ(d.combo.GetStatic()->text(), "0");
    // The hand cursor is recognised by its hot spot, the same (10, 1) that the cache test reads
    // from cursor 219.
    EXPECT_EQ(d.combo.GetStatic()->cursor().hotSpot(), QPoint(10, 1));
    EXPECT_EQ(d.combo.GetEdit(), nullptr);
    EXPECT_EQ(d.combo.GetButton(), nullptr);
    EXPECT_EQ(d.List()->objectName(), "42262");
    EXPECT_EQ(d.combo.GetPopup()->GetSlider()->objectName(), "42263");
    // List operations.
    EXPECT_EQ(d.combo.FindStringExact(-1, "-3"), 27);
    EXPECT_EQ(d.combo.SelectString(-1, "-1"), 25);
    EXPECT_EQ(d.combo.GetWindowText(), "-1");
    // An index beyond the last item is refused with LB_ERR, and the selection made before it stays
    // in place along with its text.
    EXPECT_EQ(d.combo.SetCurSel(80), LB_ERR);
    EXPECT_EQ(d.combo.GetWindowText(), "-1");
    // The field's height: the combo keeps its top.
    d.combo.SetItemHeight(-1, 12);
    EXPECT_EQ(d.combo.geometry(), QRect(20, 120, 80, 12));
    EXPECT_EQ(d.combo.GetStatic()->geometry(), QRect(0, 0, 80, 12));
    // Selecting and resizing from code must not notify the parent. Only what the user does in the
    // pop-up or the edit is reported.
    EXPECT_TRUE(d.codes.empty());
    EXPECT_FALSE(d.dialog.findChild<CMCComboBox*>("4711"));
    CMCComboBox missing;
    EXPECT_FALSE(missing.ReplaceDlgCombo(4711, &d.dialog));
}

TEST(ControlKitComboBox, OpensFiveRowsWithoutSliderAndNineWithIt) {
    CComboDialog small(5, 21131);
    small.combo.ShowDropDown();
    CMCPopUnrollWnd* popup = small.combo.GetPopup();
    ASSERT_TRUE(popup->isVisible());
    // The row height is asked of the list and not written as a number. It is used for the second
    // dialog too, whose list is set up in the same way.
    const int rowHeight = small.List()->GetItemHeight();
    EXPECT_EQ(popup->height(), 5 * rowHeight);
    EXPECT_EQ(popup->width(), small.combo.width());
    EXPECT_TRUE(popup->GetSlider()->isHidden());
    popup->Cancel();

    CComboDialog big(20);
    big.combo.SetCurSel(12);
    big.combo.ShowDropDown();
    popup = big.combo.GetPopup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->height(), 9 * rowHeight);
    EXPECT_EQ(popup->width(), big.combo.width() + CMCPopUnrollWnd::kSliderWidth);
    EXPECT_FALSE(popup->GetSlider()->isHidden());
    EXPECT_EQ(popup->GetSlider()->geometry(), QRect(big.combo.width(), 0, 11, 9 * rowHeight));
    EXPECT_EQ(big.List()->GetTopIndex(), 8);
    int min = -1;
    int max = -1;
    popup->GetSlider()->GetRange(min, max);
    // The slider's position is the list's top index, so its range ends at the last page: 20 items
    // less 9 visible rows gives 11.
    EXPECT_EQ(max, 11);
    EXPECT_EQ(popup->GetSlider()->GetPos(), 8);
    // Item 12 lies over the field.
    const QRect item = big.List()->GetItemRect(12);
    const QPoint itemCentre = big.List()->mapToGlobal(item.center());
    const QPoint fieldCentre = big.combo.mapToGlobal(big.combo.rect().center());
    // One pixel of difference is allowed because the centre of a rectangle with an even height is
    // rounded.
    EXPECT_LE(std::abs(itemCentre.y() - fieldCentre.y()), 1);
    EXPECT_EQ(popup->geometry().left(), big.combo.mapToGlobal(QPoint(0, 0)).x());

    // A line step of the slider scrolls the list; a thumb drag sets its top.
    big.List()->GetTopIndex();
    const QRect thumb = popup->GetSlider()->GetThumbRect();
    // The press is 20 pixels below the thumb, which makes one line step at once. The release
    // follows before any repeat is due, so the top index goes from 8 to 9 and no further.
    QTest::mousePress(popup->GetSlider(), Qt::LeftButton, {}, QPoint(5, thumb.bottom() + 20));
    QTest::mouseRelease(popup->GetSlider(), Qt::LeftButton, {}, QPoint(5, thumb.bottom() + 20));
    EXPECT_EQ(big.List()->GetTopIndex(), 9);
    EXPECT_EQ(popup->GetSlider()->GetPos(), 9);

    // Picture of the open list over its dialog.
    QImage picture = big.dialog.grab().toImage();
    // The pop-up is a window of its own and does not appear in the dialog's grab. It is grabbed
    // separately and painted at the difference between the two windows' screen positions.
    QImage list = popup->grab().toImage();
    {
        // The inner block ends the painter before the picture is saved.
        QPainter painter(&picture);
        painter.drawImage(popup->geometry().topLeft() - big.dialog.geometry().topLeft(), list);
    }
    SaveImage(picture, "control-kit-popup.png");
    SaveImage(list, "control-kit-popup-list.png");
    popup->Cancel();
}

TEST(ControlKitComboBox, HoverThenEscapeOrRightClickKeepsTheSelectionAndCancels) {
    CComboDialog d(20);
    d.combo.SetCurSel(12);
    // Both ways of cancelling run on the same combo box, so the second round also shows that the
    // first left it able to open again with its selection intact.
    for (int round = 0; round < 2; ++round) {
        d.codes.clear();
        d.combo.ShowDropDown();
        CMCPopUnrollWnd* popup = d.combo.GetPopup();
        ASSERT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->GetSavedSelection(), 12);
        // With item 12 selected the list shows items 8 to 16, so item 9 is in view and its
        // rectangle can be pointed at.
        const QRect item = d.List()->GetItemRect(9);
        QMouseEvent move(QEvent::MouseMove, QPointF(item.center()),
                         d.List()->mapToGlobal(QPointF(item.center())), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(d.List(), &move);
        // Hovering moves the highlight in the list only. The combo box keeps 12, and cancelling
        // has to return to it.
        EXPECT_EQ(d.List()->GetCurSel(), 9);
        if (round == 0)
            QTest::keyClick(popup, Qt::Key_Escape);
        else
            QTest::mouseClick(d.List(), Qt::RightButton, {}, item.center());
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(d.combo.GetCurSel(), 12);
        EXPECT_EQ(d.combo.GetWindowText(), QString::number(10 - 12));
        EXPECT_EQ(d.codes, std::vector<int>{CBN_SELENDCANCEL});
    }
    // Closed without a choice in any other way, the parent hears it once too.
    d.codes.clear();
    d.combo.ShowDropDown();
    // The pop-up is hidden directly, without going through Cancel, and the parent must still get
    // one cancel notice.
    d.combo.GetPopup()->hide();
    EXPECT_EQ(d.codes, std::vector<int>{CBN_SELENDCANCEL});
}

TEST(ControlKitComboBox, ClickingAnItemChangesTheSelectionThenEnds) {
    CComboDialog d(20);
    d.combo.SetCurSel(12);
    d.combo.ShowDropDown();
    CMCPopUnrollWnd* popup = d.combo.GetPopup();
    bool hidingSeen = false;
    QObject::connect(&d.combo, &CMCComboBox::Notified, [&](int code) {
        // When the final notice arrives the pop-up must already be gone and the hiding finished,
        // so that the parent can act on the choice at once.
        if (code == CBN_SELENDOK)
            hidingSeen = !popup->isVisible() && !CMCPopUnrollWnd::IsHiding();
    });
    const QRect item = d.List()->GetItemRect(14);
    QTest::mouseClick(d.List(), Qt::LeftButton, {}, item.center());
    EXPECT_FALSE(popup->isVisible());
    // The order matters to the parent: the change comes first and the end of the selection after
    // it. A completed choice must not send a cancel notice as well.
    EXPECT_EQ(d.codes, (std::vector<int>{CBN_SELCHANGE, CBN_SELENDOK}));
    EXPECT_TRUE(hidingSeen);
    EXPECT_EQ(d.combo.GetCurSel(), 14);
    EXPECT_EQ(d.combo.GetWindowText(), QString::number(10 - 14));
    EXPECT_EQ(d.combo.GetStatic()->text(), QString::number(10 - 14));
    // A click on the field opens the list again.
    QTest::mouseClick(d.combo.GetStatic(), Qt::LeftButton);
    EXPECT_TRUE(popup->isVisible());
    popup->Cancel();
}

TEST(ControlKitComboBox, EditableKindsHaveAnEditAndADropButton) {
    QDialog dialog;
    dialog.setGeometry(100, 100, 320, 240);
    dialog.show();
    CMCComboBox names;
    ASSERT_TRUE(names.Create(0x50210002, QRect(10, 10, 120, 18), &dialog, 21204));
    std::vector<int> codes;
    QObject::connect(&names, &CMCComboBox::Notified, [&](int code) { codes.push_back(code); });
    ASSERT_NE(names.GetEdit(), nullptr);
    ASSERT_NE(names.GetButton(), nullptr);
    EXPECT_EQ(names.GetStatic(), nullptr);
    // The parts count up from 2 * 21204 = 42408: the edit is that plus 1 and the drop button plus
    // 3. The label's number, plus 2, is not used by this kind.
    EXPECT_EQ(names.GetEdit()->objectName(), "42409");
    EXPECT_EQ(names.GetButton()->objectName(), "42411");
    // The drop button is square on the right; the edit has the rest.
    EXPECT_EQ(names.GetButton()->geometry(), QRect(120 - 18 - 1, 0, 19, 18));
    // The button starts at 120 - 18 - 1 = 101 and is 19 wide, so it ends at the box's right edge
    // and the edit's 101 pixels meet it without a gap.
    EXPECT_EQ(names.GetEdit()->geometry(), QRect(0, 0, 101, 18));
    names.AddString("Flute");
    names.AddString("Oboe");
    QTest::keyClicks(names.GetEdit(), "Ob");
    EXPECT_EQ(names.GetWindowText(), "Ob");
    // Each typed letter gives one notice, so "Ob" gives two. Adding the two strings before gave
    // none.
    EXPECT_EQ(codes, (std::vector<int>{CBN_EDITCHANGE, CBN_EDITCHANGE}));
    QTest::mouseClick(names.GetButton(), Qt::LeftButton);
    EXPECT_TRUE(names.GetPopup()->isVisible());
    names.GetPopup()->Cancel();
    // A sorted list keeps its items in order.
    CMCComboBox sorted;
    ASSERT_TRUE(sorted.Create(CBS_DROPDOWNLIST | CBS_SORT, QRect(10, 40, 120, 18), &dialog, 21205));
    for (const char* name : {"Viola", "cello", "Bass"})
        sorted.AddString(name);
    // The sorting ignores case. By plain character codes "cello" would come after "Viola", because
    // small letters follow capitals.
    EXPECT_EQ(sorted.GetLBText(0), "Bass");
    EXPECT_EQ(sorted.GetLBText(1), "cello");
    EXPECT_EQ(sorted.GetLBText(2), "Viola");
}

// ---- Pictures of the controls

TEST(ControlKitPictures, ButtonsInEveryStateAndTheSliders) {
    struct SButton {
        const char* name;
        // The n and c values are the normal and checked pictures of variants 0 to 2, h0 and h1 the
        // hover pictures and d0 the disabled one. Zero means that there is no picture for that
        // case.
        uint32_t n0, c0, n1, c1, n2, c2, h0, h1, d0;
    };
    // The console's four transport buttons with its picture sets.
    const SButton buttons[] = {{"Rewind", 661, 660, 0, 0, 0, 0, 663, 0, 0},
                               {"Stop", 666, 666, 665, 664, 0, 0, 0, 667, 0},
                               {"Play", 653, 652, 655, 652, 652, 652, 655, 0, 0},
                               {"Record", 657, 656, 656, 656, 0, 0, 659, 0, 658}};
    const char* states[] = {"normal", "hover", "pressed", "disabled"};
    constexpr int kScale = 2;
    constexpr int kCell = 34 * kScale + 16;
    constexpr int kRow = 24 * kScale + 10;
    // The sheet has 12 columns, three variants times four states, and six rows: four buttons, the
    // boxes and the sliders. The extra 150 pixels make room for the vertical slider, which is 140
    // high when doubled.
    QImage sheet(120 + 12 * kCell, 40 + 6 * kRow + 150, QImage::Format_RGB32);
    const QColor panel = QApplication::palette().color(QPalette::Window);
    sheet.fill(panel);
    QPainter painter(&sheet);
    painter.setPen(Qt::black);
    for (int v = 0; v < 3; ++v)
        for (int s = 0; s < 4; ++s)
            painter.drawText(QRect(120 + (v * 4 + s) * kCell, 4, kCell, 30),
                             Qt::AlignCenter | Qt::TextWordWrap,
                             QString("variant %1\n%2").arg(v).arg(states[s]));
    QWidget host;
    for (int b = 0; b < 4; ++b) {
        const SButton& spec = buttons[b];
        painter.drawText(QRect(4, 40 + b * kRow, 110, kRow), Qt::AlignVCenter, spec.name);
        for (int v = 0; v < 3; ++v) {
            for (int s = 0; s < 4; ++s) {
                // A fresh button for each cell keeps states from carrying over. It is destroyed at
                // the end of the round, so no two buttons with the same id are ever in the host
                // together.
                CMCButton button;
                button.Create(spec.name, WS_VISIBLE, QRect(0, 0, 34, 24), &host, 20983 + b);
                button.SetMaskMode(false);
                button.SetBitmaps(spec.n0, spec.c0, spec.n1, spec.c1, spec.n2, spec.c2);
                button.SetHoverBitmaps(spec.h0, spec.h1, 0);
                if (spec.d0 != 0)
                    button.SetDisabledBitmaps(spec.d0);
                button.SetVariant(v);
                if (s == 1)
                    Hover(button, true);
                if (s == 2)
                    button.setDown(true);
                if (s == 3)
                    button.setEnabled(false);
                // The button is drawn at its real size on the panel colour and then enlarged to
                // twice that, so single pixels can be judged by eye.
                QImage face(button.size(), QImage::Format_RGB32);
                face.fill(panel);
                button.render(&face, QPoint(), QRegion(), QWidget::DrawChildren);
                painter.drawImage(QRect(120 + (v * 4 + s) * kCell, 40 + b * kRow, 34 * kScale, 24 * kScale),
                                  face);
            }
        }
    }
    // Check boxes, the drop button and a channel box.
    const int y = 40 + 4 * kRow;
    painter.drawText(QRect(4, y, 110, kRow), Qt::AlignVCenter, "Boxes");
    for (int checked = 0; checked < 2; ++checked) {
        CMCCheckBox box;
        box.Create(QString(), WS_VISIBLE, QRect(0, 0, 16, 16), &host, 21209);
        box.SetBitmaps(20815, 20814);
        box.SetMaskBitmap(20813);
        box.SetChecked(checked);
        QImage face(box.size(), QImage::Format_RGB32);
        face.fill(panel);
        box.render(&face, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.drawImage(QRect(120 + checked * kCell, y, 16 * kScale, 16 * kScale), face);
    }
    for (int pressed = 0; pressed < 2; ++pressed) {
        CMCComboButton drop;
        drop.Create(QString(), WS_VISIBLE, QRect(0, 0, 14, 14), &host, 42411);
        drop.SetBitmaps(148, 150);
        drop.SetMaskBitmap(149);
        // The pressed look is set directly, without a mouse event, so nothing is clicked and no
        // list opens.
        drop.setDown(pressed != 0);
        QImage face(drop.size(), QImage::Format_RGB32);
        face.fill(panel);
        drop.render(&face, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.drawImage(QRect(120 + (2 + pressed) * kCell, y, 14 * kScale, 14 * kScale), face);
    }
    CChanBox chan;
    // The colour reference 0x000080FF is red 255, green 128, blue 0, an orange, and the box
    // numbered 4 shows "5".
    chan.Create(4, 0x000080FFu, QRect(0, 0, 24, 18), &host, 21201);
    QImage chanFace(chan.size(), QImage::Format_RGB32);
    chan.render(&chanFace, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.drawImage(QRect(120 + 4 * kCell, y, 24 * kScale, 18 * kScale), chanFace);

    // Sliders: the console's horizontal slider at three positions, one disabled, and the list's vertical one.
    const int sy = 40 + 5 * kRow;
    painter.drawText(QRect(4, sy, 110, kRow), Qt::AlignVCenter, "Sliders");
    QWidget sliderHost;
    sliderHost.resize(600, 200);
    for (int i = 0; i < 3; ++i) {
        CMCScrollBar slider;
        slider.Create(WS_VISIBLE, QRect(0, 0, 130, 16), &sliderHost, 20888 + i);
        slider.SetBitmaps(761, 763, 3, 0, 127, 16, 762, 764);
        // The slider paints its own background in this colour, so unlike the buttons its image is
        // not filled with the panel colour beforehand.
        slider.SetBackgroundColor(panel);
        slider.SetRange(0, 100);
        // The three positions are 0, 50 and 100, which put the thumb at the left end, in the
        // middle and at the right end.
        slider.SetPos(i * 50);
        QImage face(slider.size(), QImage::Format_RGB32);
        slider.render(&face, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.drawImage(QRect(120, sy + i * 16 * kScale + i * 10, 130 * kScale, 16 * kScale), face);
    }
    CMCScrollBar vertical;
    vertical.Create(WS_VISIBLE | SBS_VERT, QRect(0, 0, 11, 70), &sliderHost, 42263);
    vertical.SetBitmaps(20817, 20819, 0, 0, 11, 70);
    // The range 0 to 11 is the one that a list of 20 items with nine visible rows gives its
    // slider.
    vertical.SetRange(0, 11);
    vertical.SetPos(4);
    QImage face(vertical.size(), QImage::Format_RGB32);
    vertical.render(&face, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.drawImage(QRect(120 + 4 * kCell, sy, 11 * kScale, 70 * kScale), face);
    // The painter is ended by hand because it would otherwise stay active on the sheet until the
    // end of the test, past the save on the next line.
    painter.end();
    SaveImage(sheet, "control-kit-buttons.png");

    // The sliders are drawn through their masks: the panel shows above the groove, the thumb's middle is its
    // picture's.
    CMCScrollBar check;
    check.Create(WS_VISIBLE, QRect(0, 0, 130, 16), &sliderHost, 20900);
    check.SetBitmaps(761, 763, 3, 0, 127, 16, 762, 764);
    // An unusual colour, found nowhere near the panel's, so a match at the top edge shows that the
    // background was painted with the colour set here.
    check.SetBackgroundColor(QColor(1, 2, 3));
    check.SetRange(0, 100);
    check.SetPos(0);
    QImage drawn(check.size(), QImage::Format_RGB32);
    check.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(drawn.pixelColor(60, 0), QColor(1, 2, 3));
    // At position 0 the thumb starts at x = 3 and is 19 wide, so its middle column is 3 + 9. The
    // same column and row are read from picture 763, which is the thumb.
    EXPECT_EQ(drawn.pixelColor(3 + 9, 8), CMCBitmapCache::GetBitmap(763)->pixelColor(9, 8));
}

} // namespace
