/*
 * Renders one Markdown sample through the importer, styler and layout manager into an image and
 * compares it with a stored picture, so a change in look that the attribute tests miss still
 * shows. The sample mixes headings, inline styles, code, a table and a quote.
 */
#include "StylerTestSupport.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/PaintContext.h"
#include "Platform/Text/TextContainer.h"
#include "Support/GoldenPicture.h"

#include <QImage>
#include <QPainter>

namespace wendroft {
namespace {

const char* const kSample = R"(# Heading one
## Heading two
### Heading three
#### Heading four
##### Heading five
###### Heading six

Plain text with **bold**, *italic*, ~~struck~~, `inline code`, a [link](https://example.com),
==marked== text and x<sup>2</sup>.

```python
def twice(x):
    # doubles its argument
    return x * 2 + "text"
```

| Name | Size | Kind |
|:-----|-----:|:----:|
| notes.md | 12 KB | Text |
| cat.png | 48 KB | Image |

> A quote with **bold** inside
> that runs over two lines.
)";

TEST(BlockStylerRender, StyledSampleMatchesGoldenPicture)
{
    test::StyledText styled(QString::fromUtf8(kSample));
    TextContainer container(QSizeF(560, TextContainer::kUnlimited));
    LayoutManager manager;
    manager.setTextContainer(&container);
    manager.setTextStorage(&styled.storage);
    // The 560 wide text and its height each get 20 pixels on both sides, matching the origin set
    // below.
    QImage canvas(600, int(manager.documentHeight()) + 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The painter's scope ends before the comparison, so painting on the canvas is finished by
        // then.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        PaintContext context;
        context.origin = QPointF(20, 20);
        manager.draw(painter, canvas.rect(), context);
    }
    EXPECT_TRUE(
        test::matchesGoldenPicture(canvas, QStringLiteral("Editor/Theme/render/StyledSample.png")));
}

} // namespace
} // namespace wendroft
