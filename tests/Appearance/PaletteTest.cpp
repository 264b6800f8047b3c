/*
 * Checks the palette's colours in light and dark appearance, with Increase Contrast off and on.
 * Expected colours are written out as channel values, or computed by blended() where contrast
 * shifts them, and compared through expectNear(). The contrast setting is shared by all tests here
 * and affects colour objects obtained before it was switched, so the fixture turns it off again.
 * Other checks tell colours that share one object from those that are only equal in value.
 */
#include "Appearance/Palette.h"

#include <QPalette>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// Restores Increase Contrast after each test.
class PaletteTest : public ::testing::Test
{
protected:
    // A destructor runs even when a failed assertion ends the test early, so a test may leave the
    // contrast on.
    ~PaletteTest() override { setIncreaseContrast(false); }
};

QColor blended(QColor from, QColor to, double fraction)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * fraction),
        float(from.greenF() + (to.greenF() - from.greenF()) * fraction),
        float(from.blueF() + (to.blueF() - from.blueF()) * fraction));
}

// The tolerance is one step of an 8-bit channel, which absorbs the fractions that blending leaves,
// such as 63.6 for green 106. Alpha is compared as well, so an opaque colour does not pass for a
// translucent one.
void expectNear(QColor actual, QColor expected)
{
    EXPECT_NEAR(actual.redF(), expected.redF(), 1.0 / 255);
    EXPECT_NEAR(actual.greenF(), expected.greenF(), 1.0 / 255);
    EXPECT_NEAR(actual.blueF(), expected.blueF(), 1.0 / 255);
    EXPECT_NEAR(actual.alphaF(), expected.alphaF(), 1.0 / 255);
}

TEST_F(PaletteTest, IncreaseContrastBlendsOnlyColoursWithAFraction)
{
    const auto& secondary = Palette::textSecondary();
    expectNear(secondary->resolved(false), QColor(100, 106, 115));
    expectNear(secondary->resolved(true), QColor(160, 164, 171));
    setIncreaseContrast(true);
    // Light text is blended towards black and dark text towards white, in both cases away from the
    // canvas behind it.
    expectNear(secondary->resolved(false), blended(QColor(100, 106, 115), Qt::black, 0.4));
    expectNear(secondary->resolved(true), blended(QColor(160, 164, 171), Qt::white, 0.4));
    // Contrast is still on here. These colours must come back exactly as stored, so they are
    // compared without a tolerance.
    for (const auto* color : { &Palette::canvas(), &Palette::brand(), &Palette::selection() }) {
        EXPECT_EQ((*color)->resolved(false), (*color)->light());
        EXPECT_EQ((*color)->resolved(true), (*color)->dark());
    }
}

TEST_F(PaletteTest, TableValuesIncludingAlphas)
{
    struct Case
    {
        const char* name;
        const DynamicColorPtr& color;
        QColor light;
        QColor dark;
    };
    // The highlight has the same red, green and blue in both appearances; only alpha 77 against 71
    // tells them apart, which is well above the tolerance.
    const Case cases[] = {
        { "canvas", Palette::canvas(), QColor(255, 255, 255), QColor(31, 32, 35) },
        { "selection", Palette::selection(), QColor(51, 112, 255, 56), QColor(76, 136, 255, 97) },
        { "highlight", Palette::highlightBackground(), QColor(255, 198, 0, 77),
            QColor(255, 198, 0, 71) },
        { "checkbox", Palette::checkboxBorder(), QColor(143, 149, 158), QColor(112, 117, 125) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(c.color->resolved(false), c.light);
        expectNear(c.color->resolved(true), c.dark);
    }
}

TEST_F(PaletteTest, CalloutColoursAreFreshObjectsOfEqualValue)
{
    const Palette::CalloutColors caution = Palette::callout(CalloutKind::Caution);
    expectNear(caution.background->resolved(true), QColor(77, 38, 38));
    expectNear(caution.accent->resolved(false), QColor(245, 74, 69));
    const Palette::CalloutColors again = Palette::callout(CalloutKind::Caution);
    // Each of the two calls made its own object, so callout colours have to be compared with
    // isEqual(), not by pointer.
    EXPECT_NE(caution.background.get(), again.background.get());
    EXPECT_TRUE(caution.background->isEqual(*again.background));
    EXPECT_TRUE(Palette::callout(CalloutKind::Note).accent->isEqual(*Palette::brand()));
    setIncreaseContrast(true);
    // This object was made before the switch and is resolved after it.
    expectNear(caution.background->resolved(false), QColor(253, 226, 226));
}

TEST_F(PaletteTest, SyntaxColoursByTokenKindIgnoreContrast)
{
    struct Case
    {
        TokenKind kind;
        QColor light;
        QColor dark;
    };
    const Case cases[] = {
        { TokenKind::Comment, QColor(110, 119, 129), QColor(139, 148, 158) },
        { TokenKind::String, QColor(10, 48, 105), QColor(165, 214, 255) },
        { TokenKind::Number, QColor(5, 80, 174), QColor(121, 192, 255) },
        { TokenKind::Keyword, QColor(207, 34, 46), QColor(255, 123, 114) },
        { TokenKind::Literal, QColor(5, 80, 174), QColor(121, 192, 255) },
        { TokenKind::Type, QColor(149, 56, 0), QColor(255, 166, 87) },
        { TokenKind::Function, QColor(130, 80, 223), QColor(210, 168, 255) },
        { TokenKind::Property, QColor(5, 80, 174), QColor(121, 192, 255) },
        { TokenKind::Tag, QColor(17, 99, 41), QColor(126, 231, 135) },
        { TokenKind::Meta, QColor(149, 56, 0), QColor(255, 166, 87) },
        { TokenKind::Inserted, QColor(17, 99, 41), QColor(126, 231, 135) },
        { TokenKind::Deleted, QColor(207, 34, 46), QColor(255, 123, 114) },
    };
    // Switched on before the loop, so a syntax colour that reacted to contrast would miss its
    // table value.
    setIncreaseContrast(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(tokenKindName(c.kind).data());
        expectNear(Palette::syntax(c.kind)->resolved(false), c.light);
        expectNear(Palette::syntax(c.kind)->resolved(true), c.dark);
    }
    // Compares pointers: both kinds share one object. Property has the same values in the table,
    // but nothing here requires it to share that object.
    EXPECT_EQ(Palette::syntax(TokenKind::Literal).get(), Palette::syntax(TokenKind::Number).get());
}

// The two palettes differ only in the window colour that is set, so the answer must come from it.
// The greys 239 and 40 lie far apart; where the border between them runs is left open.
TEST_F(PaletteTest, DarkAppearanceFollowsTheWindowColour)
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    EXPECT_FALSE(Palette::isDarkAppearance(light));
    EXPECT_TRUE(Palette::isDarkAppearance(dark));
}

} // namespace
} // namespace wendroft
