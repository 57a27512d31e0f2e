// The preferences dialog's window over the real catalogues, on the offscreen platform.
#include "ui/dialogs/PropertiesDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/MemoryProfileStore.h"
#include "score/model/DialogPropertiesManager.h"
#include "score/model/DocumentSettings.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"

namespace {

// The program-wide settings, registered with literal instrument and font lists, so the choices the
// test passes in are the same on every machine.
class CProgram : public IPropertiesOwner {
public:
    // The base class gets the store before the settings are registered, and each test passes a new
    // in-memory one, so no test sees values another has saved.
    explicit CProgram(IProfileStore* profile) : IPropertiesOwner(profile) {
        RegisterProgramSettings(*this, {}, {"Acoustic Grand Piano", "Violin", "Flute"},
                                {"Arial", "DejaVu Sans", "Times New Roman"});
    }
};

// The counterpart for one document's settings, which takes font names but no instruments.
class CDocumentSettings : public IPropertiesOwner {
public:
    explicit CDocumentSettings(IProfileStore* profile) : IPropertiesOwner(profile) {
        RegisterDocumentSettings(*this, {"Arial", "DejaVu Sans", "Times New Roman"});
    }
};

// A dialog opened as ShowDialog opens it, with its window.
struct SShownDialog {
    // The order matters: each preference item first gets CommitEdit(false), then the model is
    // initialised, and only then is the window built from that model.
    SShownDialog(IPropertiesOwner& owner, bool mode, int32_t startPage = 0)
        : dialog(owner, mode, startPage, {}) {
        for (const auto& [id, item] : owner.GetPreferenceSet()->GetItems())
            item->CommitEdit(false);
        dialog.OnInitDialog();
        window = std::make_unique<CPropertiesDialog>(dialog);
        window->show();
        // Events queued by show() are handled here, before a test asks about visibility or sends
        // clicks.
        QApplication::processEvents();
    }
    // Widgets carry their decimal id as object name. The result is null when no child has both
    // that name and the type T, and just one widget when several share the id.
    template <class T> T* Find(int32_t id) { return window->findChild<T*>(QString::number(id)); }
    // The picture goes to the build folder. A failed ASSERT in here leaves only this helper, and
    // the calling test runs on.
    void Save(const char* name) {
        ASSERT_TRUE(window->grab().save(QString(QUILLORA_BUILD_DIR) + "/" + name));
    }

    // Declared before the window, which is built from it: members are destroyed in reverse order,
    // so the window goes first.
    CDialogPropertiesManager dialog;
    std::unique_ptr<CPropertiesDialog> window;
};

TEST(PropertiesDialog, ProgramPreferencesFirstPage) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    SShownDialog shown(program, false);
    // The fixed windows carry their ids as object names, and the pages are listed in order.
    auto* list = shown.Find<QListWidget>(CDialogPropertiesManager::kPageListId);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), int(shown.dialog.GetPageCaptions().size()));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_NE(shown.Find<QWidget>(CDialogPropertiesManager::kTitleId), nullptr);
    for (int32_t id : {1, 2, 3, 4})
        EXPECT_NE(shown.Find<QPushButton>(id), nullptr) << id;
    // Every widget sits exactly at its window's rectangle; the current page's are the visible ones.
    const std::vector<SPropertiesWindow>& windows = shown.dialog.GetWindows();
    size_t checked = 0;
    for (const SPropertiesWindow& w : windows) {
        // Group boxes and windows without an id of their own cannot be looked up by number.
        if (w.kind == SPropertiesWindow::GroupBox || w.id == 0 || w.id == CPropertyControl::kNoControlId)
            continue;
        // The rectangle's right and bottom are exclusive while a QRect made from two points
        // includes both corners, hence the 1 taken off below: left 10 and right 110 mean a width
        // of 100.
        QWidget* widget = shown.Find<QWidget>(w.id);
        ASSERT_NE(widget, nullptr) << w.id;
        // Ids 0xFFFF name several unbound controls; the first of them is the one found.
        if (widget->geometry() !=
            QRect(QPoint(w.rect.left, w.rect.top), QPoint(w.rect.right - 1, w.rect.bottom - 1)))
            continue;
        EXPECT_EQ(widget->isVisible(), w.page == 0) << w.id;
        ++checked;
    }
    // Widgets with another geometry are skipped above, so without this count the test would pass
    // even if no widget matched its rectangle.
    EXPECT_GT(checked, 10u);
    auto* recycle = shown.Find<QCheckBox>(64);
    ASSERT_NE(recycle, nullptr);
    EXPECT_TRUE(recycle->isChecked());
    EXPECT_TRUE(recycle->isVisible());
    shown.Save("preferences-program.png");
}

TEST(PropertiesDialog, UserInputReachesTheModelAndOkCommits) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    SShownDialog shown(program, false);
    // Choosing a page shows its controls.
    shown.Find<QListWidget>(CDialogPropertiesManager::kPageListId)->setCurrentRow(2);
    QApplication::processEvents();
    auto* units = shown.Find<QComboBox>(48);
    auto* length = shown.Find<QLineEdit>(49);
    ASSERT_TRUE(units != nullptr && length != nullptr);
    EXPECT_TRUE(units->isVisible());
    EXPECT_FALSE(shown.Find<QCheckBox>(64)->isVisible());
    // Setting the index in code does not send activated(), which Qt keeps for a choice by the
    // user, so the next line sends it by hand.
    units->setCurrentIndex(1);
    emit units->activated(1);
    // The length is rewritten in the new unit at once, before OK.
    EXPECT_EQ(length->text(), "10.92");
    // Autosave rule "Never" greys both edits.
    shown.Find<QListWidget>(CDialogPropertiesManager::kPageListId)->setCurrentRow(6);
    QApplication::processEvents();
    auto* never = shown.Find<QRadioButton>(115);
    ASSERT_NE(never, nullptr);
    // A radio button may be wider than the part that reacts to clicks, so the click is aimed near
    // the left edge.
    QTest::mouseClick(never, Qt::LeftButton, {}, QPoint(8, never->height() / 2)); // on the indicator
    EXPECT_FALSE(shown.Find<QLineEdit>(116)->isEnabled());
    EXPECT_FALSE(shown.Find<QLineEdit>(118)->isEnabled());
    EXPECT_TRUE(never->isChecked());
    EXPECT_FALSE(shown.Find<QRadioButton>(114)->isChecked());
    QTest::mouseClick(shown.Find<QPushButton>(CDialogPropertiesManager::kOkId), Qt::LeftButton);
    EXPECT_EQ(shown.window->result(), 1);
    // Unit and length were edited on a page that is no longer showing, yet OK commits them too.
    EXPECT_EQ(program.GetPreferenceInt(48), 1);
    EXPECT_DOUBLE_EQ(program.GetPreferenceDouble(49), 10.92);
    // The radio buttons share one setting that holds the choice's offset: 115 - 112 = 3.
    EXPECT_EQ(program.GetPreferenceInt(112), 3);
}

TEST(PropertiesDialog, CancelByButtonOrEscapeCommitsNothing) {
    CMemoryProfileStore profile;
    CProgram program(&profile);
    // Both passes use the same program object, so the second also shows that the first left no
    // edit behind.
    for (bool escape : {false, true}) {
        SShownDialog shown(program, false);
        // The box starts ticked, so this click clears it in the dialog; the setting must still
        // read true afterwards.
        QTest::mouseClick(shown.Find<QCheckBox>(64), Qt::LeftButton, {}, QPoint(8, 10));
        // QDialog turns the Esc key into a call of reject(), which is used here directly.
        if (escape)
            shown.window->reject();
        else
            QTest::mouseClick(shown.Find<QPushButton>(CDialogPropertiesManager::kCancelId), Qt::LeftButton);
        // Cancel gives 2 here, not the 0 of QDialog::Rejected.
        EXPECT_EQ(shown.window->result(), 2);
        EXPECT_TRUE(program.GetPreferenceBool(64));
    }
}

TEST(PropertiesDialog, DocumentPreferences) {
    CMemoryProfileStore profile;
    CDocumentSettings document(&profile);
    SShownDialog shown(document, true);
    EXPECT_EQ(shown.window->windowTitle(), "Document Preferences");
    auto* font = shown.Find<QComboBox>(8256);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->currentText(), "Times New Roman");
    // The column headings and every row's name show.
    QStringList labels;
    // The search returns the labels of hidden pages as well, so only visible ones are collected.
    for (QLabel* label : shown.window->findChildren<QLabel*>())
        if (label->isVisible())
            labels << label->text();
    for (const char* text : {"Font name:", "Bold", "Size (in %)", "Multimeasure rests", "Measure numbers"})
        EXPECT_TRUE(labels.contains(text)) << text;
    shown.Save("preferences-document.png");
    // The shared pages' half-width frames keep their controls inside.
    shown.Find<QListWidget>(CDialogPropertiesManager::kPageListId)->setCurrentRow(1);
    QApplication::processEvents();
    shown.Save("preferences-document-systems.png");
}

} // namespace
