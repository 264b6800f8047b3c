/*
 * Checks the in-memory environment: what a turn's journal lists and restores, and how
 * confirmations get their answers. Each test builds its own environment, so no state passes
 * between tests. QCoro::waitFor runs an event loop until the task ends, so whatever must happen
 * while a confirmation is open is queued as a zero timer before the call.
 */
#include "AI/Core/InMemoryAgentEnvironment.h"

#include "AI/Core/AITestSupport.h"

#include <QTimer>

#include <QCoro/QCoroTask>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using Document = InMemoryAgentEnvironment::Document;

TEST(InMemoryAgentEnvironment, TurnJournalListsChangesAndRevertRestoresThem)
{
    InMemoryAgentEnvironment env;
    env.setWorkspaceName(u"w"_s);
    env.setDocument(u"a.md"_s, Document { u"a\n"_s });
    env.setDocument(u"old.md"_s, Document { u"o\n"_s, false });
    env.setActivePath(u"a.md"_s);

    env.beginTurn();
    // No path means the current document, a.md. The CRLF written here is read back below as a
    // plain line feed.
    ASSERT_TRUE(env.write(AgentWrite { std::nullopt, u"A\r\nB\n"_s, std::nullopt, false }));
    ASSERT_TRUE(env.write(AgentWrite { u"new/b.md"_s, u"b\n"_s, std::nullopt, true }));
    ASSERT_TRUE(env.move(u"old.md"_s, u"moved.md"_s));
    EXPECT_FALSE(env.write(AgentWrite { u"missing.md"_s, u"x"_s, std::nullopt, false }));
    EXPECT_EQ(env.read(std::nullopt)->text, u"A\nB\n"_s);
    // A move counts as two changes, the old path and then the new one; the refused write to
    // missing.md leaves no entry.
    EXPECT_EQ(
        env.endTurn(), (QStringList { u"a.md"_s, u"new/b.md"_s, u"old.md"_s, u"moved.md"_s }));

    const auto listed = env.listFiles(std::nullopt, AgentEnvironment::Depth::TopLevel);
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed,
        (QList<AgentFileEntry> {
            { u"a.md"_s, false }, { u"moved.md"_s, false }, { u"new"_s, true } }));

    const auto reverted = QCoro::waitFor(env.revertTurn());
    ASSERT_TRUE(reverted);
    EXPECT_EQ(env.document(u"a.md"_s)->text, u"a\n"_s);
    EXPECT_EQ(env.document(u"new/b.md"_s), std::nullopt);
    EXPECT_EQ(env.document(u"old.md"_s)->text, u"o\n"_s);
    EXPECT_EQ(env.document(u"moved.md"_s), std::nullopt);
    EXPECT_TRUE(env.endTurn().isEmpty());
}

TEST(InMemoryAgentEnvironment, ConfirmationsTakeTheScriptedAnswers)
{
    InMemoryAgentEnvironment env;
    env.setAnswers({ false });
    const ApprovalRequest request { ApprovalRequest::Kind::Move, u"Move?"_s, u"a → b"_s };
    EXPECT_FALSE(QCoro::waitFor(env.confirm(request, {})));
    EXPECT_TRUE(QCoro::waitFor(env.confirm(request, {})));
    EXPECT_EQ(env.questions(), (QList<ApprovalRequest> { request, request }));
}

TEST(InMemoryAgentEnvironment, HeldConfirmationEndsWithTheAnswerOrTheCancellation)
{
    InMemoryAgentEnvironment env;
    env.holdConfirmations(true);
    const ApprovalRequest request { ApprovalRequest::Kind::Delete, u"Delete?"_s, u"a.md"_s };

    CancellationToken answered;
    QTimer::singleShot(0, [&env] { env.answerPending(true); });
    EXPECT_TRUE(QCoro::waitFor(env.confirm(request, answered)));

    CancellationToken stopped;
    // Copies of a token share one state, so cancelling the captured copy ends the wait on the
    // original.
    QTimer::singleShot(0, [&env, stopped] {
        EXPECT_TRUE(env.hasPendingConfirmation());
        stopped.cancel();
    });
    EXPECT_FALSE(QCoro::waitFor(env.confirm(request, stopped)));
    EXPECT_FALSE(env.hasPendingConfirmation());

    // This token is already cancelled, so the answer is no and the question is not recorded: the
    // count stays at two.
    EXPECT_FALSE(QCoro::waitFor(env.confirm(request, stopped)));
    EXPECT_EQ(env.questions().size(), 2);
}

} // namespace
} // namespace wendroft
