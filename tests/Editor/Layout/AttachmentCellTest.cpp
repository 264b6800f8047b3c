/*
 * Checks the cells that measure and draw dividers, images and formulas inside laid-out text. A
 * test lays an attachment out through its cell; the cell reaches the owner through the container's
 * text view, and the first layout starts an image load or asks for a formula render. Image answers
 * arrive while the event loop runs, so tests wait for them, whereas formula answers are finished
 * by hand through a fake page. A second layout then shows the final frame. RecordingOwner only
 * records what it is told, so no test gets a new layout unless it asks for one.
 */
#include "Appearance/Palette.h"
#include "BlockModel/DividerAttachment.h"
#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "Editor/Layout/AttachmentHost.h"
#include "Editor/Layout/AttachmentOwner.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/DividerAttachmentCell.h"
#include "Editor/Layout/EditorDisplayAttachment.h"
#include "Editor/Layout/ImageAttachmentCell.h"
#include "Editor/Layout/ImageLoader.h"
#include "Editor/Layout/ImageLoading.h"
#include "Editor/Layout/MathAttachmentCell.h"
#include "Editor/Theme/EditorTheme.h"
#include "FakeRenderPage.h"
#include "Platform/Text/LayoutFixture.h"
#include "Support/GoldenPicture.h"
#include "Support/QtPrinters.h"

#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace wendroft {
namespace {

using testing::FakeRenderClock;
using testing::FakeRenderPageFactory;
using LoadState = ImageAttachment::LoadState;

// The longest wait for a load. The waits return as soon as their condition holds, so only a load
// that never finishes costs this much time.
constexpr int kWaitMs = 20'000;

// The editor, as the attachments see it: records what they tell and ask.
class RecordingOwner final : public AttachmentOwner
{
public:
    void diagramDidRender(const DiagramRenderRequest&) override { }
    // The tests use the stored pointers for identity and count only, so they may outlive their
    // images.
    void imageDidLoad(const ImageAttachment& image) override { relaidOut.push_back(&image); }
    void imageNeedsDisplay(const ImageAttachment& image) override { redrawn.push_back(&image); }
    void renderDiagram(const DiagramRenderRequest& request, DiagramRenderPriority priority) override
    {
        // Nothing is rendered here. A formula stays at its estimate until a test passes the
        // recorded request to render().
        asked.emplace_back(request, priority);
    }
    std::optional<bool> darkOverride() const override { return dark; }

    std::vector<const ImageAttachment*> relaidOut;
    std::vector<const ImageAttachment*> redrawn;
    std::vector<std::pair<DiagramRenderRequest, DiagramRenderPriority>> asked;
    // Empty leaves the choice to the view; a value wins over the view's appearance.
    std::optional<bool> dark;
};

// The editor's text view, as the cells see it.
class HostView final : public QObject, public AttachmentHost
{
public:
    // Keeps a plain pointer, so the owner has to outlive the view.
    explicit HostView(AttachmentOwner* owner)
        : m_owner(owner)
    { }
    AttachmentOwner* attachmentOwner() const override { return m_owner; }
    bool isDarkAppearance() const override { return dark; }
    bool dark = false;

private:
    AttachmentOwner* m_owner;
};

// Encodes a picture of one colour as PNG bytes, so that tests can choose the exact pixel size an
// image file will have.
QByteArray png(QSize size, QColor colour = QColor(40, 120, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

class AttachmentCellTest : public LayoutFixture
{
protected:
    // The provider is installed before a test creates its attachments, because their cells come
    // from it. The text view is the cells' only way to the recording owner.
    void SetUp() override
    {
        LayoutFixture::SetUp();
        EditorDisplayAttachment::installCellProvider();
        container.setTextView(&view);
    }

    // Replaces any file of the same name. The file is closed on return, so the bytes are on disk
    // before a load can look for them.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // The note's address serves only to resolve relative image sources: "a.png" is looked for next
    // to it. The note itself is never written.
    std::optional<QUrl> note() const
    {
        return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("note.md")));
    }

    // Lays out one image alone on a 600 pt line, as the layout manager does.
    QRectF layOut(const ImageAttachment& image, qreal available = 600)
    {
        // Besides measuring, this starts the load of an image that is still idle, so the call
        // matters even where its result is dropped.
        return image.cell()->cellFrame(container, QRectF(0, 0, available, 0), QPointF(), 0);
    }

    // Runs the event loop until the load has succeeded or failed. Idle counts as settled too, so
    // lay the image out first, or this returns at once with nothing loaded.
    bool waitUntilSettled(const ImageAttachment& image)
    {
        return QTest::qWaitFor(
            [&] { return image.loading().state != LoadState::Loading; }, kWaitMs);
    }

    QTemporaryDir m_dir;
    // Declared before the view, which takes its address and is destroyed first.
    RecordingOwner owner;
    HostView view { &owner };
};

// The width is what remains of the fragment after the cell's position, but at least 10: 700 - 300
// gives 400, while 700 - 695 leaves 5 and is raised to 10. The fragment's own x of 20 does not
// enter, since positions count from its start.
TEST_F(AttachmentCellTest, DividerSpansTheRestOfItsLine)
{
    DividerAttachmentCell cell;
    const struct
    {
        qreal fragmentWidth;
        qreal x;
        QRectF frame;
    } cases[] = {
        { 700, 0, QRectF(0, -4, 700, 26) },
        { 700, 695, QRectF(0, -4, 10, 26) },
        { 700, 300, QRectF(0, -4, 400, 26) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(cell.cellFrame(container, QRectF(20, 0, c.fragmentWidth, 0), QPointF(c.x, 0), 0),
            c.frame);
    }

    QImage canvas(100, 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The frame spans y 7 to 33, so its middle is 20, and x 10 to 90, which leaves column 5
    // outside.
    cell.draw(painter, QRectF(10, 7, 80, 26), 0, manager, PaintContext());
    painter.end();
    // QColor's comparison also looks at the colour model, and pixelColor() answers in RGB, hence
    // the toRgb() below.
    const QColor hairline = Palette::divider()->resolved(false);
    // Mid y 20 - 0.5 rounds half away from zero: the line fills row 20.
    EXPECT_EQ(canvas.pixelColor(50, 20), hairline.toRgb());
    EXPECT_EQ(canvas.pixelColor(50, 19), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(5, 19), QColor(Qt::white));
}

// Images shrink to fit the column and a height of 900, and are never enlarged. 400 x 3000 is
// scaled by 900 / 3000 = 0.3 to 120 x 900. A column of 20 counts as 40, so 100 x 50 becomes 40 x
// 20. Sides are rounded to whole points. Without a usable size the placeholder is 280 x 96,
// narrowed to the column but not below 40.
TEST_F(AttachmentCellTest, ImageFitsTheColumnUnderTheHeightCap)
{
    const struct
    {
        const char* name;
        std::optional<QSizeF> loaded;
        qreal available;
        QSizeF size;
    } cases[] = {
        { "wider than the column", QSizeF(2000, 1000), 600, QSizeF(600, 300) },
        { "taller than the cap", QSizeF(400, 3000), 600, QSizeF(120, 900) },
        { "fractional size", QSizeF(333.4, 100.5), 2000, QSizeF(333, 101) },
        { "little room left", QSizeF(100, 50), 20, QSizeF(40, 20) },
        { "not loaded", std::nullopt, 600, QSizeF(280, 96) },
        { "not loaded, narrow line", std::nullopt, 150, QSizeF(150, 96) },
        { "not loaded, no room", std::nullopt, 12, QSizeF(40, 96) },
        { "empty size", QSizeF(0, 10), 600, QSizeF(280, 96) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImageAttachmentCell::frame(c.loaded, c.available), QRectF(QPointF(), c.size));
    }
}

TEST_F(AttachmentCellTest, CellsArePreparedForEveryKindOfAttachment)
{
    const auto divider = std::make_shared<DividerAttachment>();
    const auto image = std::make_shared<ImageAttachment>(
        QStringLiteral("a.png"), QString(), std::nullopt, std::nullopt);
    const auto formula = std::make_shared<MathAttachment>(QStringLiteral("x"));
    // A plain attachment belongs to no kind the provider knows, so it gets no cell.
    const auto other = std::make_shared<TextAttachment>();
    EXPECT_TRUE(dynamic_cast<DividerAttachmentCell*>(divider->cell()));
    EXPECT_TRUE(dynamic_cast<ImageAttachmentCell*>(image->cell()));
    EXPECT_TRUE(dynamic_cast<MathAttachmentCell*>(formula->cell()));
    EXPECT_EQ(other->cell(), nullptr);

    // Compared by address, to tell a kept cell from a new one of the same type.
    TextAttachmentCell* const installed = image->cell();
    EXPECT_TRUE(EditorDisplayAttachment::prepareCell(*image));
    EXPECT_EQ(image->cell(), installed) << "a cell of the right kind stays";
    // A cell of the wrong kind, put in on purpose: preparing the whole text has to replace it.
    divider->setCell(std::make_unique<MathAttachmentCell>(*formula));
    AttributedString text(QString(kAttachmentCharacter) + u'\n', {});
    text.addAttribute(kAttachmentAttribute, AttributeValue(divider), TextRange { 0, 1 });
    EditorDisplayAttachment::prepareCells(text);
    EXPECT_TRUE(dynamic_cast<DividerAttachmentCell*>(divider->cell()));
    // False tells the caller that there is no cell for this attachment.
    EXPECT_FALSE(EditorDisplayAttachment::prepareCell(*other));
}

TEST_F(AttachmentCellTest, ImageLoadsOnceWhenLaidOutAndTellsItsOwner)
{
    write(QStringLiteral("a.png"), png(QSize(2000, 1000)));
    const auto image = std::make_shared<ImageAttachment>(
        QStringLiteral("a.png"), QStringLiteral("A"), std::nullopt, note());
    // The load has only begun, so this first frame is the placeholder's.
    EXPECT_EQ(layOut(*image), QRectF(0, 0, 280, 96));
    EXPECT_EQ(image->loading().state, LoadState::Loading);
    // The number changes with each load, so an equal number after the next layout proves that no
    // other load began.
    const auto request = image->loading().request;
    layOut(*image);
    EXPECT_EQ(image->loading().request, request) << "a second layout started a second load";

    ASSERT_TRUE(waitUntilSettled(*image));
    EXPECT_EQ(image->loading().state, LoadState::Loaded);
    // The 2000 x 1000 file arrives reduced by 0.9 on both sides. The proportions hold, so the 600
    // pt column still gives a height of 300.
    EXPECT_EQ(image->loading().loadedSize, QSizeF(1800, 900));
    EXPECT_EQ(owner.relaidOut, std::vector<const ImageAttachment*> { image.get() });
    EXPECT_EQ(layOut(*image), QRectF(0, 0, 600, 300));

    // A reload forgets the size, so the line showed the placeholder meanwhile: laid out again.
    ImageLoading::reload(*image, note());
    // A reload only resets the state. The next layout is what starts the new load.
    EXPECT_EQ(image->loading().state, LoadState::Idle);
    EXPECT_FALSE(image->loading().loadedSize);
    EXPECT_EQ(layOut(*image), QRectF(0, 0, 280, 96));
    ASSERT_TRUE(waitUntilSettled(*image));
    EXPECT_EQ(owner.relaidOut.size(), 2u);
    // With the size forgotten, both answers changed the frame and asked for layout. A redraw alone
    // would have left the line at the placeholder's height.
    EXPECT_TRUE(owner.redrawn.empty());

    // The same relative source now has a second file beside a note in another folder, with a size
    // that tells the two apart.
    QDir(m_dir.path()).mkdir(QStringLiteral("moved"));
    write(QStringLiteral("moved/a.png"), png(QSize(50, 40)));
    ImageLoading::reload(
        *image, QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("moved/note.md"))));
    layOut(*image);
    ASSERT_TRUE(waitUntilSettled(*image));
    EXPECT_EQ(image->loading().loadedSize, QSizeF(50, 40));
    EXPECT_EQ(owner.relaidOut.size(), 3u);
}

// Both loads may be under way at once, and the earlier one may answer last. The two files differ
// in size, so the loaded size shows whose answer was taken.
TEST_F(AttachmentCellTest, ReloadIgnoresTheEarlierLoad)
{
    write(QStringLiteral("first.png"), png(QSize(30, 30)));
    QDir(m_dir.path()).mkdir(QStringLiteral("other"));
    write(QStringLiteral("other/first.png"), png(QSize(60, 20)));
    const auto image = std::make_shared<ImageAttachment>(
        QStringLiteral("first.png"), QString(), std::nullopt, note());
    // Starts the load of the 30 x 30 file, which the reload makes out of date before its answer is
    // handled.
    layOut(*image);
    ImageLoading::reload(
        *image, QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("other/note.md"))));
    layOut(*image);
    ASSERT_TRUE(waitUntilSettled(*image));
    // Let the first load's answer arrive too, if it were to come.
    ASSERT_TRUE(QTest::qWaitFor([] { return ImageLoader::shared().inFlight() == 0; }, kWaitMs));
    EXPECT_EQ(image->loading().loadedSize, QSizeF(60, 20));
    // One report, from the second load: the dropped answer must not make the editor lay out again
    // either.
    EXPECT_EQ(owner.relaidOut.size(), 1u);
}

TEST_F(AttachmentCellTest, FailedImageKeepsThePlaceholderAndIsNotTriedAgain)
{
    const auto image = std::make_shared<ImageAttachment>(
        QStringLiteral("missing.png"), QStringLiteral("Missing"), std::nullopt, note());
    layOut(*image);
    ASSERT_TRUE(waitUntilSettled(*image));
    EXPECT_EQ(image->loading().state, LoadState::Failed);
    // A failure is reported like a success, since the load has settled either way.
    EXPECT_EQ(owner.relaidOut.size(), 1u);
    EXPECT_EQ(layOut(*image, 200), QRectF(0, 0, 200, 96));
    EXPECT_EQ(image->loading().state, LoadState::Failed);
    // The file now exists, so a fresh attempt would succeed. A retry would also show at once, as
    // the state would be Loading right after the layout.
    write(QStringLiteral("missing.png"), png(QSize(10, 10)));
    layOut(*image);
    EXPECT_EQ(image->loading().state, LoadState::Failed) << "tried again without a reload";
}

TEST_F(AttachmentCellTest, ReleasedImageLoadsAgain)
{
    write(QStringLiteral("r.png"), png(QSize(16, 16)));
    const auto image = std::make_shared<ImageAttachment>(
        QStringLiteral("r.png"), QString(), std::nullopt, note());
    // A loader of its own lets the test drop the cache and with it the decoded image, which the
    // attachment refers to only weakly.
    auto loader = std::make_unique<ImageLoader>();
    ImageLoading::startIfNeeded(*image, &owner, *loader);
    ASSERT_TRUE(waitUntilSettled(*image));
    ASSERT_FALSE(image->loading().loadedImage.expired());
    // The image is still alive, so this call starts nothing.
    ImageLoading::startIfNeeded(*image, nullptr, *loader);
    EXPECT_EQ(image->loading().state, LoadState::Loaded);

    loader.reset(); // its cache held the only reference
    EXPECT_TRUE(image->loading().loadedImage.expired());
    // The state still says Loaded, but the picture is gone, and that is enough to load it again.
    ImageLoading::startIfNeeded(*image, nullptr);
    EXPECT_EQ(image->loading().state, LoadState::Loading);
    ASSERT_TRUE(waitUntilSettled(*image));
    EXPECT_EQ(image->loading().state, LoadState::Loaded);
    // The size survived the release, so the second answer needs only a redraw, not a layout.
    // Passing a null owner did not replace the first one.
    EXPECT_EQ(owner.redrawn.size(), 1u) << "the owner given before is kept";
}

// An editor whose snapshot, on a thread of its own, lets go of the last reference to an image
// just as the image's load reports to it.
class ReleasingOwner final : public AttachmentOwner
{
public:
    void diagramDidRender(const DiagramRenderRequest&) override { }
    void imageDidLoad(const ImageAttachment& image) override { arrived(image); }
    void imageNeedsDisplay(const ImageAttachment& image) override { arrived(image); }
    void renderDiagram(const DiagramRenderRequest&, DiagramRenderPriority) override { }
    std::optional<bool> darkOverride() const override { return std::nullopt; }

    // Drops the last outside reference in the middle of the delivery, then uses the image. This
    // works only if whoever delivers the answer holds a reference of its own.
    void arrived(const ImageAttachment& image)
    {
        // Joining makes sure the release is over before the next lines look at the image. Without
        // it the check could pass just because the other thread was slow.
        std::thread([held = std::move(held)]() mutable { held.reset(); }).join();
        aliveWhileTold = !watched.expired();
        // Reads through the reference itself, which would touch freed memory if the image had died
        // with the release above.
        sourceRead = image.source();
        ++calls;
    }

    std::shared_ptr<const ImageAttachment> held;
    std::weak_ptr<const ImageAttachment> watched;
    bool aliveWhileTold = false;
    QString sourceRead;
    int calls = 0;
};

TEST_F(AttachmentCellTest, LoadFinishingAsAnotherThreadReleasesItsImageTouchesNoFreedImage)
{
    write(QStringLiteral("w.png"), png(QSize(12, 12)));
    ImageLoader loader;

    // Released on another thread while the load still runs: the answer finds nothing to touch.
    ReleasingOwner early;
    auto gone = std::make_shared<ImageAttachment>(
        QStringLiteral("w.png"), QString(), std::nullopt, note());
    early.watched = gone;
    ImageLoading::startIfNeeded(*gone, &early, loader);
    // The pointer moves into the thread, leaving none here, and the join ends the image's life
    // before the event loop runs again.
    std::thread([gone = std::move(gone)]() mutable { gone.reset(); }).join();
    EXPECT_TRUE(early.watched.expired());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader.inFlight() == 0; }, kWaitMs));
    // Runs whatever is still queued, so that a count of zero does not merely mean the answer had
    // yet to come.
    QCoreApplication::processEvents();
    EXPECT_EQ(early.calls, 0);

    // Released while the answer is being delivered: the image lives until the answer is done.
    ReleasingOwner late;
    auto image = std::make_shared<ImageAttachment>(
        QStringLiteral("w.png"), QString(), std::nullopt, note());
    late.watched = image;
    ImageLoading::startIfNeeded(*image, &late, loader);
    // Moved only after the load was started with it, and before the wait below runs the event
    // loop. From here the owner holds the test's last reference.
    late.held = std::move(image);
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.calls == 1; }, kWaitMs));
    EXPECT_TRUE(late.aliveWhileTold);
    EXPECT_EQ(late.sourceRead, QStringLiteral("w.png"));
    // The delivery has returned by now, so its own reference is gone as well and nothing keeps the
    // image.
    EXPECT_TRUE(late.watched.expired());
}

// The image is character 0. A range of length 1 covers it, an empty range at 0 is a caret, and a
// range starting at 1 lies behind it.
TEST_F(AttachmentCellTest, SelectionFramesAnImageButACaretDoesNot)
{
    const auto image = std::make_shared<ImageAttachment>(
        QStringLiteral("nowhere.png"), QStringLiteral("x"), std::nullopt, std::nullopt);
    const QColor brand = Palette::brand()->resolved(false);
    for (const auto& [selection, framed] : { std::pair { TextRange { 0, 1 }, true },
             std::pair { TextRange { 0, 0 }, false }, std::pair { TextRange { 1, 3 }, false } }) {
        SCOPED_TRACE(selection.length);
        QImage canvas(300, 120, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        PaintContext context;
        context.selection = selection;
        image->cell()->draw(painter, QRectF(10, 10, 280, 96), 0, manager, context);
        painter.end();
        // A point on the frame's top edge, halfway along, one row below the top of the cell at y
        // 10.
        const QColor edge = canvas.pixelColor(150, 11);
        // Hue is compared loosely because smoothing may blend the edge with what lies under it.
        // The saturation check rules out white and grey, which have no real hue.
        EXPECT_EQ(std::abs(edge.hue() - brand.hue()) < 10 && edge.saturation() > 60, framed);
    }
}

// Formulas, drawn from a renderer with a page of its own.
class MathAttachmentCellTest : public AttachmentCellTest
{
protected:
    MathAttachmentCellTest()
    {
        auto pages = std::make_unique<FakeRenderPageFactory>();
        // The renderer takes ownership of the factory, so this pointer is good only as long as
        // m_renderer lives.
        m_pages = pages.get();
        m_renderer = std::make_unique<DiagramRenderer>(
            std::move(pages), std::make_unique<FakeRenderClock>());
        MathAttachmentCell::setRenderer(m_renderer.get());
    }
    // The cells share one renderer across tests. It is cleared here, before the members are
    // destroyed, so that no later cell finds a dead one.
    ~MathAttachmentCellTest() override { MathAttachmentCell::setRenderer(nullptr); }

    // A text holding one formula after "a", in a font of the given size.
    std::shared_ptr<MathAttachment> setFormula(const QString& latex, qreal pixelSize = 16)
    {
        // The formula lands at index 1, the index layOutFormula() passes. The font covers the
        // whole text, because the cell takes its size from the formula's own character.
        auto formula = std::make_shared<MathAttachment>(latex);
        Attributes attributes { { kFontAttribute, testFont(pixelSize) } };
        AttributedString text(QStringLiteral("a") + kAttachmentCharacter + u'\n', attributes);
        text.addAttribute(kAttachmentAttribute, AttributeValue(formula), TextRange { 1, 1 });
        storage.setAttributedString(text);
        return formula;
    }

    QRectF layOutFormula(const MathAttachment& formula)
    {
        return formula.cell()->cellFrame(container, QRectF(0, 0, 600, 0), QPointF(10, 0), 1);
    }

    // Finishes a render through the page: a box with its baseline, or an error.
    void render(const DiagramRenderRequest& request, const QVariantMap& result,
        std::optional<QImage> picture = std::nullopt)
    {
        // Nothing listens to this render. The result reaches the cells through the renderer's
        // cache, which the next layout reads.
        m_renderer->render(request, DiagramRenderPriority::Urgent, nullptr, QUuid::createUuid(),
            [](const DiagramRenderOutput&) {});
        // The page has to be made ready once, before its first call can be answered. Later renders
        // reuse it.
        if (m_first)
            m_pages->latest()->becomeReady();
        m_first = false;
        m_pages->latest()->calls.back().done(QVariant(result));
        if (!result.contains(QStringLiteral("error"))) {
            // The capture is 2 larger than the box each way, for a margin of 1 on every side: a
            // box of 50 x 20 gives 52 x 22.
            QImage image(int(result.value("width").toDouble()) + 2,
                int(result.value("height").toDouble()) + 2, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(200, 60, 60));
            m_pages->latest()->captures.back().done(picture.value_or(image));
        }
        // A fatal check here leaves only this helper, so the calling test goes on.
        ASSERT_TRUE(m_renderer->cached(request));
    }

    // What the page answers after measuring a formula. The baseline counts down from the top of
    // the box, without the margin.
    static QVariantMap box(qreal width, qreal height, qreal baseline)
    {
        return { { QStringLiteral("x"), 0 }, { QStringLiteral("y"), 0 },
            { QStringLiteral("width"), width }, { QStringLiteral("height"), height },
            { QStringLiteral("baseline"), baseline } };
    }

    FakeRenderPageFactory* m_pages = nullptr;
    std::unique_ptr<DiagramRenderer> m_renderer;
    bool m_first = true;
};

// At size 16 each character counts as 8 wide: 10 give 80, 100 are capped at 320, and a single one
// is raised to 16. The height is 1.5 x 16 = 24 and the baseline 1.1 x 16 = 17.6 from the top,
// which puts the frame 24 - 17.6 = 6.4 below the line's baseline.
TEST_F(MathAttachmentCellTest, FormulaIsEstimatedBeforeItsRender)
{
    const struct
    {
        int characters;
        QRectF frame;
    } cases[] = {
        { 10, QRectF(0, -6.4, 80, 24) },
        { 100, QRectF(0, -6.4, 320, 24) },
        { 1, QRectF(0, -6.4, 16, 24) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.characters);
        const auto formula = setFormula(QString(c.characters, u'x'));
        const QRectF frame = layOutFormula(*formula);
        EXPECT_EQ(frame.size(), c.frame.size());
        // The difference 24 - 17.6 is not exact in binary, so the offset gets a tolerance while
        // the sizes are compared exactly.
        EXPECT_NEAR(frame.y(), c.frame.y(), 1e-9);
        EXPECT_EQ(formula->cell()->cellSize(), c.frame.size());
        ASSERT_FALSE(owner.asked.empty());
        const auto& [request, priority] = owner.asked.back();
        EXPECT_EQ(priority, DiagramRenderPriority::Urgent);
        EXPECT_EQ(request.kind, DiagramRenderKind::math(false));
        EXPECT_EQ(request.fontSize, 16);
        EXPECT_FALSE(request.dark);
        EXPECT_EQ(request.color, DiagramRenderer::cssColor(*Palette::textPrimary(), false));
    }
    const MathAttachmentCell::Metrics estimate
        = MathAttachmentCell::estimate(QString(10, u'x'), 16);
    EXPECT_NEAR(estimate.baseline, 17.6, 1e-9);
}

// Sizes are rounded to the nearest half: 13.3 doubled is 26.6, which rounds to 27 and gives 13.5.
// 13.25 doubled is 26.5, and the half goes up. 5 is raised to 6.
TEST_F(MathAttachmentCellTest, FontSizeIsAtLeastSixToHalfAPoint)
{
    const struct
    {
        qreal pointSize;
        qreal expected;
    } cases[] = { { 5, 6 }, { 13.3, 13.5 }, { 13.25, 13.5 }, { 20, 20 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointSize);
        QFont font = testFont(16);
        font.setPointSizeF(c.pointSize);
        const AttributedString text(QStringLiteral("x"), { { kFontAttribute, font } });
        EXPECT_EQ(MathAttachmentCell::fontSize(text, 0), c.expected);
    }
    // Text without a font falls back to the theme's body size.
    EXPECT_EQ(MathAttachmentCell::fontSize(AttributedString(QStringLiteral("x"), {}), 0),
        EditorTheme::current().bodySize);
}

TEST_F(MathAttachmentCellTest, RenderedFormulaTakesItsBoxAndKeepsItWhileTheAppearanceChanges)
{
    const auto formula = setFormula(QStringLiteral("E=mc^2"));
    layOutFormula(*formula);
    const DiagramRenderRequest light = owner.asked.back().first;
    render(light, box(50, 20, 15));
    // The page adds a margin of 1 around a formula.
    const QRectF rendered = layOutFormula(*formula);
    // The baseline of 15 moves to 16 with the margin, so 22 - 16 = 6 hang below the line.
    EXPECT_EQ(rendered, QRectF(0, -(22 - 16), 52, 22));

    view.dark = true;
    owner.asked.clear();
    // The dark picture is not there yet, but the light one's box is used meanwhile, so the text
    // does not jump back to the estimate when the appearance changes.
    EXPECT_EQ(layOutFormula(*formula), rendered);
    ASSERT_EQ(owner.asked.size(), 1u);
    EXPECT_TRUE(owner.asked.back().first.dark);
    // The view stays dark. Only the override brings the light request back, and its picture is
    // already cached.
    owner.dark = false;
    owner.asked.clear();
    EXPECT_FALSE(MathAttachmentCell::isDark(&view)) << "the editor's override wins over the view";
    EXPECT_EQ(layOutFormula(*formula), rendered);
    EXPECT_TRUE(owner.asked.empty()) << "the light render is cached";
}

TEST_F(MathAttachmentCellTest, RejectedFormulaShowsItsSource)
{
    const auto formula = setFormula(QStringLiteral("\\frac{1}{"));
    layOutFormula(*formula);
    // An error answer ends the render without a capture, and it too is cached, so the next layout
    // finds it.
    render(owner.asked.back().first, { { QStringLiteral("error"), QStringLiteral("bad") } });
    const QFontMetricsF mono([] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(14); // 16 x 0.88, rounded
        return font;
    }());
    const QRectF frame = layOutFormula(*formula);
    // The source is shown between dollar signs in a fixed-width font, with 2 of room at either
    // side and 1 above and below.
    EXPECT_EQ(frame.width(), std::ceil(mono.horizontalAdvance(QStringLiteral("$\\frac{1}{$")) + 4));
    EXPECT_EQ(frame.height(), std::ceil(mono.ascent() + mono.descent() + 2));
    EXPECT_EQ(frame.y(), -(frame.height() - std::ceil(mono.ascent() + 1)));

    QImage canvas(200, 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    formula->cell()->draw(painter, QRectF(QPointF(5, 5), frame.size()), 1, manager, PaintContext());
    painter.end();
    // Counts pixels that are no longer white instead of comparing shapes, because the system's
    // fixed font differs between machines.
    int inked = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            inked += canvas.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(inked, 40) << "the source was not drawn";
}

// The text has three characters, so index 99 has no font to take a size from. The cell then falls
// back to a fixed box, 4 of it below the baseline.
TEST_F(MathAttachmentCellTest, FormulaOutsideTheTextHasTheDefaultBox)
{
    const auto formula = setFormula(QStringLiteral("x"));
    EXPECT_EQ(formula->cell()->cellFrame(container, QRectF(0, 0, 600, 0), QPointF(), 99),
        QRectF(0, -4, 24, 20));
    EXPECT_EQ(formula->cell()->cellSize(), QSizeF(24, 20));
}

// A formula as the page would capture it: ink on a transparent box.
QImage formulaPicture(QSizeF size)
{
    // Two pixels per point: 24 x 22 becomes 48 x 44. The ratio is set before painting starts, so
    // the drawing below is in points.
    QImage picture(size.toSize() * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(testFont(16));
    painter.setPen(QColor(30, 30, 30));
    // The baseline at 16 is the 15 passed to box() plus the margin of 1, so the formula sits level
    // with the words around it.
    painter.drawText(QPointF(2, 16), QStringLiteral("x"));
    painter.setFont(testFont(11));
    painter.drawText(QPointF(12, 9), QStringLiteral("2"));
    return picture;
}

TEST_F(MathAttachmentCellTest, ParagraphWithImagesAndAFormulaMatchesGoldenPicture)
{
    QImage photo(320, 180, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the picture is saved.
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, 320, 180);
        gradient.setColorAt(0, QColor(40, 110, 200));
        gradient.setColorAt(1, QColor(240, 180, 60));
        painter.fillRect(photo.rect(), gradient);
    }
    QByteArray photoBytes;
    QBuffer buffer(&photoBytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "png");
    write(QStringLiteral("photo.png"), photoBytes);
    write(QStringLiteral("icon.png"), png(QSize(24, 16), QColor(60, 170, 90)));

    const Attributes body { { kFontAttribute, testFont(16) },
        { kParagraphStyleAttribute, AttributeValue(makeStyle([](ParagraphStyle& s) {
             s.lineSpacing = 4;
             s.paragraphSpacing = 12;
         })) } };
    // Adds the attachment to a copy of the body attributes, so its character keeps the font and
    // paragraph style of the text around it.
    const auto attachment = [&](std::shared_ptr<const TextAttachment> object) {
        Attributes attributes = body;
        attributes.insert(kAttachmentAttribute, AttributeValue(std::move(object)));
        return AttributedString(QString(kAttachmentCharacter), attributes);
    };
    const auto icon = std::make_shared<ImageAttachment>(
        QStringLiteral("icon.png"), QStringLiteral("icon"), std::nullopt, note());
    const auto block = std::make_shared<ImageAttachment>(
        QStringLiteral("photo.png"), QStringLiteral("photo"), std::nullopt, note());
    // This file is never written, so the load fails and the golden picture shows the placeholder.
    const auto broken = std::make_shared<ImageAttachment>(
        QStringLiteral("gone.png"), QStringLiteral("A lost picture"), std::nullopt, note());
    const auto formula = std::make_shared<MathAttachment>(QStringLiteral("x^2"));
    AttributedString text(QStringLiteral("An inline "), body);
    text.append(attachment(icon));
    text.append(AttributedString(QStringLiteral(" picture and "), body));
    text.append(attachment(formula));
    text.append(AttributedString(QStringLiteral(" in one line.\n"), body));
    text.append(attachment(block));
    text.append(AttributedString(QStringLiteral("\n"), body));
    text.append(attachment(broken));
    text.append(AttributedString(QStringLiteral("\nAfter the images.\n"), body));
    container.setSize(QSizeF(440, TextContainer::kUnlimited));
    storage.setAttributedString(text);
    const TextRange whole { 0, storage.text().length() };

    // The first layout starts the three loads and asks for the formula, all of which have to
    // finish before the drawing.
    manager.ensureLayout(whole);
    for (const auto& image : { icon, block, broken })
        ASSERT_TRUE(waitUntilSettled(*image));
    ASSERT_FALSE(owner.asked.empty());
    const QSizeF formulaBox(22, 20);
    // Box and picture have to agree: the box of 22 x 20 plus its margins is the 24 x 22 of the
    // picture.
    render(owner.asked.back().first, box(formulaBox.width(), formulaBox.height(), 15),
        formulaPicture(formulaBox + QSizeF(2, 2)));
    // The recording owner does not pass the news on to the layout manager, so the lines still have
    // their placeholder sizes until they are invalidated here.
    manager.invalidateLayout(whole);

    // Wide enough for the 440 pt column with 20 at either side.
    QImage canvas(480, 440, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        PaintContext context;
        context.origin = QPointF(20, 16);
        manager.draw(painter, canvas.rect(), context);
    }
    EXPECT_TRUE(
        test::matchesGoldenPicture(canvas, QStringLiteral("Editor/Layout/render/Attachments.png")));
    EXPECT_EQ(storage.text().string(), text.string()) << "drawing changed the text";
}

} // namespace
} // namespace wendroft
