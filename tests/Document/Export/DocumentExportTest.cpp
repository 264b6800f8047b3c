#include "Document/Export/DocumentExport.h"

#include "Document/Export/DocumentExportError.h"
#include "Document/Export/ExportTestSupport.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

TEST(DocumentExport, StagingFileIsHiddenBesideTheTargetAndNewEachTime)
{
    const QString target = u"/home/someone/out/page.html"_s;
    const QString first = DocumentExport::stagingPath(target);
    const QRegularExpression name(
        u"^\\.wendroft-export-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    EXPECT_EQ(QFileInfo(first).path(), u"/home/someone/out"_s);
    EXPECT_TRUE(name.match(QFileInfo(first).fileName()).hasMatch()) << first.toStdString();
    EXPECT_NE(DocumentExport::stagingPath(target), first);
}

TEST(DocumentExport, QueueRunsJobsOffTheCallersThreadAndHandsTheResultBack)
{
    const auto caller = std::this_thread::get_id();
    QFuture<bool> onQueue
        = DocumentExport::onQueue<bool>([] { return DocumentExport::queue().isCurrent(); });
    EXPECT_TRUE(onQueue.result());
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(DocumentExport::queue().label(), u"wendroft.export"_s);
}

TEST(DocumentExport, ErrorsSayWhatWentWrong)
{
    testing::useEnglish();
    EXPECT_TEXT_EQ(DocumentExportError::diagram(u"Parse error on line 2"_s).toString(),
        u"Parse error on line 2"_s);
    for (const auto& error : { DocumentExportError::assets(), DocumentExportError::budget(),
             DocumentExportError::cancelled() }) {
        SCOPED_TRACE(int(error.code));
        EXPECT_FALSE(error.toString().isEmpty());
        EXPECT_FALSE(error.toString().startsWith(u"error."_s));
        EXPECT_FALSE(error.toString().startsWith(u"export."_s));
    }
    EXPECT_TRUE(DocumentExportError::fileSystem(u"/x/y.png"_s, u"No such file"_s)
                    .toString()
                    .contains(u"/x/y.png"_s));
}

} // namespace
} // namespace wendroft
