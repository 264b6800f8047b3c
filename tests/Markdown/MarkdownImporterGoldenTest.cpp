// The whole model of a compact feature document, compared with a reviewed dump.
#include "ImportTestSupport.h"

#include <QDir>

namespace wendroft::test {

using namespace Qt::StringLiterals;

TEST(MarkdownImporterGolden, FeatureDocumentGivesTheReviewedModel)
{
    const QString markdown = QString::fromUtf8(readTestData(u"feature.md"_s));
    const QString dump = modelDump(MarkdownImporter().importDocument(markdown).content);
    const QString expected = QString::fromUtf8(readTestData(u"feature.model.txt"_s));
    if (dump != expected) {
        // Left for a reviewer to compare with the fixture.
        QFile actual(QDir::temp().filePath(u"feature.model.actual.txt"_s));
        if (actual.open(QIODevice::WriteOnly))
            actual.write(dump.toUtf8());
        ADD_FAILURE() << "model differs; see " << actual.fileName().toStdString();
    }
    EXPECT_EQ(dump.split(u'\n'), expected.split(u'\n'));
}

} // namespace wendroft::test
