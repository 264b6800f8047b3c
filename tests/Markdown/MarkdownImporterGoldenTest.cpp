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
    if (dump == expected)
        return;
    // The whole dump is left for a reviewer; the message names the first line that differs.
    QFile actual(QDir::temp().filePath(u"feature.model.actual.txt"_s));
    if (actual.open(QIODevice::WriteOnly))
        actual.write(dump.toUtf8());
    const QStringList got = dump.split(u'\n');
    const QStringList want = expected.split(u'\n');
    qsizetype line = 0;
    while (line < got.size() && line < want.size() && got[line] == want[line])
        ++line;
    ADD_FAILURE() << "model differs from line " << line + 1
                  << ":\n  got:      " << got.value(line).toStdString()
                  << "\n  expected: " << want.value(line).toStdString() << "\nwhole model in "
                  << actual.fileName().toStdString();
}

} // namespace wendroft::test
