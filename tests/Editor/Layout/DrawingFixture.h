#pragma once

#include "Appearance/Palette.h"
#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockInfo.h"
#include "Editor/Layout/EditorLayoutManager.h"
#include "Editor/Theme/BlockStyler.h"
#include "Editor/Theme/EditorTheme.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace wendroft::test {

// One paragraph of a hand-made model text: for chains that Markdown cannot open in one line.
struct ModelParagraph
{
    QString text;
    BlockInfoPtr info;
};

inline BlockInfoPtr block(Leaf leaf, QList<Container> chain = {})
{
    return std::make_shared<BlockInfo>(std::move(leaf), std::move(chain));
}

inline Container callout(int id, CalloutKind kind = CalloutKind::Note)
{
    return Container { id, Container::Kind::callout(kind) };
}

inline Container quote(int id)
{
    return Container { id, Container::Kind::quote() };
}

// A styled editor text in a 600 pt wide container with the editor's layout manager over it. The
// diagram cache is what both the styler and the manager find for a render.
class DrawingFixture : public ::testing::Test
{
protected:
    explicit DrawingFixture(EditorLayoutManager::DiagramCache cache = {})
        : styler(cache)
        , manager(cache)
    { }

    void SetUp() override
    {
        manager.setTextContainer(&container);
        manager.setTextStorage(&storage);
        styler.setContainerWidth(container.width());
    }
    void TearDown() override { EditorTheme::current() = savedTheme; }

    void load(const QString& markdown)
    {
        storage.setAttributedString(MarkdownImporter().importDocument(markdown).content);
        restyle();
    }
    void loadModel(const QList<ModelParagraph>& paragraphs)
    {
        AttributedString text;
        for (const ModelParagraph& p : paragraphs)
            text.append(AttributedString(p.text + u'\n', { { kBlockAttribute, p.info } }));
        storage.setAttributedString(text);
        restyle();
    }
    void restyle()
    {
        styler.restyle(
            storage, { 0, storage.length() }, std::nullopt, BlockStyler::Neighbors::Excluded);
    }
    int at(const QString& needle) const
    {
        const int found = int(storage.string().indexOf(needle));
        EXPECT_GE(found, 0) << needle.toStdString();
        return std::max(found, 0);
    }
    TextRange everything() const { return { 0, storage.length() }; }
    // The height of the whole text laid out, with some room below.
    int fullHeight()
    {
        manager.ensureLayout(everything());
        return int(std::ceil(manager.documentHeight())) + 20;
    }

    // The whole text drawn as the view draws it, at one point per pixel.
    QImage paint(QSize size, PaintContext context = {})
    {
        context.devicePixelRatio = 1;
        QImage canvas(size, QImage::Format_RGB32);
        canvas.fill(Palette::canvas()->resolved(context.darkAppearance));
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        manager.draw(painter, QRectF(QPointF(0, 0), size), context);
        return canvas;
    }

    EditorTheme savedTheme = EditorTheme::current();
    TextStorage storage;
    TextContainer container { QSizeF(600, TextContainer::kUnlimited) };
    BlockStyler styler;
    EditorLayoutManager manager;
};

} // namespace wendroft::test
