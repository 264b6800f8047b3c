/*
 * Checks that long tool output is cut at a limit counted in user-perceived characters and then
 * gets a note.
 */
#include "AI/Core/ToolOutput.h"

#include "AI/Core/AITestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

TEST(ToolOutput, ClampCutsAfter30000Characters)
{
    const QString exact(30000, u'a');
    EXPECT_EQ(ToolOutput::clamp(exact, u"Narrow the request."_s), exact);

    // One character too many: only the b is lost, and the note comes on top of the 30,000.
    const QString longer = exact + u'b';
    EXPECT_EQ(ToolOutput::clamp(longer, u"Narrow the request."_s),
        exact + testing::golden(u"Tools/messages/ClampNote.txt"_s));

    // Characters, not UTF-16 units: 30,000 flags pass whole.
    QString flags;
    for (int i = 0; i < 30000; ++i)
        flags += u"🇩🇪"_s;
    EXPECT_EQ(ToolOutput::clamp(flags, u"Narrow the request."_s), flags);
}

} // namespace
} // namespace wendroft
