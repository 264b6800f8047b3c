#pragma once

#include "Document/Export/DocumentExportError.h"
#include "Editor/Theme/DiagramKind.h"
#include "Editor/Theme/DiagramRenderRequest.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

namespace wendroft {

class DiagramRenderer;
class WorkCancellation;

// Turns the diagrams and formulas of one exported page into markup that stands in the page alone:
// Mermaid and draw.io as a figure of a light and a dark SVG, formulas as KaTeX markup. Mermaid
// identifiers are renamed so that no two SVGs of the page share one. One embedder per page; main
// thread, where the renderer lives.
class DiagramEmbedder
{
public:
    explicit DiagramEmbedder(
        DiagramRenderer& renderer, std::shared_ptr<WorkCancellation> cancellation = nullptr);

    QCoro::Task<std::expected<QString, DocumentExportError>> html(DiagramKind kind, QString source);

    // A formula was embedded: the page needs the KaTeX style sheet.
    bool usesMath() const { return m_usesMath; }

    // The SVG with each identifier the render page gave it renamed "dg<serial>x<n>", in id values
    // and their references only; labels keep their text. Advances the serial even when nothing
    // is renamed.
    QString unique(const QString& svg);
    // A draw.io SVG without its "text problems" link, its pictures from the draw.io assets inlined.
    static QString standalone(const QString& svg);
    // "image/png" and the like for a picture's file extension.
    static std::optional<QString> imageType(const QString& path);
    // KaTeX's style sheet with its woff2 fonts as data: addresses, made once; empty when the web
    // folder has none.
    static const QString& katexStylesheet();

private:
    QCoro::Task<std::expected<QString, DocumentExportError>> markup(DiagramRenderRequest request);
    QCoro::Task<std::expected<QString, DocumentExportError>> figure(
        DiagramRenderKind kind, QString source);

    DiagramRenderer& m_renderer;
    std::shared_ptr<WorkCancellation> m_cancellation;
    bool m_usesMath = false;
    int m_serial = 0;
};

} // namespace wendroft
