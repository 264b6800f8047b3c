/*
 * Checks the texts AgentPrompts gives the model: the system prompt and the editor context that
 * goes with a message. Each test fills an InMemoryAgentEnvironment with documents, a caret or a
 * selection, calls context() and compares the result. Whole texts are compared with golden files,
 * so a change of wording must be made in those files too. The limits on characters, headings,
 * selection and listed documents are tested on both sides of the edge or with more entries than
 * fit.
 */
#include "AI/Core/AgentPrompts.h"

#include "AI/Core/AITestSupport.h"
#include "AI/Core/InMemoryAgentEnvironment.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using Document = InMemoryAgentEnvironment::Document;

QString sections(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += u"## Section "_s + QString::number(i) + u"\n\n"_s + QString(100, u'x') + u"\n\n"_s;
    return text;
}

// One open, clean document that is also the active one.
void showOnly(InMemoryAgentEnvironment& env, const QString& path, const QString& text)
{
    env.setDocument(path, Document { text });
    env.setActivePath(path);
}

TEST(AgentPrompts, SystemPromptIsDatedInEnglish)
{
    // A constant date, since the prompt names the day and must match the golden file on any day.
    const QDateTime noon(QDate(2026, 3, 14), QTime(12, 0));
    EXPECT_GOLDEN(AgentPrompts::system(noon), "Core/messages/SystemPrompt.txt");
}

TEST(AgentPrompts, ContextBlocksMatchTheirGoldenTexts)
{
    InMemoryAgentEnvironment full;
    full.setWorkspaceName(u"Notes"_s);
    full.setDocument(u"drafts/plan.md"_s, Document { u"# Plan\n\nStep one\n"_s, true, true });
    full.setDocument(u"todo.md"_s, Document { u"- milk\n"_s });
    full.setDocument(u"Untitled"_s, Document { u""_s, true, false, true });
    full.setActivePath(u"drafts/plan.md"_s);
    full.setSourceMode(true);
    full.setCaretLine(3);
    EXPECT_GOLDEN(AgentPrompts::context(full), "Core/messages/ContextShortDocument.txt");

    // An environment left untouched: no workspace name, no document, no active path.
    InMemoryAgentEnvironment none;
    EXPECT_GOLDEN(AgentPrompts::context(none), "Core/messages/ContextNoDocument.txt");

    InMemoryAgentEnvironment selected;
    selected.setWorkspaceName(u"w"_s);
    showOnly(selected, u"a.md"_s, u"Hello world"_s);
    selected.setCaretLine(5);
    selected.setSelection(AgentSelectionState { u"one\ntwo"_s, 3, 9 });
    EXPECT_GOLDEN(AgentPrompts::context(selected), "Core/messages/ContextSelection.txt");

    InMemoryAgentEnvironment outline;
    // One heading more than the outline lists, so this golden text also covers the cut.
    showOnly(outline, u"long.md"_s, sections(81));
    EXPECT_GOLDEN(AgentPrompts::context(outline), "Core/messages/ContextOutline.txt");

    InMemoryAgentEnvironment flat;
    // One character over the limit, in one line without headings, so there is no outline to offer
    // instead.
    showOnly(flat, u"flat.md"_s, QString(8001, u'y'));
    EXPECT_GOLDEN(AgentPrompts::context(flat), "Core/messages/ContextLongWithoutHeadings.txt");

    InMemoryAgentEnvironment empty;
    empty.setDocument(u"Untitled"_s, Document { u""_s, true, true, true });
    empty.setActivePath(u"Untitled"_s);
    EXPECT_GOLDEN(AgentPrompts::context(empty), "Core/messages/ContextEmptyDocument.txt");
}

// The limit counts characters as a reader sees them, and the final line break is one of them: 7999
// letters and a break are still numbered, 8000 and a break are not.
TEST(AgentPrompts, DocumentIsNumberedUpTo8000Characters)
{
    struct Case
    {
        const char* name;
        QString text;
        bool numbered;
    };
    // Five-unit family emoji make the UTF-16 length far larger than the character count.
    const QString family = u"👨‍👩‍👧"_s;
    QString emojiDocument;
    for (int i = 0; i < 8000; ++i)
        emojiDocument += family;
    const Case cases[] = {
        { "Exactly8000", QString(7999, u'a') + u'\n', true },
        { "Just8001", QString(8000, u'a') + u'\n', false },
        { "EmojiCountAsOneCharacter", emojiDocument, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryAgentEnvironment env;
        showOnly(env, u"a.md"_s, c.text);
        const QString context = AgentPrompts::context(env);
        // The two checks are opposites: a document is either sent with numbered lines or described
        // as long, never both or neither.
        EXPECT_EQ(context.contains(u"<document path=\"a.md\">\n1| "_s), c.numbered);
        EXPECT_EQ(context.contains(u"The document is long"_s), !c.numbered);
    }
}

TEST(AgentPrompts, OutlineListsAtMost80Headings)
{
    for (const int count : { 80, 81 }) {
        SCOPED_TRACE(count);
        InMemoryAgentEnvironment env;
        showOnly(env, u"long.md"_s, sections(count));
        const QString context = AgentPrompts::context(env);
        EXPECT_TRUE(context.contains(u"L317  ## Section 80\n"_s));
        EXPECT_FALSE(context.contains(u"## Section 81"_s));
        EXPECT_EQ(context.contains(u"## Section 80\n…\n</outline>"_s), count == 81);
    }
}

// With 3999 letters the emoji is character 4000, so at 4000 the selection is sent whole. The extra
// "t" makes 4001: it is dropped and the truncation note takes its place.
TEST(AgentPrompts, SelectionOf4001CharactersIsCut)
{
    for (const int length : { 4000, 4001 }) {
        SCOPED_TRACE(length);
        InMemoryAgentEnvironment env;
        showOnly(env, u"a.md"_s, u"text\n"_s);
        // The 4000th character is an emoji of four UTF-16 units; the cut keeps it whole.
        const QString selection
            = QString(3999, u's') + u"👍🏽"_s + (length == 4001 ? u"t"_s : u""_s);
        env.setSelection(AgentSelectionState { selection, 7, 7 });
        env.setCaretLine(7);
        const QString context = AgentPrompts::context(env);
        EXPECT_TRUE(context.contains(u"The user has this selected (line 7):\n<selection>\n"_s));
        const QString sent = length == 4000
            ? QString(3999, u's') + u"👍🏽\n</selection>"_s
            : QString(3999, u's') + u"👍🏽\n…(selection truncated)\n</selection>"_s;
        EXPECT_TRUE(context.contains(sent));
        // The caret line is set as well, but a selection replaces it in the text.
        EXPECT_FALSE(context.contains(u"Cursor is on line"_s));
    }
}

TEST(AgentPrompts, DocumentStateLineFollowsItsRules)
{
    struct Case
    {
        const char* name;
        Document document;
        QString stateLine;
    };
    // The line count does not need a final break: "a\nb" has 2 lines and "only\n" has 1. When the
    // last flag is set along with the unsaved one, "not saved yet" replaces "unsaved changes"
    // instead of joining it.
    const Case cases[] = {
        { "OneLine", Document { u"only\n"_s }, u"Active document: d.md — 1 line\n"_s },
        { "NoLines", Document { u""_s }, u"Active document: d.md — 0 lines\n"_s },
        { "UntitledWithChanges", Document { u"a\nb"_s, true, true, true },
            u"Active document: d.md — 2 lines, not saved yet\n"_s },
        { "Dirty", Document { u"a\nb"_s, true, true },
            u"Active document: d.md — 2 lines, unsaved changes\n"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryAgentEnvironment env;
        env.setDocument(u"d.md"_s, c.document);
        env.setActivePath(u"d.md"_s);
        EXPECT_TRUE(AgentPrompts::context(env).contains(c.stateLine));
    }
}

TEST(AgentPrompts, OtherDocumentsListAtMostTwelveWithoutTheActiveOne)
{
    InMemoryAgentEnvironment env;
    QStringList expected;
    for (int i = 1; i <= 20; ++i) {
        const QString path = u"doc"_s + QString::number(i) + u".md"_s;
        env.setDocument(path, Document { u"x"_s });
        // Skips the active document before counting, so it takes no place in the list: the twelve
        // names are doc1 to doc4 and doc6 to doc13.
        if (i != 5 && expected.size() < 12)
            expected.append(path);
    }
    env.setActivePath(u"doc5.md"_s);
    EXPECT_TRUE(AgentPrompts::context(env).contains(
        u"\nOther open documents: "_s + expected.join(u", "_s) + u"\n"_s));
}

// A document that cannot be read must not make the whole context fail. The caret line still ends
// the block, and nothing of the text shows.
TEST(AgentPrompts, FailedReadLeavesTheDocumentOut)
{
    InMemoryAgentEnvironment env;
    showOnly(env, u"a.md"_s, u"# Secret\n"_s);
    env.setActiveReadFailure(ToolError(ToolFailure { u"unreadable"_s }));
    env.setCaretLine(1);
    const QString context = AgentPrompts::context(env);
    EXPECT_TRUE(context.endsWith(u"Cursor is on line 1.\n</editor_context>"_s));
    EXPECT_FALSE(context.contains(u"Secret"_s));
}

} // namespace
} // namespace wendroft
