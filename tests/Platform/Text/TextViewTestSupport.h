#pragma once

#include "LayoutFixture.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"
#include "Platform/Text/UndoManager.h"

#include <QFont>
#include <QTest>

namespace wendroft {

// A text stack as an editor builds it: storage, layout manager, a column of fixed width, the
// view and its undo history. The text is set without undo, in one font.
struct TextViewHarness
{
    explicit TextViewHarness(
        const QString& text, qreal columnWidth = 300, QSize viewSize = { 420, 300 })
        : container(QSizeF(columnWidth, TextContainer::kUnlimited))
        , undo(storage)
    {
        layoutManager.setTextContainer(&container);
        layoutManager.setTextStorage(&storage);
        storage.setAttributedString(AttributedString(text, { { kFontAttribute, font } }));
        view = std::make_unique<TextView>(storage, layoutManager, container);
        view->undoRecording().setManager(&undo);
        view->typing().set({ { kFontAttribute, font } });
        view->resize(viewSize);
        // Shown, so that the viewport has its final size before points are computed.
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    ~TextViewHarness()
    {
        view.reset();
        layoutManager.setTextStorage(nullptr);
    }

    // The centre of the character at index, in viewport coordinates.
    QPoint pointAt(int index)
    {
        // A quarter into the glyph: its middle lies on the boundary between two caret places.
        const QRectF glyph = view->textGeometry().viewportRectFromContainer(
            layoutManager.boundingRect({ index, 1 }));
        return QPointF(glyph.left() + glyph.width() / 4, glyph.center().y()).toPoint();
    }

    QFont font = testFont(16);
    TextStorage storage;
    LayoutManager layoutManager;
    TextContainer container;
    UndoManager undo;
    std::unique_ptr<TextView> view;
};

} // namespace wendroft
