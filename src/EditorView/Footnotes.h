#pragma once

#include "Platform/Text/TextRange.h"

#include <QPointF>
#include <QString>
#include <QTimer>

#include <optional>

class QPainter;

namespace wendroft {

class MarkdownTextView;

// The editing view's footnotes: finding "[^label]" tokens, jumping between a reference and its
// definition with a passing mark where the jump lands, and inserting a new numbered pair.
// Main thread only.
class Footnotes
{
public:
    // A footnote token in the text: "[^label]", a definition when it opens its paragraph and
    // ":" follows.
    struct Hit
    {
        TextRange range; // "[" through "]"
        QString label;
        bool isDefinition = false;
        friend bool operator==(const Hit&, const Hit&) = default;
    };

    explicit Footnotes(MarkdownTextView& view);

    std::optional<Hit> at(int index) const;
    std::optional<Hit> at(QPointF viewportPoint) const;
    // A reference's first definition, or a definition's first reference.
    std::optional<Hit> destination(const Hit& hit) const;
    // Moves the caret to the destination and marks it; beeps when there is none.
    bool jump(const Hit& hit);
    // The token a jump landed on, marked for a moment so that the eye finds it.
    std::optional<TextRange> landingMark() const { return m_landingMark; }
    // A reference with the next free number at the caret, its definition at the end.
    void insert();
    // The character whose attributes seed typing at index: before a reference that ends there,
    // so typing after it does not continue it.
    int typingSourceIndex(int index, TextRange paragraph) const;

    // The view's hooks: any change of the text takes the mark away; it is drawn behind the text.
    void textDidChange();
    void drawBackground(QPainter& painter) const;

private:
    void showLandingMark(TextRange range);
    void clearLandingMark();

    MarkdownTextView& m_view;
    std::optional<TextRange> m_landingMark;
    QTimer m_landingTimer;
};

} // namespace wendroft
