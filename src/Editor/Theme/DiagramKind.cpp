/*
 * Decides from a leaf alone whether a block is drawn as a diagram or formula, and extracts the
 * text to draw. Code leaves are judged by the info string, raw leaves by their kind. The first
 * word must match whole, so "Mermaid wide" counts and "mermaidjs" does not.
 */
#include "Editor/Theme/DiagramKind.h"

#include <algorithm>

namespace wendroft {

std::optional<DiagramKind> diagramKind(const Leaf& leaf)
{
    if (const auto* raw = leaf.as<Leaf::Raw>())
        return raw->kind == RawKind::Math ? std::optional(DiagramKind::Math) : std::nullopt;
    const auto* code = leaf.as<Leaf::Code>();
    if (!code)
        return std::nullopt;
    // The info string's first word, found without a pattern: every code line asks.
    const QStringView info = code->info;
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    const auto start = std::find_if_not(info.begin(), info.end(), isBlank);
    if (start == info.end())
        return std::nullopt;
    const QString word
        = QStringView(start, std::find_if(start, info.end(), isBlank)).toString().toLower();
    if (word == u"mermaid")
        return DiagramKind::Mermaid;
    if (word == u"drawio" || word == u"draw.io")
        return DiagramKind::Drawio;
    if (word == u"math")
        return DiagramKind::Math;
    return std::nullopt;
}

QString diagramSource(const Leaf& leaf, const QStringList& lines)
{
    QString source = lines.join(u'\n');
    // The fences are recognised only at the very ends, hence the trim before looking for them. A
    // source of "$$", "x", "$$" on three lines loses both fences, and the last trim drops the line
    // breaks left around "x".
    if (leaf.is<Leaf::Raw>()) {
        source = source.trimmed();
        if (source.startsWith(u"$$"))
            source.remove(0, 2);
        if (source.endsWith(u"$$"))
            source.chop(2);
    }
    return source.trimmed();
}

} // namespace wendroft
