#pragma once

#include "Editor/Theme/DiagramRenderRequest.h"
#include "Platform/Text/AttributeValue.h"
#include "Platform/Text/TextRange.h"

#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace wendroft {

// The display state of one diagram block, the value of "md.diagram" on every character of the
// block: whether its source is hidden, which render its preview shows and how much room that
// preview takes. Immutable and compared by value, so an unchanged mark leaves the text alone.
class DiagramMark final : public AttributeObject
{
public:
    struct Fields
    {
        int group = 0; // the block's id
        bool collapsed = false; // only the preview shows
        std::optional<DiagramRenderRequest> shown; // whose cached output the preview displays
        std::optional<DiagramRenderRequest> desired; // for the current source; none when empty
        std::optional<QString> error; // of desired's cached output
        QSizeF size; // at which the preview image is drawn; zero without an image
        qreal previewHeight = 0; // room reserved below the source, points
        friend bool operator==(const Fields&, const Fields&) = default;
    };

    explicit DiagramMark(Fields fields)
        : m_fields(std::move(fields))
    { }

    int group() const { return m_fields.group; }
    bool collapsed() const { return m_fields.collapsed; }
    const std::optional<DiagramRenderRequest>& shown() const { return m_fields.shown; }
    const std::optional<DiagramRenderRequest>& desired() const { return m_fields.desired; }
    const std::optional<QString>& error() const { return m_fields.error; }
    QSizeF size() const { return m_fields.size; }
    qreal previewHeight() const { return m_fields.previewHeight; }
    const Fields& fields() const { return m_fields; }

    bool isEqual(const AttributeObject& other) const override;
    // Leaves the size out; 0 and -0 hash alike.
    std::size_t hash() const override;

private:
    Fields m_fields;
};

using DiagramMarkPtr = std::shared_ptr<const DiagramMark>;

// What a restyle pass decided for one diagram block: its mark, the range of the whole block and
// where its last paragraph starts (that line reserves the preview's room).
struct DiagramPlan
{
    DiagramMarkPtr mark;
    TextRange range;
    int last = 0;
};

} // namespace wendroft
