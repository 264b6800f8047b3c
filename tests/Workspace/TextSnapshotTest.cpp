#include "Workspace/TextSnapshot.h"

#include <gtest/gtest.h>

#include <thread>

namespace wendroft {
namespace {

// What the editor keeps typing into: after a reader on another thread has its text, the editor's
// buffer is its own again, so the next keystroke edits it in place.
TEST(TextSnapshot, AReaderOnAnotherThreadLetsGoOfTheEditorsBuffer)
{
    QString editor(1000, u'a');
    const TextSnapshot snapshot(editor);
    EXPECT_FALSE(editor.isDetached());

    QString read;
    std::thread([&] { read = snapshot(); }).join();
    EXPECT_EQ(read, QString(1000, u'a'));
    EXPECT_TRUE(editor.isDetached());

    // Later reads, on any thread, give the same text without copying it again.
    editor.insert(500, u'b');
    QString again;
    std::thread([&] { again = snapshot(); }).join();
    EXPECT_EQ(again, QString(1000, u'a'));
    EXPECT_EQ(snapshot(), QString(1000, u'a'));
    EXPECT_TRUE(editor.isDetached());
}

TEST(TextSnapshot, ReadOnTheMainThreadItSharesTheText)
{
    const QString editor = QStringLiteral("# Title\n");
    const TextSnapshot snapshot(editor);
    const QString read = snapshot();
    EXPECT_EQ(read, editor);
    EXPECT_EQ(read.constData(), editor.constData());
}

} // namespace
} // namespace wendroft
