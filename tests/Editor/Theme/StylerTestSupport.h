/*
 * Shared helpers that turn Markdown into styled text and turn styled text back into something a
 * test can compare. StyledText imports a document into its storage and runs its styler over the
 * whole of it; the accessors then find a place by searching for a piece of text and read the
 * attributes there. The describe functions write attribute runs as strings, so two texts styled by
 * different stylers can be compared and a mismatch can be read. withoutDisplayAttributes goes the
 * other way and strips what styling added.
 */
#pragma once

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockInfo.h"
#include "Editor/Theme/BlockStyler.h"
#include "Editor/Theme/DiagramMark.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/Text/DynamicColor.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextTableBlock.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace wendroft::test {

inline QString testDataPath(const QString& relative)
{
    // With the variable unset the path begins with a slash, so the file is looked for from the
    // root.
    return qEnvironmentVariable("WENDROFT_TEST_DATA") + u'/' + relative;
}

inline QString readTestText(const QString& relative)
{
    QFile file(testDataPath(relative));
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // After a failed open the test goes on with an empty string.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    return QString::fromUtf8(file.readAll());
}

// A storage holding imported Markdown, styled whole as the editor does on loading.
struct StyledText
{
    explicit StyledText(const QString& markdown, BlockStyler::DiagramCache cache = {})
        : styler(std::move(cache))
    {
        // The storage must be filled before restyleAll, which takes its range from the current
        // length.
        storage.setAttributedString(MarkdownImporter().importDocument(markdown).content);
        restyleAll();
    }
    void restyleAll()
    {
        // The range already spans the whole text, so there are no neighbouring paragraphs to
        // include.
        styler.restyle(
            storage, { 0, storage.length() }, std::nullopt, BlockStyler::Neighbors::Excluded);
    }
    // Where the first occurrence of needle starts; fails the test when it is missing.
    int at(const QString& needle) const
    {
        const int found = int(storage.string().indexOf(needle));
        EXPECT_GE(found, 0) << needle.toStdString();
        // The result is used as a position right away, so a missing needle yields 0 instead of -1
        // once the failure has been recorded.
        return std::max(found, 0);
    }
    Attributes attributesAt(const QString& needle) const
    {
        return storage.text().attributes(at(needle));
    }
    ParagraphStylePtr styleAt(const QString& needle) const
    {
        return attributesAt(needle).value(kParagraphStyleAttribute).as<ParagraphStyle>();
    }
    QFont fontAt(const QString& needle) const
    {
        return attributesAt(needle).value(kFontAttribute).toFont();
    }

    TextStorage storage;
    BlockStyler styler;
};

// A colour attribute as it looks in the light appearance.
inline QColor lightColor(const AttributeValue& value)
{
    // A value that resolves to no colour gives an invalid QColor, which differs from any real one
    // in a comparison.
    return resolveColor(value, false).value_or(QColor());
}

// Every attribute of every run in a comparable text: objects by value, table blocks by their
// place and look (their identity differs between stylers).
inline QString describeValue(const AttributeValue& value)
{
    if (const auto style = value.as<ParagraphStyle>()) {
        QString text = QStringLiteral("style(%1 %2 %3 %4 %5 %6 %7 %8 %9")
                           .arg(style->lineSpacing)
                           .arg(style->paragraphSpacingBefore)
                           .arg(style->paragraphSpacing)
                           .arg(style->minimumLineHeight)
                           .arg(style->maximumLineHeight)
                           .arg(style->firstLineHeadIndent)
                           .arg(style->headIndent)
                           .arg(style->tailIndent)
                           .arg(int(style->alignment));
        // The table is described by row, column, column count and some of its look, never by its
        // address, so the same table built by two stylers reads alike.
        if (const auto& block = style->textBlock) {
            text += QStringLiteral(" cell %1/%2 of %3 top %4 left %5 margin %6")
                        .arg(block->startingRow())
                        .arg(block->startingColumn())
                        .arg(block->table()->numberOfColumns())
                        .arg(block->look().border.top)
                        .arg(block->look().border.left)
                        .arg(block->look().margin.top);
        }
        return text + u')';
    }
    if (const auto info = value.as<BlockInfo>())
        return info->description();
    if (const auto color = value.as<DynamicColor>())
        return color->light().name(QColor::HexArgb) + u'/' + color->dark().name(QColor::HexArgb);
    // The shown request, the error and the image size are left out, so marks that differ only in
    // those read the same here; tests of them must look at the mark itself.
    if (const auto mark = value.as<DiagramMark>()) {
        return QStringLiteral("mark(%1 %2 %3 %4)")
            .arg(mark->group())
            .arg(mark->collapsed())
            .arg(mark->desired() ? mark->desired()->source : QStringLiteral("-"))
            .arg(mark->previewHeight());
    }
    // This prints an address, so it has to come after the typed cases. Ahead of them, equal
    // objects from two stylers would look different.
    if (value.isObject())
        return QStringLiteral("object %1").arg(quintptr(value.toObject().get()));
    if (value.isFont())
        return value.toFont().key();
    if (value.isColor())
        return value.toColor().name(QColor::HexArgb);
    if (value.isInteger())
        return QString::number(value.toInteger());
    // QString::number keeps six significant digits, so smaller differences between doubles do not
    // show.
    if (value.isDouble())
        return QString::number(value.toDouble());
    return value.toString();
}

inline QStringList describeRuns(const AttributedString& text)
{
    QStringList runs;
    text.enumerateAttributes(
        { 0, text.length() }, [&](const Attributes& attrs, TextRange run, bool&) {
            // A run is written as start+length, so "3+5:" covers positions 3 to 7. A change in
            // where runs split shows up even when the values are the same.
            QString line = QStringLiteral("%1+%2:").arg(run.location).arg(run.length);
            for (auto it = attrs.cbegin(); it != attrs.cend(); ++it)
                line += u' ' + it.key() + u'=' + describeValue(it.value());
            runs.append(line);
        });
    return runs;
}

// The text with only its model attributes, as the importer and the editing operations leave it.
inline AttributedString withoutDisplayAttributes(const AttributedString& text)
{
    // Works on a copy, so the caller's styled text keeps its attributes.
    AttributedString model = text;
    for (const QString& key : BlockStyler::managedKeys())
        model.removeAttribute(key, { 0, model.length() });
    // The paragraph style and the tokens are removed by name as well, so the result does not
    // depend on managedKeys() listing them.
    model.removeAttribute(kParagraphStyleAttribute, { 0, model.length() });
    model.removeAttribute(kTokenAttribute, { 0, model.length() });
    return model;
}

} // namespace wendroft::test
