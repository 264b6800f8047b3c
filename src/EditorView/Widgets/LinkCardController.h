#pragma once

#include "EditorView/Links.h"
#include "EditorView/MarkdownTextView.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace wendroft {

class LinkCardView;

// Decides when the card under a link shows and hides, and carries out its buttons. A card opened
// by the pointer resting on a link hides soon after the pointer leaves it and when the text
// scrolls; one opened by a click that left the caret in a link stays until the caret leaves the
// link. It follows the view's mouse, selection, text, focus and scrolling by itself; it holds the
// view weakly. Points are in viewport coordinates. Main thread only.
class LinkCardController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkCardController)

public:
    enum class Source { Hover, Caret };
    using Hit = Links::Hit;

    static constexpr int kShowDelayMs = 350;
    static constexpr int kSwitchDelayMs = 120; // from one link to another while shown
    static constexpr int kHideDelayMs = 250;
    static constexpr qreal kKeepMargin = 8; // the pointer this near the card keeps it
    static constexpr qreal kStayMargin = 4; // checked once the hide delay is over

    explicit LinkCardController(MarkdownTextView& view);
    ~LinkCardController() override;

    void hover(QPointF point, const std::optional<Hit>& hit);
    void present(const Hit& hit, Source source);
    void selectionChanged();
    void scheduleHide();
    void cancelShow();
    void hide();

    LinkCardView* card() const { return m_card; }
    const std::optional<Hit>& target() const { return m_target; }
    Source source() const { return m_source; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool position();
    void remove();
    void clicked(QPointF point, Qt::KeyboardModifiers modifiers);

    QPointer<MarkdownTextView> m_view;
    LinkCardView* m_card;
    std::optional<Hit> m_target;
    Source m_source = Source::Hover;
    std::optional<TextRange> m_pendingRange;
    std::optional<Hit> m_pendingHit;
    QTimer m_showTimer;
    QTimer m_hideTimer;
};

} // namespace wendroft
