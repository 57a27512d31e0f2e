/*
 * Tests the property dialogs for key signatures, time signatures, barlines and tuplets, together
 * with the conversion functions behind them. The first tests call those functions directly with
 * tables of values. The later ones fill a values struct, create a scripted user and call the
 * dialog's static Run, which writes back to the struct on OK. The user registers itself for its
 * lifetime and photographs the dialog when asked, so Save and the checks on enabled controls make
 * sense only after Run.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "ui/dialogs/properties/SignaturePropertiesDlgs.h"

namespace fs = std::filesystem;

// A denominator of 0 marks the symbols: 4/0 is C and 2/0 is C|. A lone 8 gives 8/8, while a lone 3
// leaves 3/4. The minus in "-6/8" is dropped, but "6/-8" keeps the old pair, as does a number too
// large to read.
TEST(TimeSignatureText, TypedTextsAsTable) {
    struct Case {
        const char* text;
        int32_t numerator, denominator;
    };
    // The old signature is 3/4; texts that name no valid signature keep it.
    const Case cases[] = {
        {"8", 8, 8},     {"3", 3, 4},       {"6/8", 6, 8},  {"5/6", 3, 4},
        {" c ", 4, 0},   {"/4", 3, 4},      {"C|", 2, 0},   {"c|", 2, 0},
        {"12/8", 12, 8}, {"0/4", 3, 4},     {"-6/8", 6, 8}, {"6/-8", 3, 4},
        {"", 3, 4},      {"7/128", 7, 128}, {"abc", 3, 4},  {"99999999999/4", 3, 4},
    };
    for (const Case& c : cases) {
        // Set anew for every text, so a kept 3/4 cannot be left over from the case before.
        int32_t numerator = 3, denominator = 4;
        ParseTimeSignatureText(c.text, numerator, denominator);
        EXPECT_EQ(numerator, c.numerator) << '"' << c.text << '"';
        EXPECT_EQ(denominator, c.denominator) << '"' << c.text << '"';
    }
    EXPECT_EQ(TimeSignatureText(6, 8), "6/8");
    EXPECT_EQ(TimeSignatureText(4, 0), "C");
    EXPECT_EQ(TimeSignatureText(2, 0), "C|");
}

TEST(KeySignatureIndex, IndexToKeyAndBack) {
    // Index 7 is the key without accidentals. Below it the count is 7 minus the index with type
    // 32, so 5 gives 2; from 7 up it is the index minus 7 with type 128, so 10 gives 3.
    EXPECT_EQ(KeySignatureOfIndex(0), std::make_pair(int32_t{7}, uint8_t{32}));
    EXPECT_EQ(KeySignatureOfIndex(14), std::make_pair(int32_t{7}, uint8_t{128}));
    EXPECT_EQ(KeySignatureOfIndex(7), std::make_pair(int32_t{0}, uint8_t{128}));
    EXPECT_EQ(KeySignatureOfIndex(5), std::make_pair(int32_t{2}, uint8_t{32}));
    EXPECT_EQ(KeySignatureIndexOf(7, 32), 0);
    EXPECT_EQ(KeySignatureIndexOf(3, 128), 10);
    // A count of zero lands on 7 with either type, so going to the index and back turns type 32
    // into 128 here.
    EXPECT_EQ(KeySignatureIndexOf(0, 32), 7);
    // A damaged count stays within the list.
    EXPECT_EQ(KeySignatureIndexOf(200, 128), 14);
}

TEST(TupletValues, NumbersBelowOneAndText) {
    STupletValues values;
    values.division = 0;
    values.value = -3;
    NormaliseTupletValues(values);
    EXPECT_EQ(values.division, 1);
    EXPECT_EQ(values.value, 1);
    EXPECT_EQ(TupletTextOf(values), "1:1");
    values.division = 5;
    // With the value number hidden, only the division is left of "5:1".
    values.hideValueNumber = true;
    EXPECT_EQ(TupletTextOf(values), "5");
}

namespace {

// Answers the property dialog with the actions, and takes its picture.
class CPropsUser : public IUiAnswerer {
public:
    explicit CPropsUser(std::vector<std::string> actions, int button = 1)
        : m_actions(std::move(actions)), m_button(button) {
        SetUiAnswerer(this);
    }
    ~CPropsUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        captions.push_back(question.caption);
        // The question carries no widget, so the open dialog is searched for among the top-level
        // windows. This happens before the answer is returned, so the picture shows the dialog
        // before the scripted actions.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<CSymbolPropertiesDlg*>(widget)) {
                dialog->adjustSize();
                picture = dialog->grab().toImage();
                this->dialog = dialog;
                // -1 means that this dialog has no repeat box, as distinct from 0 for a disabled
                // one.
                repeatEnabled = -1;
                if (auto* repeat = dialog->findChild<QComboBox*>("2047")) {
                    repeatEnabled = repeat->isEnabled();
                    // The label is recognised by its buddy link to the combo box, not by its
                    // wording.
                    for (QLabel* label : dialog->findChildren<QLabel*>())
                        if (label->buddy() == repeat)
                            repeatLabelEnabled = label->isEnabled();
                }
            }
        SUiAnswer answer;
        answer.button = m_button;
        answer.paths = m_actions;
        return answer;
    }
    // Returns void because the ASSERT macros need it; a failure here leaves only this function,
    // and the calling test goes on.
    void Save(const char* name) const {
        const fs::path png = fs::path(QUILLORA_BUILD_DIR) / name;
        ASSERT_FALSE(picture.isNull());
        ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
        std::printf("%s: %s\n", captions.empty() ? "" : captions.back().c_str(), png.string().c_str());
    }
    std::vector<std::string> captions;
    QImage picture;
    QWidget* dialog = nullptr;
    int repeatEnabled = -1;
    int repeatLabelEnabled = -1;

private:
    std::vector<std::string> m_actions;
    int m_button;
};

} // namespace

TEST(SignaturePropertiesDlgs, KeyDialogChoosesSevenSharps) {
    SKeySignatureValues values;
    values.index = 5;
    // The first action picks an entry by its text, the second ticks a box by its label.
    CPropsUser user({"Signature type:=7#", "Don't show key change at the end of staff."});
    ASSERT_TRUE(CKeySignaturePropertiesDlg::Run(values));
    EXPECT_EQ(user.captions, std::vector<std::string>{"Key Signature properties"});
    EXPECT_EQ(values.index, 14);
    EXPECT_TRUE(values.hideCourtesy);
    user.Save("key-signature-properties.png");
}

TEST(SignaturePropertiesDlgs, TimeDialogParsesTheTypedText) {
    STimeSignatureValues values;
    values.numerator = 3;
    values.denominator = 4;
    {
        CPropsUser user({"Signature type:=6/8"});
        ASSERT_TRUE(CTimeSignaturePropertiesDlg::Run(values));
        user.Save("time-signature-properties.png");
    }
    EXPECT_EQ(values.numerator, 6);
    EXPECT_EQ(values.denominator, 8);
    // An invalid text still ends with OK and keeps the pair.
    CPropsUser user({"Signature type:=5/6"});
    // OK is reported although the text was rejected, so a caller cannot tell from the result that
    // nothing changed.
    EXPECT_TRUE(CTimeSignaturePropertiesDlg::Run(values));
    EXPECT_EQ(values.numerator, 6);
    EXPECT_EQ(values.denominator, 8);
}

TEST(SignaturePropertiesDlgs, BarlineDisablesRepeatUnlessRepeatBarline) {
    // Type 1 is a barline without repeat and type 4 one with it; the same script runs on both.
    for (const int32_t type : {1, 4}) {
        SBarlineValues values;
        values.repeatEnabled = IsRepeatBarlineType(type);
        CPropsUser user({"Repeat Section:=4", "Page layout:=Break page at this barline", "Make invisible"});
        ASSERT_TRUE(CBarlinePropertiesDlg::Run(values));
        // Compared as numbers, so a repeat box that was not found, still -1, fails for both types.
        EXPECT_EQ(user.repeatEnabled, type == 4);
        EXPECT_EQ(user.repeatLabelEnabled, type == 4);
        // Choosing "4" gives index 2 when the box is enabled; when it is disabled the choice must
        // have no effect and 0 stays.
        EXPECT_EQ(values.repeatIndex, type == 4 ? 2 : 0);
        EXPECT_EQ(values.pageLayout, 1);
        EXPECT_TRUE(values.invisible);
        if (type == 4)
            user.Save("barline-properties.png");
    }
}

TEST(SignaturePropertiesDlgs, TupletDialogAndCancel) {
    STupletValues values;
    {
        CPropsUser user({"Division=5", "Value=4", "Symbol", "Symbol scope=All subsequent symbols"});
        ASSERT_TRUE(CTupletPropertiesDlg::Run(values));
        user.Save("tuplet-properties.png");
    }
    EXPECT_EQ(values.division, 5);
    EXPECT_EQ(values.value, 4);
    // The script clicks "Symbol" once, and that click turns the hide flag on.
    EXPECT_TRUE(values.hideSymbol);
    EXPECT_EQ(values.symbolScope, 1);
    // Cancel leaves the values as they were.
    CPropsUser cancel({"Division=7"}, 2);
    // The typed 7 must not replace the 5 stored by the accepted run above.
    EXPECT_FALSE(CTupletPropertiesDlg::Run(values));
    EXPECT_EQ(values.division, 5);
}
