/*
 * Exports small Markdown documents to PDF and checks the result from outside, through the text,
 * document information and page pictures that the poppler tools read back. The fixture gives each
 * of its tests a fresh temporary folder, while one renderer serves the whole suite and stays
 * registered with the math cells until the suite ends. A test first calls the write helper, which
 * blocks until the export coroutine is done, and only then reads the file. One test needs neither
 * fixture nor export and works on the bytes of character maps alone.
 */
#include "Document/Export/PDFExport.h"

#include "Document/Export/ExportTestSupport.h"
#include "Document/Export/PDFTextLayer.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/MathAttachmentCell.h"
#include "Editor/Layout/PatientRenderClock.h"
#include "Platform/Web/WebWaits.h"
#include "RenderHost/WebRenderPage.h"
#include "Support/WorkCancellation.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPalette>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// A poppler tool's standard output; empty when it fails.
QString poppler(const QString& tool, const QStringList& arguments)
{
    // The tool is started by its full path, so the search path plays no part. waitForFinished is
    // also false when the process never started, so a tool that is not installed gives the same
    // empty string as one that ran past sixty seconds.
    QProcess process;
    process.start(u"/usr/bin/"_s + tool, arguments);
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString infoField(const QString& info, const QString& field)
{
    // MultilineOption lets ^ and $ match at each line, so the field name must open its line. The
    // name enters the pattern unescaped, so pass plain words. An absent field captures nothing,
    // and an absent page count thus becomes 0 through toInt.
    const QRegularExpression line(
        u"^"_s + field + u":\\s*(.*)$"_s, QRegularExpression::MultilineOption);
    return line.match(info).captured(1).trimmed();
}

// Paragraphs enough to fill about `pages` A4 pages.
QString paragraphs(int count)
{
    // The argument is the number of paragraphs, not of pages. Each carries its number, from 1 to
    // count, by which a test can find it in the extracted text; a count of 0 leaves the heading
    // alone.
    QString markdown = u"# Report\n\n"_s;
    for (int i = 1; i <= count; ++i)
        markdown
            += u"Paragraph %1 tells a plain story over a few words to fill a line or two of the page.\n\n"_s
                   .arg(i);
    return markdown;
}

// The export's own renderer, so that its page goes before the web engine does.
class PDFExportTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_renderer = new DiagramRenderer(std::make_unique<WebRenderPageFactory>(),
            std::make_unique<testing::PatientRenderClock>());
        MathAttachmentCell::setRenderer(s_renderer);
    }
    static void TearDownTestSuite()
    {
        // Unregister before deleting, or the math cells would keep a pointer to a destroyed
        // renderer.
        MathAttachmentCell::setRenderer(nullptr);
        delete s_renderer;
        s_renderer = nullptr;
    }

    // Blocks by running an event loop until the coroutine ends. The base address is a doc.md in
    // the temporary folder, which no test creates: it only makes a relative name such as logo.png
    // resolve to that folder. An empty path means the out.pdf that text() and info() read.
    std::expected<void, DocumentExportError> write(const QString& markdown,
        std::shared_ptr<WorkCancellation> cancellation = nullptr, QString path = {})
    {
        return QCoro::waitFor(PDFExport::write(markdown, u"The <Title>"_s,
            QUrl::fromLocalFile(m_folder.filePath(u"doc.md"_s)), path.isEmpty() ? pdf() : path,
            std::move(cancellation), s_renderer));
    }
    QString pdf() const { return m_folder.filePath(u"out.pdf"_s); }
    QString text() const { return poppler(u"pdftotext"_s, { u"-layout"_s, pdf(), u"-"_s }); }
    QString info() const { return poppler(u"pdfinfo"_s, { pdf() }); }

    static DiagramRenderer* s_renderer;
    QTemporaryDir m_folder;
};

DiagramRenderer* PDFExportTest::s_renderer = nullptr;

TEST_F(PDFExportTest, LongDocumentIsA4WithTextAndNumberedPages)
{
    const auto written = write(paragraphs(70));
    // The streamed message is evaluated only when the assertion fails, which is the one case where
    // error() may be called.
    ASSERT_TRUE(written.has_value()) << written.error().toString().toStdString();
    const QString information = info();
    EXPECT_TRUE(infoField(information, u"Page size"_s).contains(u"(A4)"_s))
        << information.toStdString();
    EXPECT_EQ(infoField(information, u"Title"_s), u"The <Title>"_s);
    EXPECT_EQ(infoField(information, u"Creator"_s), u"Wendroft"_s);
    const int pages = infoField(information, u"Pages"_s).toInt();
    ASSERT_GE(pages, 2);
    const QString content = text();
    EXPECT_TRUE(content.contains(u"Paragraph 1 tells a plain story"_s));
    // The word after the number keeps the counts apart: "Paragraph 1 tells" does not occur in
    // "Paragraph 10 tells", while "Paragraph 1" alone would.
    for (int i = 1; i <= 70; ++i) // text in the clipped margin of a page is not written twice
        EXPECT_EQ(content.count(u"Paragraph %1 tells"_s.arg(i)), 1) << i;
    // pdftotext ends each page with a form feed, so the split leaves an empty part after the last
    // page, which is skipped. A page without text would be skipped too and show up as a wrong
    // count.
    const QStringList pageTexts = content.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pageTexts.size(), pages);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        // Drawn "2 / 3"; the extraction may drop the narrow spaces.
        const QRegularExpression number(u"\\b%1 ?/ ?%2\\b"_s.arg(page).arg(pages));
        // Pages count from 1 and the list from 0. The word boundaries keep "1 / 3" from being
        // found inside "11 / 3" or "1 / 30".
        EXPECT_TRUE(pageTexts[page - 1].contains(number));
    }
}

// Chinese and Japanese text comes back out of the PDF as the characters written, so the PDF can
// be searched and copied from; the font draws some ideographs with its radicals' glyphs.
TEST_F(PDFExportTest, IdeographsComeBackAsWrittenNotAsRadicals)
{
    const QString words = u"中文 文字 一二三 人口 大小 日本語の文章"_s;
    const auto written = write(u"# 标题\n\n"_s + words + u"\n"_s);
    ASSERT_TRUE(written.has_value()) << written.error().toString().toStdString();
    // simplified() turns each run of spaces and line ends into one space, so the words match
    // wherever the extraction put its gaps.
    const QString content = text().simplified();
    EXPECT_TRUE(content.contains(words)) << content.toStdString();
    EXPECT_TRUE(content.contains(u"标题"_s));
    // The range spans the two Unicode blocks of radicals, the supplement from 2E80 and the Kangxi
    // radicals up to 2FDF.
    for (const QChar c : content)
        EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) << QString(c).toStdString();
}

// Only destinations change, in place: the glyph codes, a range that counts up from a radical and
// text outside the maps stay as they are.
TEST(PDFTextLayer, RadicalDestinationsBecomeTheirIdeographsInPlace)
{
    const QByteArray before = "stream <2F42> stays\n"
                              "2 beginbfchar\n<0003> <2F42>\n<2F00> <0041>\nendbfchar\n"
                              "3 beginbfrange\n"
                              "<0001> <0003> [<4E2D> <2F42> <2F00>]\n"
                              "<0005> <0005> <2F08>\n"
                              "<0006> <0007> <2F08>\n"
                              "endbfrange\nendcmap\n";
    const QByteArray after = "stream <2F42> stays\n"
                             "2 beginbfchar\n<0003> <6587>\n<2F00> <0041>\nendbfchar\n"
                             "3 beginbfrange\n"
                             "<0001> <0003> [<4E2D> <6587> <4E00>]\n"
                             "<0005> <0005> <4EBA>\n"
                             "<0006> <0007> <2F08>\n"
                             "endbfrange\nendcmap\n";
    QByteArray pdf = before;
    // The four are 2F42 in the bfchar map, 2F42 and 2F00 in the array, and 2F08 in the range of
    // one code. The range 0006 to 0007 counts on from its start: beginning at 4EBA it would give
    // 4EBB for the second code, which is not the ideograph of radical 2F09. Four hex digits
    // replace four, so no byte offset in the file moves.
    EXPECT_EQ(PDFTextLayer::repairUnicodeMaps(pdf), 4);
    EXPECT_EQ(pdf, after);
    // A second pass finds nothing left to change.
    EXPECT_EQ(PDFTextLayer::repairUnicodeMaps(pdf), 0);
}

TEST_F(PDFExportTest, ShortDocumentsAreOnePageWithoutNumber)
{
    const struct
    {
        const char* name;
        QString markdown;
        QString expected;
        QString absent;
    } cases[] = {
        { "empty", u""_s, u""_s, u"/"_s },
        { "one paragraph", u"Just one line.\n"_s, u"Just one line."_s, u"/"_s },
        { "front matter dropped", u"---\ntitle: Hidden\n---\n\nVisible text.\n"_s,
            u"Visible text."_s, u"Hidden"_s },
        { "only front matter kept", u"---\ntitle: Kept\n---\n"_s, u"title: Kept"_s, u"/"_s },
    };
    // A page number would bring a slash into the text, so a missing "/" shows that none was drawn.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = write(c.markdown);
        ASSERT_TRUE(written.has_value()) << written.error().toString().toStdString();
        EXPECT_EQ(infoField(info(), u"Pages"_s), u"1"_s);
        const QString content = text();
        EXPECT_TRUE(content.contains(c.expected)) << content.toStdString();
        EXPECT_FALSE(content.contains(c.absent));
    }
}

// The page is printed light whatever the desktop shows: white paper, dark text.
TEST_F(PDFExportTest, PrintsLightEvenWhenTheDesktopIsDark)
{
    const QPalette before = QGuiApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Text, Qt::white);
    QGuiApplication::setPalette(dark);
    const auto written = write(u"# Dark desk\n\n"_s + paragraphs(3));
    // Restore the palette before the first assertion: a failing ASSERT returns at once and would
    // leave the application dark for the tests that follow.
    QGuiApplication::setPalette(before);
    ASSERT_TRUE(written.has_value()) << written.error().toString().toStdString();

    const QString prefix = m_folder.filePath(u"page"_s);
    // Only page one is drawn, at 40 dots per inch. With -singlefile the name is the prefix plus
    // .png, without a page number. The tool's result is not looked at here; a failure shows as a
    // null image below.
    poppler(u"pdftoppm"_s,
        { u"-r"_s, u"40"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-png"_s, u"-singlefile"_s, pdf(),
            prefix });
    const QImage page(prefix + u".png"_s);
    ASSERT_FALSE(page.isNull());
    int light = 0;
    int darkInk = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const int level = qGray(page.pixel(x, y));
            // Each comparison adds 0 or 1. Greys from 100 to 230, such as the smoothed edges of
            // letters, count for neither side.
            light += level > 230;
            darkInk += level < 100;
        }
    }
    const int all = page.width() * page.height();
    // The product comes first, as 9 / 10 alone is 0 in integers. An A4 page at this resolution has
    // about 155,000 pixels, so some 139,000 must be light.
    EXPECT_GT(light, all * 9 / 10);
    EXPECT_GT(darkInk, 20); // the text is drawn dark
}

// A table with a column of pictures beside its text columns, as printed: every word of the text
// columns stays whole on the page, and a picture is written beside the output to be looked at.
TEST_F(PDFExportTest, TableWordsStayWholeBesideAColumnOfPictures)
{
    QImage picture(900, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Saved next to the document's base address, where the relative logo.png in the table is
    // looked up.
    ASSERT_TRUE(picture.save(m_folder.filePath(u"logo.png"_s)));
    const QStringList words = { u"Configuration"_s, u"TypeScript"_s, u"Documentation"_s,
        u"JavaScript"_s, u"Accessibility"_s, u"Internationalisation"_s };
    const auto written
        = write(u"|   | Language | Notes | Logo |\n|---|---|---|---|\n"
                u"| Configuration | TypeScript | Accessibility | ![logo](logo.png) |\n"
                u"| Documentation | JavaScript | Internationalisation | ![logo](logo.png) |\n"_s);
    ASSERT_TRUE(written.has_value()) << written.error().toString().toStdString();
    // The text comes back with the typeface's ligatures ("ﬁ") as they were drawn.
    const QString content
        = poppler(u"pdftotext"_s, { pdf(), u"-"_s }).replace(QChar(0xFB01), u"fi"_s);
    // A word broken over two lines would come back in pieces and not be found.
    for (const QString& word : words)
        EXPECT_TRUE(content.contains(word)) << word.toStdString() << "\n" << content.toStdString();
    // The relative name puts this picture in the working directory, so it outlives the temporary
    // folder, which is deleted with the fixture.
    poppler(u"pdftoppm"_s,
        { u"-r"_s, u"60"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"-png"_s, u"-singlefile"_s, pdf(),
            u"pdf-table-pictures"_s });
    EXPECT_FALSE(QImage(u"pdf-table-pictures.png"_s).isNull());
}

TEST_F(PDFExportTest, TargetThatCannotBeCreatedFailsWithAFileError)
{
    // The folder "missing" does not exist, and the export must report that instead of creating it.
    const auto written = write(u"text\n"_s, nullptr, m_folder.filePath(u"missing/out.pdf"_s));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, DocumentExportError::Code::FileSystem);
}

TEST_F(PDFExportTest, CancelledExportReportsCancellationAndWritesNothing)
{
    auto cancellation = std::make_shared<WorkCancellation>();
    // Cancelled before the export starts, so the outcome does not depend on timing.
    cancellation->cancel();
    const auto written = write(paragraphs(5), cancellation);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, DocumentExportError::Code::Cancelled);
    EXPECT_FALSE(QFile::exists(pdf()));
}

// The export gives its renders ten seconds; the web engine's start and the first load of each
// renderer's script are not part of them.
void startRenderer(DiagramRenderer& renderer)
{
    for (const auto& request :
        { DiagramRenderer::Request(DiagramRenderKind::math(true), u"x"_s, false, 16),
            DiagramRenderer::Request(
                DiagramRenderKind::mermaid(), u"graph TD\n  W --> U"_s, false, 0) }) {
        // The callback ignores its output, as any answer shows that the renderer is up. It writes
        // to done by reference, so each request is waited for before the next begins.
        bool done = false;
        const auto pending
            = renderer.result(request, [&](const DiagramRenderOutput&) { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, testing::kWebWaitMs));
    }
}

TEST_F(PDFExportTest, DiagramsAreAwaitedAndOneThatFailsFailsTheExport)
{
    startRenderer(*s_renderer);
    const struct
    {
        const char* name;
        QString markdown;
        std::optional<DocumentExportError::Code> error;
    } cases[] = {
        { "renders", u"Before.\n\n```mermaid\ngraph TD\n  A[Start] --> B[Done]\n```\n\nAfter.\n"_s,
            std::nullopt },
        { "display formula", u"$$\n\\frac{1}{2}\n$$\n"_s, std::nullopt },
        { "does not parse", u"```mermaid\nthis is no diagram\n```\n"_s,
            DocumentExportError::Code::Assets },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the file of an earlier successful case would still be there when the
        // failing case checks that none was written.
        QFile::remove(pdf());
        const auto written = write(c.markdown);
        if (!c.error) {
            ASSERT_TRUE(written.has_value()) << written.error().toString().toStdString();
            EXPECT_EQ(infoField(info(), u"Pages"_s), u"1"_s);
        } else {
            ASSERT_FALSE(written.has_value());
            EXPECT_EQ(written.error().code, *c.error);
            EXPECT_FALSE(QFile::exists(pdf()));
        }
    }
}

} // namespace
} // namespace wendroft
