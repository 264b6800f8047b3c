#include "StylerTestSupport.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/PaintContext.h"
#include "Platform/Text/TextContainer.h"

#include <QDir>
#include <QFileInfo>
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

QString goldenPath()
{
    return test::testDataPath(QStringLiteral("Editor/Theme/render/StyledSample.png"));
}

// Share of pixels whose channels differ by more than a small anti-aliasing tolerance.
double differingShare(const QImage& a, const QImage& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int delta = std::max({ std::abs(qRed(p) - qRed(q)),
                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) });
            differing += delta > 48 ? 1 : 0;
        }
    }
    return double(differing) / (a.width() * a.height());
}

TEST(BlockStylerRender, StyledSampleMatchesGoldenPicture)
{
    test::StyledText styled(QString::fromUtf8(kSample));
    TextContainer container(QSizeF(560, TextContainer::kUnlimited));
    LayoutManager manager;
    manager.setTextContainer(&container);
    manager.setTextStorage(&styled.storage);
    QImage canvas(600, int(manager.documentHeight()) + 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        PaintContext context;
        context.origin = QPointF(20, 20);
        manager.draw(painter, canvas.rect(), context);
    }
    if (qEnvironmentVariableIsSet("WENDROFT_WRITE_GOLDEN")) {
        QDir().mkpath(QFileInfo(goldenPath()).path());
        ASSERT_TRUE(canvas.save(goldenPath()));
    }
    const QImage golden(goldenPath());
    ASSERT_FALSE(golden.isNull()) << "missing " << goldenPath().toStdString();
    ASSERT_EQ(golden.size(), canvas.size());
    EXPECT_LT(differingShare(canvas, golden.convertToFormat(QImage::Format_RGB32)), 0.003)
        << "rendering differs from " << goldenPath().toStdString();
}

} // namespace
} // namespace wendroft
