/*
 * Gives layout tests a storage, a container and a manager already joined, along with helpers for
 * fonts, styles and attributes. SetUp joins the three before a test sets its text, so the manager
 * sees each text as a change to its storage.
 */
#pragma once

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace wendroft {

// The bundled test font, so that measures do not depend on the machine's fonts.
inline QFont testFont(qreal pixelSize, QFont::Weight weight = QFont::Normal)
{
    // The static keeps the font registered once per process, however many fonts are made.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(qEnvironmentVariable("WENDROFT_TEST_DATA")
            + QStringLiteral("/Platform/Text/fonts/DejaVuSans.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A font that failed to load gives an empty family, which SetUp turns into a failed test.
        return families.isEmpty() ? QString() : families.first();
    }();
    QFont font(family);
    // A fraction is cut off here: 12.8 becomes 12.
    font.setPixelSize(int(pixelSize));
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

inline ParagraphStylePtr makeStyle(const std::function<void(ParagraphStyle&)>& configure)
{
    auto style = std::make_shared<ParagraphStyle>();
    configure(*style);
    return style;
}

// A storage, a 400 pt wide container and a layout manager over them.
class LayoutFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(testFont(16).family().isEmpty()) << "test font missing";
        manager.setTextContainer(&container);
        manager.setTextStorage(&storage);
    }

    Attributes attributes(const QFont& font, ParagraphStylePtr style = nullptr) const
    {
        Attributes result { { kFontAttribute, font } };
        // Without a style the attribute is left out rather than stored as null.
        if (style)
            result.insert(kParagraphStyleAttribute, AttributeValue(style));
        return result;
    }
    void setText(const QString& text, const Attributes& attributes)
    {
        storage.setAttributedString(AttributedString(text, attributes));
    }

    // Members are destroyed in reverse order, so the manager goes before the storage and container
    // it was given.
    TextStorage storage;
    TextContainer container { QSizeF(400, TextContainer::kUnlimited) };
    LayoutManager manager;
};

} // namespace wendroft
