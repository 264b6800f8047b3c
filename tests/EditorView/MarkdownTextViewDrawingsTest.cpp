/*
 * Checks how drawio XML lives in a document as a fenced code block: how it is recognised, found,
 * opened, saved, inserted, pasted and dropped. The drawing editor is replaced by a recorder that
 * keeps the XML it was asked to open and the callback for saving. Nothing is saved until a test
 * calls that callback, which lets it change the document in between and see where the result
 * lands. Markdown, selection and undo count then show the outcome.
 */
#include "EditorView/Clipboard.h"
#include "EditorView/ContextMenu.h"
#include "EditorView/Drawings.h"
#include "EditorView/MarkdownTextView.h"

#include "Editor/Layout/EditorLayoutManager.h"
#include "Platform/Text/Pasteboard.h"
#include "Platform/Text/TextStorage.h"
#include "Support/Localization.h"
#include "ViewFixture.h"

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

namespace wendroft {
namespace {

using test::ViewFixture;

const QString kOldXML
    = QStringLiteral("<mxGraphModel><root><mxCell id=\"0\"/></root></mxGraphModel>");
// Three lines against the single one of kOldXML, so saving also changes the number of lines in the
// block.
const QString kNewXML = QStringLiteral("<mxfile>\n<diagram id=\"a\">new</diagram>\n</mxfile>");

// Drawing blocks with the drawing editor replaced by a recorder of what it was asked.
class MarkdownTextViewDrawings : public ViewFixture
{
protected:
    // One call to the drawing editor: the XML it was given and the callback that a test runs to
    // play the part of a user who saves.
    struct Request
    {
        QString xml;
        std::function<void(const QString&)> onSave;
    };

    void SetUp() override
    {
        ViewFixture::SetUp();
        view->services.editDrawing = [this](QWidget* window, const QString& xml,
                                         std::function<void(const QString&)> onSave) {
            EXPECT_EQ(window, view->window());
            // The callback is moved into the list and kept, so it can run long after edit() has
            // returned.
            requests.push_back({ xml, std::move(onSave) });
        };
    }

    TextRange rangeOf(const QString& needle) const
    {
        return { indexOf(needle), int(needle.size()) };
    }

    // The middle of the drawing's picture, in viewport coordinates.
    std::optional<QPoint> pictureCenter(int location)
    {
        auto* manager = qobject_cast<EditorLayoutManager*>(&view->layoutManager());
        const QPointF origin = view->textContainerOrigin();
        const auto box = manager->diagramBox(location, origin);
        if (!box)
            return std::nullopt;
        // The box was computed with the container's origin added; it is taken off again because
        // the conversion expects container coordinates.
        return view->textGeometry()
            .viewportRectFromContainer(box->rect.translated(-origin))
            .center()
            .toPoint();
    }

    std::vector<Request> requests;
};

TEST_F(MarkdownTextViewDrawings, SourceIsRecognisedOnlyForWholeDrawioDocuments)
{
    struct Case
    {
        const char* name;
        QString text;
        std::optional<QString> expected;
    };
    // White space around the XML is cut off, and a root of mxfile or mxGraphModel is accepted. The
    // closing tag has to match the opening one, letters count as written and no other text may
    // stand around it.
    const Case cases[] = {
        { "FileWithSpacesAndLineEnd", QStringLiteral("  <mxfile a=\"1\"><diagram/></mxfile>\n"),
            QStringLiteral("<mxfile a=\"1\"><diagram/></mxfile>") },
        { "GraphModel", QStringLiteral("\r\n<mxGraphModel><root/></mxGraphModel>\t"),
            QStringLiteral("<mxGraphModel><root/></mxGraphModel>") },
        { "MismatchedEnd", QStringLiteral("<mxfile><root/></mxGraphModel>"), std::nullopt },
        { "CapitalLetters", QStringLiteral("<MXFILE><DIAGRAM/></MXFILE>"), std::nullopt },
        { "TextAround", QStringLiteral("see <mxfile></mxfile>"), std::nullopt },
        { "Unclosed", QStringLiteral("<mxGraphModel><root/>"), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Drawings::source(c.text), c.expected);
    }
}

TEST_F(MarkdownTextViewDrawings, RangeCoversTheWholeBlockOnlyForDrawioInfoStrings)
{
    struct Case
    {
        const char* name;
        const char* info;
        bool isDrawing;
    };
    // The first word of the info string decides, and its case does not matter: Draw.io counts and
    // so does drawio followed by a title, while drawiox does not because the whole word must
    // match.
    const Case cases[] = {
        { "Drawio", "drawio", true },
        { "DotNameCapitalD", "Draw.io", true },
        { "WithMoreWords", "drawio title=x", true },
        { "LongerWord", "drawiox", false },
        { "Mermaid", "mermaid", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QStringLiteral("Intro\n\n```%1\n<mxfile>\n</mxfile>\n```\n")
                 .arg(QLatin1String(c.info)));
        const TextRange block = rangeOf(QStringLiteral("<mxfile>\n</mxfile>"));
        // Three characters into the block: a position inside it is enough to get the range of the
        // whole block.
        const std::optional<TextRange> found = view->drawings().range(block.location + 3);
        EXPECT_EQ(found.has_value(), c.isDrawing);
        if (found) {
            EXPECT_EQ(found->location, block.location);
            EXPECT_GE(found->end(), block.end());
            EXPECT_EQ(text().mid(found->location, found->length).trimmed(),
                QStringLiteral("<mxfile>\n</mxfile>"));
        }
        EXPECT_EQ(view->drawings().range(0), std::nullopt);
    }
}

// The text always ends with an empty paragraph, so the text's length looks at that paragraph.
TEST_F(MarkdownTextViewDrawings, RangeAtTheEndsOfTheTextSeesOnlyWhatIsThere)
{
    load(QStringLiteral("```drawio\n<mxfile>\n</mxfile>\n```\n"));
    const int length = int(text().size());
    const std::optional<TextRange> found
        = view->drawings().range(indexOf(QStringLiteral("</mxfile>")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->location, 0);
    // end() is one past the block, so its last position is end() - 1 and still gives the same
    // range.
    EXPECT_EQ(view->drawings().range(found->end() - 1), found);
    EXPECT_EQ(view->drawings().range(length), std::nullopt);
    // Positions outside the text are answered with nothing, so callers need not check them first.
    EXPECT_EQ(view->drawings().range(length + 1), std::nullopt);
    EXPECT_EQ(view->drawings().range(-1), std::nullopt);
}

TEST_F(MarkdownTextViewDrawings, SavedDrawingReplacesTheBlockInOneUndoStep)
{
    const QString original
        = QStringLiteral("Intro\n\n```drawio\n") + kOldXML + QStringLiteral("\n```\n\nOutro\n");
    load(original);
    view->drawings().edit(*view->drawings().range(indexOf(kOldXML)));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().xml, kOldXML);

    requests.front().onSave(kNewXML);
    EXPECT_EQ(markdown(),
        QStringLiteral("Intro\n\n```drawio\n") + kNewXML + QStringLiteral("\n```\n\nOutro\n"));
    // Old block out and new one in count as one step; two steps would let one undo leave the
    // document without its drawing.
    EXPECT_EQ(undoCount(), 1);
    EXPECT_EQ(text().mid(selection().location, selection().length).trimmed(), kNewXML);

    controller->undo().undo();
    EXPECT_EQ(markdown(), original);
}

TEST_F(MarkdownTextViewDrawings, SavedDrawingFollowsItsBlockAfterTextAboveChanged)
{
    load(QStringLiteral("Intro\n\n```drawio\n") + kOldXML + QStringLiteral("\n```\n"));
    view->drawings().edit(*view->drawings().range(indexOf(kOldXML)));
    ASSERT_EQ(requests.size(), 1u);
    caretAt(QStringLiteral("Intro"));
    // Typing five characters above moves the block by five, so the range given to edit() no longer
    // fits when onSave runs. The new XML has to go to where the block is now.
    QTest::keyClicks(view, QStringLiteral("More "));
    requests.front().onSave(kNewXML);
    EXPECT_EQ(markdown(),
        QStringLiteral("More Intro\n\n```drawio\n") + kNewXML + QStringLiteral("\n```\n"));
}

TEST_F(MarkdownTextViewDrawings, DrawingWhoseBlockWasDeletedBecomesANewBlockAtTheCaret)
{
    load(QStringLiteral("```drawio\n") + kOldXML + QStringLiteral("\n```\n\nFirst\n\nLast\n"));
    view->drawings().edit(*view->drawings().range(indexOf(kOldXML)));
    ASSERT_EQ(requests.size(), 1u);
    view->setSelectedRange(*view->drawings().range(indexOf(kOldXML)));
    QTest::keyClick(view, Qt::Key_Backspace);
    ASSERT_EQ(indexOf(kOldXML), -1);
    caretAt(QStringLiteral("Last"), 4);

    // With its block gone, the saved drawing has no place to return to. It is kept as a new block
    // after the paragraph that holds the caret, so the work is not lost.
    requests.front().onSave(kNewXML);
    EXPECT_EQ(markdown(),
        QStringLiteral("First\n\nLast\n\n```drawio\n") + kNewXML + QStringLiteral("\n```\n"));
}

TEST_F(MarkdownTextViewDrawings, InsertedSourceWithCarriageReturnsGivesOneParagraphPerLine)
{
    struct Case
    {
        const char* name;
        QString xml;
    };
    // CRLF is one line break and a lone CR is one as well; counting both characters of CRLF would
    // put empty lines between the tags.
    const Case cases[] = {
        { "CRLF", QStringLiteral("<mxfile>\r\n<diagram/>\r\n</mxfile>") },
        { "LoneCR", QStringLiteral("<mxfile>\r<diagram/>\r</mxfile>") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QStringLiteral("Before\n\nAfter\n"));
        caretAt(QStringLiteral("Before"), 6);
        view->drawings().insertSource(c.xml);
        EXPECT_FALSE(text().contains(u'\r'));
        EXPECT_EQ(markdown(),
            QStringLiteral("Before\n\n```drawio\n<mxfile>\n<diagram/>\n</mxfile>\n```\n\nAfter\n"));
        const std::optional<TextRange> drawing
            = view->drawings().range(indexOf(QStringLiteral("<diagram")));
        ASSERT_TRUE(drawing);
        EXPECT_EQ(selection(), *drawing);
        EXPECT_EQ(undoCount(), 1);
    }
}

TEST_F(MarkdownTextViewDrawings, InsertReplacesASelectionFirst)
{
    load(QStringLiteral("Keep this gone\n"));
    select(QStringLiteral(" gone"));
    view->drawings().insertSource(kNewXML);
    EXPECT_EQ(markdown(),
        QStringLiteral("Keep this\n\n```drawio\n") + kNewXML + QStringLiteral("\n```\n"));
}

TEST_F(MarkdownTextViewDrawings, InsertCommandOpensABlankDrawingWhoseResultBecomesABlock)
{
    load(QStringLiteral("Text\n"));
    caretAt(QStringLiteral("Text"), 4);
    EXPECT_TRUE(view->validateCommand(Command { "insertDrawioBlock:", 0, {} })->enabled);
    EXPECT_TRUE(view->performCommand(Command { "insertDrawioBlock:", 0, {} }));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().xml, QString());
    // Opening writes nothing; the block comes with onSave, so a drawing that is not saved leaves
    // the document untouched.
    EXPECT_EQ(markdown(), QStringLiteral("Text\n"));
    requests.front().onSave(kNewXML);
    EXPECT_EQ(
        markdown(), QStringLiteral("Text\n\n```drawio\n") + kNewXML + QStringLiteral("\n```\n"));
}

TEST_F(MarkdownTextViewDrawings, EditCommandWorksOnlyOnADrawing)
{
    load(QStringLiteral("Text\n\n```drawio\n") + kOldXML + QStringLiteral("\n```\n"));
    caretAt(QStringLiteral("Text"));
    EXPECT_FALSE(view->validateCommand(Command { "editDrawioBlock:", 0, {} })->enabled);
    // Performing the command is refused as well, for callers that did not validate it first.
    EXPECT_FALSE(view->performCommand(Command { "editDrawioBlock:", 0, {} }));
    EXPECT_TRUE(requests.empty());

    view->setSelectedRange(*view->drawings().range(indexOf(kOldXML)));
    EXPECT_TRUE(view->validateCommand(Command { "editDrawioBlock:", 0, {} })->enabled);
    EXPECT_TRUE(view->performCommand(Command { "editDrawioBlock:", 0, {} }));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().xml, kOldXML);
}

TEST_F(MarkdownTextViewDrawings, EditAsksNothingForPlainTextOrARangePastTheEnd)
{
    load(QStringLiteral("Text\n\n```drawio\n") + kOldXML + QStringLiteral("\n```\n"));
    view->drawings().edit(rangeOf(QStringLiteral("Text")));
    // Starts two before the end and is five long, so it reaches three past the text; such a range
    // must open nothing.
    view->drawings().edit({ int(text().size()) - 2, 5 });
    EXPECT_TRUE(requests.empty());
}

TEST_F(MarkdownTextViewDrawings, PastedOrDroppedDrawioXmlBecomesADrawingBlock)
{
    // The white space around the XML is dropped before it goes into the block, so pasting and
    // dropping give the same Markdown.
    const QString pasted = QStringLiteral("  ") + kNewXML + QStringLiteral("\r\n");
    for (const bool drop : { false, true }) {
        SCOPED_TRACE(drop ? "Drop" : "Paste");
        load(QStringLiteral("Text\n"));
        caretAt(QStringLiteral("Text"), 4);
        if (drop)
            EXPECT_TRUE(view->clipboard().dropText(
                pasted, indexOf(QStringLiteral("Text")) + 4, Qt::CopyAction));
        else
            view->clipboard().pasteText(pasted, PasteForm::Markdown);
        EXPECT_EQ(markdown(),
            QStringLiteral("Text\n\n```drawio\n") + kNewXML + QStringLiteral("\n```\n"));
    }
}

TEST_F(MarkdownTextViewDrawings, DrawioXmlPastedAsPlainTextOrIntoCodeStaysText)
{
    load(QStringLiteral("```\ncode\n```\n"));
    caretAt(QStringLiteral("code"), 4);
    clipboard.reset(Pasteboard::makeTextMimeData(kNewXML, {}));
    view->paste();
    // Inside code even a drawing is literal text, so the XML follows directly on code and no
    // second fence is written.
    EXPECT_EQ(markdown(), QStringLiteral("```\ncode") + kNewXML + QStringLiteral("\n```\n"));

    load(QStringLiteral("Text\n"));
    caretAt(QStringLiteral("Text"), 4);
    // The clipboard still holds the drawing from the first half of the test.
    view->clipboard().pasteAsPlainText();
    EXPECT_FALSE(markdown().contains(QStringLiteral("```"))) << markdown().toStdString();
    EXPECT_TRUE(text().contains(QStringLiteral("<diagram id=\"a\">new</diagram>")));
}

TEST_F(MarkdownTextViewDrawings, DroppedDrawingFileBecomesABlockWhereItFalls)
{
    QTemporaryDir folder;
    // Writes a file into the temporary folder and gives its URL. The file is closed when the
    // lambda returns, so the content is on disk before the drop reads it.
    const auto write = [&](const QString& name, const QString& content) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
        return QUrl::fromLocalFile(file.fileName());
    };
    const QUrl drawing = write(QStringLiteral("Plan.DRAWIO"), kNewXML);
    const QUrl dio = write(QStringLiteral("other.dio"), QStringLiteral("<mxfile>x</mxfile>"));
    const QUrl notDrawing = write(QStringLiteral("notes.dio"), QStringLiteral("just text"));
    std::vector<QString> opened;
    // Records what is handed on as a document. It returns false, so a drop that ends up here is
    // not reported as accepted.
    view->services.openDropped = [&](const QString& path) {
        opened.push_back(path);
        return false;
    };

    load(QStringLiteral("First\n\nSecond\n"));
    QMimeData files;
    files.setUrls({ drawing, dio });
    EXPECT_TRUE(view->dropMimeData(files, indexOf(QStringLiteral("First")) + 5, false));
    const QString written = markdown();
    EXPECT_TRUE(written.contains(QStringLiteral("```drawio\n") + kNewXML + QStringLiteral("\n```")))
        << written.toStdString();
    // The block has to land between the two paragraphs, after the one that was dropped on.
    EXPECT_LT(written.indexOf(QStringLiteral("First")), written.indexOf(QStringLiteral("```")));
    EXPECT_LT(
        written.indexOf(QStringLiteral("</mxfile>")), written.indexOf(QStringLiteral("Second")));
    EXPECT_FALSE(written.contains(QStringLiteral("<mxfile>x"))) << "only the first drawing";
    EXPECT_TRUE(opened.empty());

    // A file named as a drawing that holds none goes on to the documents, and no later drawing
    // file is tried.
    load(QStringLiteral("First\n"));
    files.setUrls({ notDrawing, drawing });
    EXPECT_FALSE(view->dropMimeData(files, 0, false));
    EXPECT_EQ(markdown(), QStringLiteral("First\n"));
    // Both files are handed on, the real drawing as well. The list was still empty before this
    // drop, so the count is its own.
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(MarkdownTextViewDrawings, ReturnOnAWhollySelectedDrawingOpensIt)
{
    load(QStringLiteral("Text\n\n```drawio\n") + kOldXML + QStringLiteral("\n```\n"));
    const TextRange drawing = *view->drawings().range(indexOf(kOldXML));
    // One character short of the block, which is not enough for Return to open the drawing.
    view->setSelectedRange({ drawing.location, drawing.length - 1 });
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(requests.empty());

    // Loaded again because Return may have changed the text; the content is the same, so the range
    // found above still fits.
    load(QStringLiteral("Text\n\n```drawio\n") + kOldXML + QStringLiteral("\n```\n"));
    view->setSelectedRange(drawing);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().xml, kOldXML);
    // Return opened the drawing and typed nothing over the selection.
    EXPECT_EQ(undoCount(), 0);
}

TEST_F(MarkdownTextViewDrawings, PictureClicksSelectOpenAndOfferTheDrawing)
{
    load(QStringLiteral("Text\n\n```drawio\n") + kOldXML + QStringLiteral("\n```\n\nEnd\n"));
    view->setSelection(TextSelection::caret(0));
    const TextRange drawing = *view->drawings().range(indexOf(kOldXML));
    const std::optional<QPoint> center = pictureCenter(drawing.location);
    ASSERT_TRUE(center);
    EXPECT_EQ(view->drawings().blockAt(*center), drawing);
    EXPECT_EQ(view->drawings().blockAt(pointAt(QStringLiteral("End"))), std::nullopt);

    std::unique_ptr<QMenu> menu(view->contextMenu().menuAt(*center));
    const QList<QAction*> actions = menu->actions();
    const auto edit = std::ranges::find_if(actions,
        [](const QAction* action) { return action->text() == L(QStringLiteral("drawio.edit")); });
    ASSERT_NE(edit, actions.end());
    (*edit)->trigger();
    ASSERT_EQ(requests.size(), 1u);

    // Back to the start, so that the click itself has to select the drawing.
    view->setSelection(TextSelection::caret(0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, *center);
    EXPECT_EQ(selection(), drawing);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, *center);
    // One request from the menu and one from the double click: the single click before it added
    // none.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.back().xml, kOldXML);
}

} // namespace
} // namespace wendroft
