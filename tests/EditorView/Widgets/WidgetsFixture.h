#pragma once

#include "EditorView/ViewFixture.h"
#include "EditorView/Widgets/EditorWidgets.h"
#include "EditorView/Widgets/FloatingToolbarController.h"
#include "EditorView/Widgets/OverlayPanel.h"
#include "EditorView/Widgets/SlashMenuController.h"

#include <QMainWindow>
#include <QPalette>

namespace wendroft::test {

// The colours of a dark desktop: the editor follows them into its dark appearance.
inline QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(30, 30, 32));
    palette.setColor(QPalette::Base, QColor(30, 30, 32));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 232));
    palette.setColor(QPalette::Text, QColor(230, 230, 232));
    return palette;
}

// The rich editor with its floating widgets, as the central widget of a real main window.
class WidgetsFixture : public ViewFixture
{
protected:
    WidgetsFixture() { makeView = &EditorWidgets::makeView; }

    void SetUp() override
    {
        ViewFixture::SetUp();
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(view);
        window->resize(900, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(takeActivation(window.get(), view));
    }

    void TearDown() override
    {
        ViewFixture::TearDown();
        window.reset();
    }

    void load(const QString& markdown)
    {
        ViewFixture::load(markdown);
        view->setFocus();
    }

    EditorWidgets& widgets() const { return *static_cast<EditorWidgets*>(view->widgets()); }
    SlashMenuController* slashMenu() const { return widgets().existingSlashMenu(); }
    FloatingToolbarController* toolbar() const { return widgets().existingToolbar(); }
    bool slashMenuIsOpen() const { return slashMenu() && slashMenu()->isActive(); }
    static bool panelShows(const FloatingToolbarController* bar)
    {
        return bar && bar->panel().isVisible();
    }
    // A panel's fade-in has ended: it shows at full opacity.
    static bool waitForFullOpacity(QWidget& panel)
    {
        return QTest::qWaitFor([&] { return panel.isVisible() && !panel.graphicsEffect(); });
    }

    // Keys as the user types them, through the window's event delivery.
    void type(const QString& keys) { QTest::keyClicks(view, keys); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view, key, modifiers);
    }
    // The caret at the end of the text, before its final line feed.
    void caretAtEnd() { view->setSelection(TextSelection::caret(int(text().size()) - 1)); }

    std::unique_ptr<QMainWindow> window;
};

} // namespace wendroft::test
