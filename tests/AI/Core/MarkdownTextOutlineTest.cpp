/*
 * Checks that MarkdownText::headings finds the same headings on the same lines as the block model
 * built by MarkdownImporter. editorOutline and assistantOutline reduce the two results to
 * comparable lists of level and line. The tests compare them for a fixed text, a CRLF file and the
 * files that markdownFiles collects. The tests that read files locate them through the
 * WENDROFT_TEST_DATA environment variable.
 */
#include "AI/Core/MarkdownText.h"

#include "AI/Core/AITestSupport.h"
#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockInfo.h"
#include "BlockModel/BlockOrigin.h"
#include "BlockModel/ParagraphEntry.h"
#include "Markdown/MarkdownImporter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// One entry of an outline: the heading's level and the 1-based line holding its text.
struct OutlineEntry
{
    int level = 1;
    int line = 1;

    friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
    // As a friend in the class it is found by GoogleTest through the argument type; a failure
    // shows entries such as "L5 h1".
    friend void PrintTo(const OutlineEntry& entry, std::ostream* out)
    {
        *out << "L" << entry.line << " h" << entry.level;
    }
};

// The top-level headings of the block model, each at the first line of its block's source.
std::vector<OutlineEntry> editorOutline(const QString& markdown)
{
    const AttributedString content = MarkdownImporter().importDocument(markdown).content;
    std::vector<OutlineEntry> outline;
    const BlockOrigin* previous = nullptr;
    // Holds the 1-based line of the current block. It advances by the line feeds in the previous
    // block's source and in the gap before the current one: one of each moves it from 1 to 3.
    int line = 1;
    for (const ParagraphEntry& entry : paragraphEntries(content)) {
        const auto origin = content.attribute(kOriginAttribute, entry.range.location);
        const BlockOrigin* current = origin ? origin->as<BlockOrigin>().get() : nullptr;
        // Several paragraph entries can share one origin, and comparing the pointers makes sure
        // that its lines are counted once.
        if (!current || current == previous)
            continue;
        if (previous)
            line += int(previous->source().count(u'\n'));
        line += int(current->gapBefore().count(u'\n'));
        // Set for blocks of any kind, since the lines of those that aren't headings count towards
        // the position of later ones.
        previous = current;
        const auto* heading = entry.info->leaf().as<Leaf::Heading>();
        if (heading && entry.info->chain().isEmpty())
            outline.push_back({ heading->level, line });
    }
    return outline;
}

std::vector<OutlineEntry> assistantOutline(const QString& markdown)
{
    std::vector<OutlineEntry> outline;
    for (const MarkdownText::Heading& heading :
        MarkdownText::headings(MarkdownText::Lines(markdown).lines))
        outline.push_back({ heading.level, heading.line });
    return outline;
}

// The example files beside the tests (real-shaped READMEs and change logs among them, one with
// CRLF line endings) and the project's own documents.
QStringList markdownFiles()
{
    const QString data = qEnvironmentVariable("WENDROFT_TEST_DATA");
    QStringList files;
    QDirIterator examples(data, { u"*.md"_s }, QDir::Files, QDirIterator::Subdirectories);
    while (examples.hasNext())
        files.append(examples.next());
    // The project's root is taken to be two levels above the test data. Only the root folder
    // itself and docs are listed, without their subfolders, while the examples are searched
    // recursively.
    const QDir root(data + u"/../.."_s);
    for (const QString& folder : { u"."_s, u"docs"_s }) {
        for (const QString& name :
            QDir(root.filePath(folder)).entryList({ u"*.md"_s }, QDir::Files))
            files.append(root.filePath(folder + u'/' + name));
    }
    return files;
}

TEST(MarkdownTextOutline, FrontMatterWithBlankSecondLineIsReadAsTheEditorShowsIt)
{
    const QString markdown = u"---\n\ntitle: x\n---\n# Heading\n"_s;
    const std::vector<OutlineEntry> expected { { 2, 3 }, { 1, 5 } };
    EXPECT_EQ(editorOutline(markdown), expected);
    EXPECT_EQ(assistantOutline(markdown), expected);
}

TEST(MarkdownTextOutline, SetextHeadingsOfACrlfFileAreSeen)
{
    QFile file(qEnvironmentVariable("WENDROFT_TEST_DATA") + u"/AI/Core/outline/crlf-readme.md"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString markdown = QString::fromUtf8(file.readAll());
    // The file is opened without text translation, so the carriage returns reach the test. This
    // assertion fails if the file's line endings were converted, as the test would then no longer
    // cover CRLF.
    ASSERT_TRUE(markdown.startsWith(u"Tidewater\r\n=========\r\n"_s));
    const std::vector<OutlineEntry> expected { { 1, 1 }, { 2, 7 }, { 2, 19 }, { 3, 34 },
        { 1, 42 } };
    EXPECT_EQ(editorOutline(markdown), expected);
    EXPECT_EQ(assistantOutline(markdown), expected);
    const QList<MarkdownText::Heading> headings
        = MarkdownText::headings(MarkdownText::Lines(markdown).lines);
    ASSERT_EQ(headings.size(), 5);
    // Splitting leaves the carriage return in the line, so this also checks that it doesn't end up
    // in the title.
    EXPECT_EQ(headings[0].title, u"Tidewater"_s);
    EXPECT_EQ(headings[3].title, u"Known problems"_s);
}

TEST(MarkdownTextOutline, AgreesWithTheEditorOverExamplesAndRealFiles)
{
    const QStringList files = markdownFiles();
    // Guards against a wrong directory, with which the loop would have nothing to check and the
    // test would pass.
    ASSERT_GE(files.size(), 8);
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString markdown = QString::fromUtf8(file.readAll());
        const std::vector<OutlineEntry> editor = editorOutline(markdown);
        EXPECT_EQ(assistantOutline(markdown), editor);
        // Such a file may have front matter of its own, which would no longer be at the top and
        // would be read as text, so the headings could change.
        if (markdown.startsWith(u"---"_s))
            continue;
        // Front matter added on top moves every heading down and hides none.
        const QString withFrontMatter = u"---\ntitle: x\n---\n\n"_s + markdown;
        std::vector<OutlineEntry> shifted = editor;
        // Three lines of front matter and the blank line after them make four.
        for (OutlineEntry& entry : shifted)
            entry.line += 4;
        EXPECT_EQ(assistantOutline(withFrontMatter), shifted);
        EXPECT_EQ(editorOutline(withFrontMatter), shifted);
    }
}

} // namespace
} // namespace wendroft
