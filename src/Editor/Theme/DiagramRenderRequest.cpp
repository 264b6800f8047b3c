/*
 * Builds render requests that work as hash keys, and outputs that stand for failures. The source
 * is normalised once, in the constructor, so "e" plus a combining acute and the single letter "é"
 * compare and hash alike.
 */
#include "Editor/Theme/DiagramRenderRequest.h"

namespace wendroft {

DiagramRenderRequest::DiagramRenderRequest(DiagramRenderKind kind, const QString& source, bool dark,
    qreal fontSize, std::optional<QString> color)
    : kind(kind)
    , source(source.normalized(QString::NormalizationForm_C))
    , dark(dark)
    , fontSize(fontSize)
    , color(std::move(color))
{ }

size_t qHash(const DiagramRenderRequest& request, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, static_cast<int>(request.kind.kind()));
    seed = combine(seed, request.kind.display());
    seed = combine(seed, request.source);
    seed = combine(seed, request.dark);
    seed = combine(seed, request.fontSize == 0 ? 0.0 : request.fontSize); // -0 hashes as 0
    seed = combine(seed, request.color.has_value());
    if (request.color)
        seed = combine(seed, *request.color);
    return seed;
}

std::optional<DiagramRenderPriority> diagramRenderPriority(int rawValue)
{
    // Checked before the cast, so a number outside 0 to 2 gives nothing and not a priority without
    // a name.
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return static_cast<DiagramRenderPriority>(rawValue);
}

DiagramRenderOutput DiagramRenderOutput::failure(const QString& message)
{
    DiagramRenderOutput output;
    // Even an empty message marks a failure, because isSuccess() tests only whether an error is
    // present.
    output.error = message;
    return output;
}

} // namespace wendroft
