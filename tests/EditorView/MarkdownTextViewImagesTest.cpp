/*
 * Checks how images reach a document from files, the clipboard and drops, and how they load again
 * when the document's folder changes. Tests write real picture files into two temporary folders,
 * one holding the document and one outside it, then insert, paste or drop. Afterwards they compare
 * the written Markdown with the contents of the assets folder, because a link and its stored file
 * have to agree. Failures arrive through an alert hook that the fixture records instead of
 * showing.
 */
#include "EditorView/MarkdownTextView.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "EditorView/Images.h"
#include "Platform/Text/Pasteboard.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"
#include "ViewFixture.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace wendroft {
namespace {

using test::ViewFixture;

// Returns a small picture as file bytes in the named format. The image is written through an open
// QBuffer straight into the array. The check on save() matters for formats such as TIFF that Qt
// reads and writes through a separate plug-in: without it a missing plug-in would look like a
// failed paste.
QByteArray encoded(const char* format)
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

// Creates missing parent folders first, as QFile does not do so. The file is closed when the
// function ends, so its bytes are on disk before the view reads them. A failed assertion leaves
// only this helper, not the calling test.
void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Adds a folder for the document, a second one for pictures from outside, and a record of alerts
// to the shared fixture.
class MarkdownTextViewImages : public ViewFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the alert hook below is installed on its view.
        ViewFixture::SetUp();
        ASSERT_TRUE(folder.isValid() && elsewhere.isValid());
        view->services.alert = [this](const QString& message, const QString& details) {
            alerts.push_back({ message, details });
        };
    }

    // A document saved in the temporary folder.
    void loadSaved(const QString& markdown)
    {
        controller->load(markdown, QUrl::fromLocalFile(folder.filePath(QStringLiteral("doc.md"))));
    }

    // File names in the assets folder, without paths. A folder that was never created gives an
    // empty list too, so an empty result covers both "nothing stored" and "no folder made".
    QStringList assets() const
    {
        return QDir(folder.filePath(QStringLiteral("assets"))).entryList(QDir::Files);
    }

    // Holds the saved document; its assets folder is created in here.
    QTemporaryDir folder;
    // Stands for a place outside the document's folder, from which pictures have to be copied.
    QTemporaryDir elsewhere;
    // Message and details of each alert, in the order they came.
    std::vector<std::pair<QString, QString>> alerts;
};

TEST_F(MarkdownTextViewImages, FileFromElsewhereIsCopiedIntoAssetsUnderAFreeName)
{
    loadSaved(QStringLiteral("Text\n"));
    const QString picture = elsewhere.filePath(QStringLiteral("my cat.png"));
    write(picture, encoded("PNG"));
    // The name is already taken by other content, so the copy has to pick another one and must not
    // overwrite it.
    write(folder.filePath(QStringLiteral("assets/my cat.png")), QByteArray("taken"));
    caretAt(QStringLiteral("Text"), 4);
    view->images().insert({ Images::File { picture } });
    ASSERT_EQ(assets().size(), 2);
    const QString copied = assets().filter(QStringLiteral("my cat-")).value(0);
    ASSERT_FALSE(copied.isEmpty()) << assets().join(u',').toStdString();
    // The space in the path calls for angle brackets around the target. The description comes from
    // the source file's name, without the suffix added to the copy.
    EXPECT_EQ(markdown(), QStringLiteral("Text![my cat](<assets/%1>)\n").arg(copied));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(MarkdownTextViewImages, FileInsideTheDocumentFolderIsLinkedNotCopied)
{
    loadSaved(QStringLiteral("Text\n"));
    write(folder.filePath(QStringLiteral("pictures/dog.png")), encoded("PNG"));
    // The folder reached through a symbolic link is still the same folder.
    const QString link = elsewhere.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(folder.path(), link));
    caretAt(QStringLiteral("Text"));
    view->images().insert({ Images::File { link + QStringLiteral("/pictures/dog.png") } });
    EXPECT_TRUE(assets().isEmpty());
    // The link is written relative to the document's folder, not through the symbolic path that
    // was passed in.
    EXPECT_EQ(markdown(), QStringLiteral("![dog](pictures/dog.png)Text\n"));
}

TEST_F(MarkdownTextViewImages, PastedImageDataIsStoredAsAPngInAssets)
{
    struct Case
    {
        const char* name;
        QString type;
        QByteArray bytes;
        const char* suffix;
    };
    // TIFF data is stored as PNG, while JPEG data keeps its own format and gets .jpg.
    const Case cases[] = {
        { "Png", Pasteboard::kPng, encoded("PNG"), ".png" },
        { "TiffBecomesPng", Pasteboard::kTiff, encoded("TIFF"), ".png" },
        { "Jpeg", Pasteboard::kJpeg, encoded("JPEG"), ".jpg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the previous round would otherwise break the count of exactly one below.
        QDir(folder.filePath(QStringLiteral("assets"))).removeRecursively();
        loadSaved(QStringLiteral("Text\n"));
        caretAt(QStringLiteral("Text"));
        auto* data = new QMimeData;
        data->setData(c.type, c.bytes);
        clipboard.reset(data);
        view->paste();
        ASSERT_EQ(assets().size(), 1);
        const QString stored = assets().front();
        EXPECT_TRUE(stored.startsWith(QStringLiteral("image-"))) << stored.toStdString();
        EXPECT_TRUE(stored.endsWith(QString::fromLatin1(c.suffix))) << stored.toStdString();
        // Reading the file back shows that its content is a picture and not merely named like one.
        EXPECT_FALSE(QImage(folder.filePath(QStringLiteral("assets/") + stored)).isNull());
        // Clipboard data has no file name to describe it, so the description stays empty.
        EXPECT_EQ(markdown(), QStringLiteral("![](assets/%1)Text\n").arg(stored));
    }
}

// When the clipboard offers a picture and text together, the text is pasted and no file is stored.
TEST_F(MarkdownTextViewImages, ImageDataWithOtherTextIsPastedAsThatText)
{
    loadSaved(QStringLiteral("Text\n"));
    caretAt(QStringLiteral("Text"));
    auto* data = new QMimeData;
    data->setData(Pasteboard::kPng, encoded("PNG"));
    data->setText(QStringLiteral("caption"));
    clipboard.reset(data);
    view->paste();
    EXPECT_TRUE(assets().isEmpty());
    EXPECT_EQ(markdown(), QStringLiteral("captionText\n"));
}

TEST_F(MarkdownTextViewImages, UnreadableFilesAreReportedOnceAndNothingElseChanges)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // A matching suffix is not enough: both an empty file and plain text named .png must be
    // refused.
    const Case cases[] = {
        { "EmptyFile", QByteArray() },
        { "TextNamedPng", QByteArray("this is not a picture") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        loadSaved(QStringLiteral("Text\n"));
        const QString bad = elsewhere.filePath(QStringLiteral("bad.png"));
        const QString worse = elsewhere.filePath(QStringLiteral("worse.png"));
        write(bad, c.bytes);
        write(worse, c.bytes);
        // Two bad files in one call lead to a single alert whose details also name the second
        // file, rather than one alert per file.
        view->images().insert({ Images::File { bad }, Images::File { worse } });
        EXPECT_TRUE(assets().isEmpty());
        EXPECT_EQ(markdown(), QStringLiteral("Text\n"));
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_TRUE(alerts.front().second.contains(QStringLiteral("worse.png")))
            << alerts.front().second.toStdString();
    }
}

TEST_F(MarkdownTextViewImages, SeveralImagesInAParagraphGetParagraphsOfTheirOwn)
{
    loadSaved(QStringLiteral("beforeafter\n"));
    const QString one = elsewhere.filePath(QStringLiteral("one.png"));
    const QString two = elsewhere.filePath(QStringLiteral("two.png"));
    write(one, encoded("PNG"));
    write(two, encoded("PNG"));
    // The caret is at 6, between "before" and "after". One image would go into the line, as in the
    // tests above; two split the paragraph and each gets its own between the halves.
    caretAt(QStringLiteral("after"));
    view->images().insert({ Images::File { one }, Images::File { two } });
    EXPECT_EQ(markdown(),
        QStringLiteral("before\n\n![one](assets/one.png)\n\n![two](assets/two.png)\n\nafter\n"));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(MarkdownTextViewImages, CodeBlocksAndTableCellsLimitWhatIsInserted)
{
    const QString picture = elsewhere.filePath(QStringLiteral("pic.png"));
    write(picture, encoded("PNG"));
    const QString broken = elsewhere.filePath(QStringLiteral("broken.png"));
    write(broken, QByteArray());

    loadSaved(QStringLiteral("```\ncode\n```\n"));
    caretAt(QStringLiteral("code"));
    view->images().insert({ Images::File { picture } });
    // The code block is ruled out before any copying, so no unused file is left in assets.
    EXPECT_TRUE(assets().isEmpty());
    EXPECT_EQ(markdown(), QStringLiteral("```\ncode\n```\n"));

    loadSaved(QStringLiteral("| a | b |\n|---|---|\n| c | d |\n"));
    caretAt(QStringLiteral("c"), 1);
    // A table cell takes one image. The unreadable file does not use up that place: it is passed
    // over, the next one goes in, and the third is neither inserted nor copied.
    view->images().insert(
        { Images::File { broken }, Images::File { picture }, Images::File { picture } });
    EXPECT_EQ(assets().size(), 1);
    EXPECT_TRUE(markdown().contains(QStringLiteral("| c![pic](assets/pic.png) |")))
        << markdown().toStdString();
    EXPECT_EQ(markdown().count(QStringLiteral("![")), 1);
}

TEST_F(MarkdownTextViewImages, UntitledDocumentInsertsOnlyAfterItIsSaved)
{
    load(QStringLiteral("Text\n"));
    const QString picture = elsewhere.filePath(QStringLiteral("pic.png"));
    write(picture, encoded("PNG"));
    std::function<void(bool)> pending;
    // Keeps the callback instead of answering it, so the test decides when and how the question
    // about a save location ends.
    controller->requestSaveLocation = [&](std::function<void(bool)> done) { pending = done; };

    view->images().insert({ Images::File { picture } });
    ASSERT_TRUE(pending);
    // Emptying pending while calling it makes the later assertion prove that a second request was
    // made. The answer false stands for a cancelled save and must leave the text alone.
    std::exchange(pending, {})(false);
    EXPECT_EQ(markdown(), QStringLiteral("Text\n"));

    caretAt(QStringLiteral("Text"));
    view->images().insert({ Images::File { picture } });
    ASSERT_TRUE(pending);
    // The address has to be set before the callback says true, since the assets folder and the
    // relative link both depend on it.
    controller->setBaseURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("new.md"))));
    std::exchange(pending, {})(true);
    EXPECT_EQ(assets(), QStringList { QStringLiteral("pic.png") });
    EXPECT_EQ(markdown(), QStringLiteral("![pic](assets/pic.png)Text\n"));
}

TEST_F(MarkdownTextViewImages, DroppedFilesAndFoldersGoToTheirOwnPlaces)
{
    loadSaved(QStringLiteral("Text here\n"));
    std::vector<QString> opened;
    view->services.openDropped = [&](const QString& path) {
        opened.push_back(path);
        return true;
    };
    const QString picture = elsewhere.filePath(QStringLiteral("drop.png"));
    write(picture, encoded("PNG"));
    QMimeData image;
    image.setUrls({ QUrl::fromLocalFile(picture) });
    EXPECT_TRUE(view->dropMimeData(image, indexOf(QStringLiteral("here")), false));
    EXPECT_EQ(markdown(), QStringLiteral("Text ![drop](assets/drop.png)here\n"));

    QMimeData folderDrop;
    folderDrop.setUrls({ QUrl::fromLocalFile(elsewhere.path()) });
    EXPECT_TRUE(view->dropMimeData(folderDrop, 0, false));
    // The list holds the folder alone, so the picture dropped earlier was inserted and not handed
    // to this hook.
    EXPECT_EQ(opened, std::vector<QString> { elsewhere.path() });
    EXPECT_EQ(markdown(), QStringLiteral("Text ![drop](assets/drop.png)here\n"));
}

// Makes a PNG of a given size, so a test can tell from the loaded size which file was read.
QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A first save gives an untitled document a folder, a move another one: a relative image shows
// the picture of the folder the document is in now.
TEST_F(MarkdownTextViewImages, ImagesLoadAgainWhenTheDocumentGetsAnotherFolder)
{
    write(folder.filePath(QStringLiteral("pic.png")), png(QSize(30, 20)));
    write(elsewhere.filePath(QStringLiteral("pic.png")), png(QSize(50, 10)));
    load(QStringLiteral("![p](pic.png)\n"));
    // The image is the first character of the text, so its attachment is the attribute value at
    // position 0. The same object is watched throughout, which shows that it loads again rather
    // than being replaced.
    const auto value = controller->storage().text().attribute(kAttachmentAttribute, 0);
    const auto image = value ? value->as<ImageAttachment>() : nullptr;
    ASSERT_TRUE(image);
    // Repaints and looks at the loaded size again and again while qWaitFor keeps events running,
    // until the size matches or the wait times out.
    const auto loaded = [&](QSizeF size) {
        return QTest::qWaitFor([&] {
            view->viewport()->repaint();
            return image->loading().loadedSize == size;
        });
    };
    // Without a folder the relative path leads nowhere. Waiting for the failed state first proves
    // that a new folder also revives an image that had already given up.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        view->viewport()->repaint();
        return image->loading().state == ImageAttachment::LoadState::Failed;
    }));

    controller->setBaseURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("doc.md"))));
    EXPECT_TRUE(loaded(QSizeF(30, 20)));
    // Both folders hold a pic.png, so the path text is the same and only the size, 50 by 10
    // instead of 30 by 20, shows that the new folder was read.
    controller->setBaseURL(QUrl::fromLocalFile(elsewhere.filePath(QStringLiteral("doc.md"))));
    EXPECT_TRUE(loaded(QSizeF(50, 10)));
    EXPECT_EQ(markdown(), QStringLiteral("![p](pic.png)\n"));
}

} // namespace
} // namespace wendroft
