#pragma once

#include "Platform/Text/TextRange.h"

#include <QMenu>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <optional>

namespace wendroft {

class CodeCornerView;
class MarkdownTextView;

// The bar at the top-right corner of a fenced code block: the block's language (a menu changes
// it), the drawing editor for draw.io blocks, and copying the code. It belongs to the block under
// the pointer, else to the block holding the caret while the view has the focus. It follows the
// view's mouse, selection, text, focus and scrolling by itself; it holds the view weakly. Points
// are in viewport coordinates. Main thread only.
class CodeCornerController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CodeCornerController)

public:
    struct Block
    {
        TextRange range; // the block's box
        QString info;
    };

    explicit CodeCornerController(MarkdownTextView& view);
    ~CodeCornerController() override;

    void hover(QPointF point);
    void refresh();
    void hide();
    // Hides the corner and forgets the block under the pointer.
    void forgetHover();
    void pickLanguage(const QString& id);
    void copyCode();

    CodeCornerView* corner() const { return m_corner; }
    const std::optional<Block>& current() const { return m_current; }
    QMenu* languageMenu() const { return m_menu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointF viewportOrigin() const;
    void showLanguageMenu(QWidget& button);
    void refreshSoon();

    QPointer<MarkdownTextView> m_view;
    CodeCornerView* m_corner;
    std::optional<int> m_hovered;
    std::optional<Block> m_current;
    QPointer<QMenu> m_menu;
};

} // namespace wendroft
