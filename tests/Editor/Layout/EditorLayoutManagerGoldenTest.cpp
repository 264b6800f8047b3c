#include "DrawingFixture.h"

#include "Appearance/Palette.h"
#include "Support/GoldenPicture.h"

namespace wendroft::test {

namespace {

// What the renderer would have cached: a picture for every diagram and formula, except a
// Mermaid source that names a failure.
std::optional<DiagramRenderOutput> cachedRender(const DiagramRenderRequest& request)
{
    // Checked before the kind, so a formula containing this word would fail too. In the sample
    // only the second Mermaid block does.
    if (request.source.contains(QStringLiteral("failing")))
        return DiagramRenderOutput::failure(QStringLiteral("Parse error on line 2"));
    const QSizeF size = request.kind.isMath() ? QSizeF(120, 28) : QSizeF(220, 90);
    // Twice the point size in pixels, so a 220 by 90 diagram gets 440 by 180. The ratio set next
    // lets the drawing below keep using points.
    QImage image(size.toSize() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // A new QImage holds uninitialised pixels, which would make the pictures differ from run to
    // run.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = request.dark ? QColor(220, 220, 230) : QColor(40, 40, 60);
    painter.setPen(QPen(ink, 2));
    if (request.kind.isMath()) {
        painter.drawLine(QPointF(10, 14), QPointF(110, 14));
        painter.drawEllipse(QPointF(60, 14), 8, 8);
    } else {
        painter.drawRoundedRect(QRectF(6, 6, 70, 30), 6, 6);
        painter.drawRoundedRect(QRectF(144, 54, 70, 30), 6, 6);
        painter.drawLine(QPointF(76, 21), QPointF(144, 69));
    }
    // The painter lives until the function returns, so it must let go of the image before the
    // image is handed on.
    painter.end();
    DiagramRenderOutput output;
    output.image = image;
    output.size = size;
    output.baseline = size.height() * 0.7;
    return output;
}

// The test finds its selection by searching for "Heading two" and "bold", taking the first match
// of each, so an earlier use of either would move it.
const char* const kSample = R"md(---
title: Sample
---

# Heading one

## Heading two

### Heading three

Plain text with **bold**, *italic*, ~~struck~~, `inline code`, <mark>highlight</mark>,
<kbd>Ctrl</kbd>, H<sub>2</sub>O, x<sup>2</sup>, a [link](https://example.com), a
footnote[^1] and a formula $e^{i\pi}$ in the line.

- bullet one
  - bullet two
    - bullet three
- back at the top

3. ordered three
   1. nested one
      1. nested deeper
4. ordered four

- [ ] open task
  - [x] done task
    - [ ] deep task

> A quote that runs long enough to wrap onto a second line inside its bar, so that the bar
> covers both lines.

> [!NOTE]
> A note.

> [!TIP]
> A tip.

> [!IMPORTANT]
> Something important.

> [!WARNING]
> A warning.

> [!CAUTION]
> A caution.

> [!NOTE]
> Outer callout.
>
> > [!TIP]
> > Inner callout.

```swift
let answer = 42 // the answer
func greet(name: String) -> String { "Hello, \(name)"
}
```

| Name | Size |
|------|-----:|
| notes.md | 12 KB |
| todo.md | 3 KB |

---

```mermaid
graph TD
A-->B
```

```mermaid
graph TD
failing here
```

$$
\int_0^1 x^2 \, dx
$$

[^1]: The footnote's text.
)md";

} // namespace

class EditorLayoutGolden : public DrawingFixture
{
protected:
    EditorLayoutGolden()
        : DrawingFixture(cachedRender)
    { }

    static void expectGolden(const QImage& picture, const QString& name)
    {
        EXPECT_TRUE(matchesGoldenPicture(
            picture, QStringLiteral("Editor/Layout/") + name + QStringLiteral(".png")));
    }
};

TEST_F(EditorLayoutGolden, EveryBlockKindMatchesItsPictureInLightAndDark)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before load, because load already runs the styling pass.
        styler.setDark(dark);
        styler.reset();
        load(QString::fromUtf8(kSample));
        PaintContext context;
        context.origin = QPointF(24, 20);
        context.darkAppearance = dark;
        context.selectionColor = Palette::selection()->resolved(dark);
        // Runs from inside the second heading, after "Hea", over the whole third heading and up to
        // just before "bold", so it covers partly and fully selected blocks.
        const int from = at(QStringLiteral("Heading two")) + 3;
        context.selection = TextRange { from, at(QStringLiteral("bold")) - from };
        // The width is the 600 pt column plus 24 on either side. The extra 20 in height makes up
        // for the origin's shift down, keeping the room that fullHeight leaves below.
        expectGolden(paint({ 648, fullHeight() + 20 }, context),
            dark ? QStringLiteral("EveryBlockDark") : QStringLiteral("EveryBlockLight"));
    }
}

} // namespace wendroft::test
