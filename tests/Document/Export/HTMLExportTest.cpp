#include "Document/Export/HTMLExport.h"

#include "Appearance/Palette.h"
#include "BlockModel/ImageAttachment.h"
#include "Document/Export/ExportTestSupport.h"
#include "Document/Export/HTMLWriter.h"
#include "Markdown/MarkdownImporter.h"
#include "Markdown/Renderer.h"
#include "Support/WorkCancellation.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <clocale>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using testing::dataFile;
using testing::readBytes;
using testing::writeBytes;

constexpr qint64 kMiB = 1024 * 1024;

std::expected<QString, DocumentExportError> exportPage(
    const QString& markdown, const QString& title, const std::optional<QUrl>& baseURL)
{
    return QCoro::waitFor(HTMLExport::document(markdown, title, baseURL));
}

// A file that sniffs as PNG: the signature, then zeros up to size bytes.
QByteArray pngOfSize(qint64 size)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    bytes.resize(size, '\0');
    return bytes;
}

QUrl documentIn(const QTemporaryDir& folder)
{
    return QUrl::fromLocalFile(folder.filePath(u"doc.md"_s));
}

TEST(HTMLExport, FeatureFixtureWritesTheGoldenPage)
{
    testing::useEnglish();
    const QString fixture = dataFile(u"Document/Export/page.md"_s);
    const auto page = exportPage(QString::fromUtf8(readBytes(fixture)),
        u"Tour <of> \"export\" & more"_s, QUrl::fromLocalFile(fixture));
    ASSERT_TRUE(page.has_value()) << page.error().toString().toStdString();
    testing::expectGolden(*page, dataFile(u"Document/Export/page.html"_s));
    EXPECT_FALSE(page->contains(u"front matter stays out"_s));
}

TEST(HTMLExport, PageWithoutDiagramsHoldsTheWritersBodyUnchanged)
{
    const QString markdown = u"# Title\n\nText with a WENDROFT-1-WENDROFT look-alike.\n"_s;
    const auto page = exportPage(markdown, u"T"_s, std::nullopt);
    ASSERT_TRUE(page.has_value());
    MarkdownImporter importer;
    const Renderer renderer(importer.importDocument(markdown).content);
    const QString body
        = HTMLWriter(renderer, [](const ImageAttachment& image) { return image.source(); }).body();
    EXPECT_TRUE(page->contains(u"<article>\n"_s + body + u"</article>\n</body>\n</html>\n"_s));
    // Without a formula the style element ends with the stylesheet and an empty line.
    EXPECT_TRUE(page->contains(HTMLExport::stylesheet() + u"\n\n</style>\n"_s));
}

TEST(HTMLExport, PageForbidsScriptsBaseFormsAndWebFonts)
{
    const auto page = exportPage(u"text\n"_s, u"T"_s, std::nullopt);
    ASSERT_TRUE(page.has_value());
    const QRegularExpression policy(
        u"http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\""_s);
    const QString rules = policy.match(*page).captured(1);
    for (const QString& rule : { u"default-src 'none'"_s, u"script-src 'none'"_s,
             u"base-uri 'none'"_s, u"form-action 'none'"_s, u"font-src data:"_s }) {
        SCOPED_TRACE(rule.toStdString());
        EXPECT_TRUE(rules.contains(rule));
    }
}

TEST(HTMLExport, CancelledExportStopsBeforeItsFirstDiagram)
{
    auto cancellation = std::make_shared<WorkCancellation>();
    cancellation->cancel();
    const auto page = QCoro::waitFor(HTMLExport::document(
        u"```mermaid\ngraph TD\n  A --> B\n```\n"_s, u"T"_s, std::nullopt, cancellation));
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().code, DocumentExportError::Code::Cancelled);
}

TEST(HTMLExport, TitleEscapesAmpersandsFirstAndKeepsQuotes)
{
    const struct
    {
        QString title;
        QString escaped;
    } cases[] = {
        { u"a < b > c"_s, u"a &lt; b &gt; c"_s },
        { u"Tom & Jerry"_s, u"Tom &amp; Jerry"_s },
        { u"&lt;"_s, u"&amp;lt;"_s },
        { u"\"quoted\" 'single'"_s, u"\"quoted\" 'single'"_s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_TEXT_EQ(HTMLExport::escapedTitle(c.title), c.escaped);
    }
}

TEST(HTMLExport, ColoursBecomeHexWhenOpaqueAndRgbaOtherwise)
{
    const struct
    {
        QColor light;
        QColor dark;
        QString lightCSS;
        QString darkCSS;
    } cases[] = {
        { QColor(0x12, 0xAB, 0xEF), QColor(1, 2, 3), u"#12ABEF"_s, u"#010203"_s },
        { QColor(20, 30, 40, 128), QColor(20, 30, 40, 64), u"rgba(20,30,40,0.50)"_s,
            u"rgba(20,30,40,0.25)"_s },
        { QColor::fromRgbF(0.5f, 0, 1, 0.996f), QColor::fromRgbF(0, 0, 0, 0.994f), u"#8000FF"_s,
            u"rgba(0,0,0,0.99)"_s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lightCSS.toStdString());
        const DynamicColor color(c.light, c.dark, 0);
        EXPECT_TEXT_EQ(HTMLExport::css(color, false), c.lightCSS);
        EXPECT_TEXT_EQ(HTMLExport::css(color, true), c.darkCSS);
    }
}

TEST(HTMLExport, ColourNumbersIgnoreTheUsersLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const DynamicColor color(QColor(20, 30, 40, 128), QColor(20, 30, 40, 128), 0);
    const QString css = HTMLExport::css(color, false);
    std::setlocale(LC_NUMERIC, numeric.c_str());
    QLocale::setDefault(before);
    EXPECT_TEXT_EQ(css, u"rgba(20,30,40,0.50)"_s) << (german ? "" : " (no German C locale here)");
}

TEST(HTMLExport, StylesheetDeclaresTheSameColoursForDarkAndEndsWithThePrintRules)
{
    const QString sheet = HTMLExport::stylesheet();
    const QRegularExpression blocks(
        u"^:root\\{color-scheme:light dark;([^}]*)\\}\n@media \\(prefers-color-scheme:dark\\)\\{:root\\{([^}]*)\\}\\}\n"_s);
    const auto match = blocks.match(sheet);
    ASSERT_TRUE(match.hasMatch());
    const auto names = [](const QString& declarations) {
        QStringList list;
        for (const QString& declaration : declarations.split(u';', Qt::SkipEmptyParts))
            list << declaration.section(u':', 0, 0);
        return list;
    };
    const QStringList light = names(match.captured(1));
    EXPECT_EQ(light.size(), 37);
    EXPECT_EQ(light, names(match.captured(2)));
    EXPECT_TRUE(light.contains(u"--callout-caution-accent"_s));
    EXPECT_TRUE(
        match.captured(1).contains(u"--canvas:"_s + HTMLExport::css(*Palette::canvas(), false)));
    EXPECT_TRUE(
        match.captured(2).contains(u"--canvas:"_s + HTMLExport::css(*Palette::canvas(), true)));
    EXPECT_TRUE(sheet.endsWith(u"img{break-inside:avoid}}"_s));
    EXPECT_TRUE(sheet.contains(
        u"\n.callout-tip{--cb:var(--callout-tip-bg);--ca:var(--callout-tip-accent)}\n"_s));
    EXPECT_TRUE(sheet.contains(u"\n.tok-deleted{color:var(--t-deleted)}\n@media print{"_s));
}

TEST(HTMLExport, FontListsNameLinuxFamiliesAndEndInAGenericOne)
{
    const QString sheet = HTMLExport::stylesheet();
    for (const QString& vendor : { u"-apple-system"_s, u"BlinkMacSystemFont"_s, u"PingFang"_s,
             u"Hiragino"_s, u"Microsoft YaHei"_s, u"Segoe UI"_s, u"Helvetica Neue"_s, u"SF Mono"_s,
             u"Menlo"_s, u"Consolas"_s }) {
        SCOPED_TRACE(vendor.toStdString());
        EXPECT_FALSE(sheet.contains(vendor));
    }
    const QRegularExpression font(u"font:[^;}]*"_s);
    int fonts = 0;
    for (const QRegularExpressionMatch& match : font.globalMatch(sheet)) {
        SCOPED_TRACE(match.captured().toStdString());
        ++fonts;
        EXPECT_TRUE(match.captured().endsWith(u"sans-serif"_s)
            || match.captured().endsWith(u",monospace"_s));
    }
    EXPECT_EQ(fonts, 3);
}

// One image attachment's source against a folder of real files.
class HTMLExportImages : public ::testing::Test
{
protected:
    std::expected<QString, DocumentExportError> source(
        const QString& written, qint64& budget, std::optional<QUrl> base = std::nullopt)
    {
        const ImageAttachment image(written, u"alt"_s, std::nullopt, std::nullopt);
        return HTMLExport::imageSource(image, base ? base : documentIn(m_folder), budget);
    }
    QString path(const QString& name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
};

TEST_F(HTMLExportImages, LocalPicturesBecomeDataAddressesAndOthersStayAsWritten)
{
    ASSERT_TRUE(
        writeBytes(path(u"dot.png"_s), readBytes(dataFile(u"Document/Export/images/dot.png"_s))));
    const QString dotData = u"data:image/png;base64,"_s
        + QString::fromLatin1(readBytes(path(u"dot.png"_s)).toBase64());
    const QString inlineData = u"data:image/gif;base64,R0lGODlhAQABAAAAACw="_s;
    const struct
    {
        QString written;
        QString expected;
        qint64 spent;
    } cases[] = {
        { u"dot.png"_s, dotData, dotData.size() },
        { path(u"dot.png"_s), dotData, dotData.size() },
        { inlineData, inlineData, inlineData.size() },
        { u"https://example.com/a.png"_s, u"https://example.com/a.png"_s, 0 },
        { u"http://example.com/a.png"_s, u"http://example.com/a.png"_s, 0 },
        // Characters a strict parser refuses do not stop a remote picture.
        { u"https://img.shields.io/badge/a|b-c-blue.svg"_s,
            u"https://img.shields.io/badge/a|b-c-blue.svg"_s, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        qint64 budget = HTMLExport::kImageBudget;
        const auto result = source(c.written, budget);
        ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
        EXPECT_TEXT_EQ(*result, c.expected);
        EXPECT_EQ(budget, HTMLExport::kImageBudget - c.spent);
    }
}

// Only pictures enter a page: a document naming a password, key or text file as an image must
// not carry its bytes into a page that gets shared.
TEST_F(HTMLExportImages, FilesThatAreNoPicturesAreRefused)
{
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(u"folder.png"_s));
    ASSERT_TRUE(writeBytes(path(u"id_ed25519"_s), "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n"));
    ASSERT_TRUE(writeBytes(path(u"secret.png"_s), "password=hunter2\n"));
    ASSERT_TRUE(writeBytes(path(u"notes.txt"_s), "plain text\n"));
    const struct
    {
        QString written;
        DocumentExportError::Code code;
    } cases[] = {
        { u"/etc/passwd"_s, DocumentExportError::Code::Assets },
        { u"id_ed25519"_s, DocumentExportError::Code::Assets },
        { u"secret.png"_s, DocumentExportError::Code::Assets },
        { u"notes.txt"_s, DocumentExportError::Code::Assets },
        { u"folder.png"_s, DocumentExportError::Code::Assets },
        { u"missing.png"_s, DocumentExportError::Code::FileSystem },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        qint64 budget = HTMLExport::kImageBudget;
        const auto result = source(c.written, budget);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_EQ(budget, HTMLExport::kImageBudget);
    }
}

// The error of a picture that fails names it, with its path where it has one.
TEST_F(HTMLExportImages, AFailedPictureIsNamedInTheError)
{
    ASSERT_TRUE(writeBytes(path(u"secret.png"_s), "password=hunter2\n"));
    const struct
    {
        QString markdown;
        std::optional<QUrl> base;
        QString named;
    } cases[] = {
        { u"![s](secret.png)\n"_s, documentIn(m_folder), path(u"secret.png"_s) },
        { u"![m](missing.png)\n"_s, documentIn(m_folder), path(u"missing.png"_s) },
        { u"![r](images/dot.png)\n"_s, std::nullopt, u"images/dot.png"_s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markdown.toStdString());
        const auto page = exportPage(c.markdown, u"T"_s, c.base);
        ASSERT_FALSE(page.has_value());
        EXPECT_TRUE(page.error().toString().contains(u"“"_s + c.named + u"”"_s))
            << page.error().toString().toStdString();
    }
}

TEST_F(HTMLExportImages, RelativePathOfAnUntitledDocumentIsRefused)
{
    qint64 budget = HTMLExport::kImageBudget;
    const ImageAttachment image(u"images/dot.png"_s, u""_s, std::nullopt, std::nullopt);
    const auto result = HTMLExport::imageSource(image, std::nullopt, budget);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, DocumentExportError::Code::Assets);
}

TEST_F(HTMLExportImages, DataAddressSpendsItsWholeLength)
{
    const QString written = u"data:image/gif;base64,R0lGODlhAQABAAAAACw="_s;
    qint64 exact = written.size();
    EXPECT_TRUE(source(written, exact).has_value());
    EXPECT_EQ(exact, 0);
    qint64 short_ = written.size() - 1;
    const auto refused = source(written, short_);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, DocumentExportError::Code::Budget);
}

TEST_F(HTMLExportImages, FileOfTwelveMebibytesPassesAndOneByteMoreIsRefused)
{
    ASSERT_TRUE(writeBytes(path(u"exact.png"_s), pngOfSize(12 * kMiB)));
    ASSERT_TRUE(writeBytes(path(u"over.png"_s), pngOfSize(12 * kMiB + 1)));
    const auto page = exportPage(u"![a](exact.png)\n"_s, u"T"_s, documentIn(m_folder));
    ASSERT_TRUE(page.has_value()) << page.error().toString().toStdString();
    EXPECT_TRUE(page->contains(u"<img src=\"data:image/png;base64,iVBORw0KGgo"_s));
    const auto over = exportPage(u"![a](over.png)\n"_s, u"T"_s, documentIn(m_folder));
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().code, DocumentExportError::Code::Budget);
}

// Two 10 MiB pictures leave about 5.3 MiB of the page's budget: the third is refused by its size,
// before a byte is read. Its bytes are no picture, so reading it would have failed otherwise.
TEST_F(HTMLExportImages, ThirdTenMebibyteFileIsRefusedBeforeItIsRead)
{
    ASSERT_TRUE(writeBytes(path(u"one.png"_s), pngOfSize(10 * kMiB)));
    ASSERT_TRUE(writeBytes(path(u"two.png"_s), pngOfSize(10 * kMiB)));
    ASSERT_TRUE(writeBytes(path(u"three.png"_s), QByteArray(10 * kMiB, 'x')));
    qint64 budget = HTMLExport::kImageBudget;
    ASSERT_TRUE(source(u"one.png"_s, budget).has_value());
    ASSERT_TRUE(source(u"two.png"_s, budget).has_value());
    EXPECT_LT(budget, 10 * kMiB);
    const auto third = source(u"three.png"_s, budget);
    ASSERT_FALSE(third.has_value());
    EXPECT_EQ(third.error().code, DocumentExportError::Code::Budget);

    const auto page = exportPage(
        u"![1](one.png) ![2](two.png) ![3](three.png)\n"_s, u"T"_s, documentIn(m_folder));
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().code, DocumentExportError::Code::Budget);
}

TEST_F(HTMLExportImages, FirstFailingImageEndsTheExport)
{
    ASSERT_TRUE(
        writeBytes(path(u"dot.png"_s), readBytes(dataFile(u"Document/Export/images/dot.png"_s))));
    const auto page
        = exportPage(u"![key](/etc/passwd) and ![dot](dot.png)\n"_s, u"T"_s, documentIn(m_folder));
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().code, DocumentExportError::Code::Assets);
    EXPECT_FALSE(page.error().toString().isEmpty());
}

} // namespace
} // namespace wendroft
