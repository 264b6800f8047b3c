#pragma once

#include "Editor/EditorController.h"
#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/TextStorage.h"
#include "Support/QtPrinters.h"
#include "Support/TextPrinters.h"
#include "Support/WindowActivation.h"

#include <QApplication>
#include <QMimeData>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace wendroft::test {

// A rich editor shown in a real window, focused, with a document loaded: what a user types at.
class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller = std::make_unique<EditorController>(makeView);
        view = static_cast<MarkdownTextView*>(controller->textView());
        view->resize(900, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        ASSERT_TRUE(takeActivation(view, view));
        useOwnClipboard(*view);
    }

    // Test processes share one display and with it the system clipboard: each keeps its own.
    void useOwnClipboard(MarkdownTextView& target)
    {
        target.services.clipboard = [this] { return clipboard.get(); };
        target.services.setClipboard = [this](QMimeData* data) { clipboard.reset(data); };
    }

    void TearDown() override { controller.reset(); }

    void load(const QString& markdown) { controller->load(markdown); }

    // The caret before the first occurrence of needle, plus offset.
    void caretAt(const QString& needle, int offset = 0)
    {
        const qsizetype at = text().indexOf(needle);
        ASSERT_GE(at, 0) << needle.toStdString();
        view->setSelection(TextSelection::caret(int(at) + offset));
    }

    void select(const QString& needle)
    {
        const qsizetype at = text().indexOf(needle);
        ASSERT_GE(at, 0) << needle.toStdString();
        view->setSelectedRange({ int(at), int(needle.size()) });
    }

    // The middle of the glyphs of range, in viewport coordinates.
    QPoint pointAt(TextRange range) const
    {
        return view->textGeometry()
            .viewportRectFromContainer(view->layoutManager().boundingRect(range))
            .center()
            .toPoint();
    }
    QPoint pointAt(const QString& needle, int offset = 0) const
    {
        const int at = int(text().indexOf(needle)) + offset;
        EXPECT_GE(at, offset) << needle.toStdString();
        return pointAt(TextRange { at, 1 });
    }
    int indexOf(const QString& needle) const { return int(text().indexOf(needle)); }

    const QString& text() const { return controller->storage().string(); }
    QString markdown() { return controller->markdownSnapshot()(); }
    int undoCount() const { return controller->undo().undoCount(); }
    TextRange selection() const { return view->selectedRange(); }

    EditorController::TextViewFactory makeView = &MarkdownTextView::make;
    std::unique_ptr<QMimeData> clipboard;
    std::unique_ptr<EditorController> controller;
    MarkdownTextView* view = nullptr;
};

} // namespace wendroft::test
