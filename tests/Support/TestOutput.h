#pragma once

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace wendroft::test {

// Where a test keeps what it made for people to look at: a folder of the build's test tree, never
// the current folder, which may be the repository. QT_TESTCASE_BUILDDIR is the test's build folder.
inline QString testOutputPath(const QString& fileName)
{
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/pictures");
    QDir().mkpath(folder);
    return folder + u'/' + fileName;
}

// Saves a screenshot that nothing compares: a picture for people to look at after the run.
inline bool savePictureToLookAt(const QImage& picture, const QString& fileName)
{
    return picture.save(testOutputPath(fileName));
}

inline bool savePictureToLookAt(const QPixmap& picture, const QString& fileName)
{
    return picture.save(testOutputPath(fileName));
}

} // namespace wendroft::test
