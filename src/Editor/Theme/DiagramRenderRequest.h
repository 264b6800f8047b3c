#pragma once

#include <QHashFunctions>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

namespace wendroft {

// Which renderer of the page draws a request; for math, whether it is a display formula.
class DiagramRenderKind
{
public:
    enum class Case : std::uint8_t { Mermaid, Drawio, Math };

    static constexpr DiagramRenderKind mermaid() { return DiagramRenderKind(Case::Mermaid, false); }
    static constexpr DiagramRenderKind drawio() { return DiagramRenderKind(Case::Drawio, false); }
    static constexpr DiagramRenderKind math(bool display)
    {
        return DiagramRenderKind(Case::Math, display);
    }

    constexpr Case kind() const { return m_case; }
    constexpr bool isMath() const { return m_case == Case::Math; }
    constexpr bool display() const { return m_display; } // false unless math
    friend constexpr bool operator==(DiagramRenderKind, DiagramRenderKind) = default;

private:
    constexpr DiagramRenderKind(Case c, bool display)
        : m_case(c)
        , m_display(display)
    { }
    Case m_case;
    bool m_display;
};

// What to render; also the identity of a render for the cache, the queues and every waiter.
// Sources equal under canonical equivalence make one request: they are kept in NFC.
struct DiagramRenderRequest
{
    DiagramRenderRequest(DiagramRenderKind kind, const QString& source, bool dark, qreal fontSize,
        std::optional<QString> color = std::nullopt);

    DiagramRenderKind kind;
    QString source;
    bool dark = false;
    qreal fontSize = 0; // points; Mermaid always renders at 16, yet it stays part of the identity
    std::optional<QString> color; // CSS colour text; nullopt: the palette's primary text colour

    friend bool operator==(const DiagramRenderRequest&, const DiagramRenderRequest&) = default;
};

size_t qHash(const DiagramRenderRequest& request, size_t seed = 0) noexcept;

// The queue a request waits in; a lower value is served first.
enum class DiagramRenderPriority : int { Urgent = 0, Normal = 1, Background = 2 };

std::optional<DiagramRenderPriority> diagramRenderPriority(int rawValue);

// A finished render. A success has no error; a failure has only the error, ready to show.
struct DiagramRenderOutput
{
    QImage image; // rasterised box; its device-independent size is `size`
    QSizeF size; // points, capture margin included
    qreal baseline = 0; // from the top edge down to the text baseline, points
    std::optional<QString> markup; // the page's svg, else its html
    std::optional<QString> error;

    static DiagramRenderOutput failure(const QString& message);
    bool isSuccess() const { return !error.has_value(); }
};

} // namespace wendroft
