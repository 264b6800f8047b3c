#pragma once

#include "Support/TestOutput.h"

#include <QFileInfo>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace wendroft::test {

// Share of pixels whose channels, alpha included, differ by more than anti-aliasing does between
// two machines with the same fonts.
inline double differingShare(const QImage& a, const QImage& b)
{
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            const int delta
                = std::max({ std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
            differing += delta > 48 ? 1 : 0;
        }
    }
    return double(differing) / (double(left.width()) * left.height());
}

// Whether picture matches the golden one at name (a path under tests/data, e.g.
// "Editor/Layout/EveryBlockLight.png"). WENDROFT_WRITE_GOLDEN=1 writes the golden picture first.
// A picture that differs is kept beside the test's other outputs, for comparing by eye.
inline ::testing::AssertionResult matchesGoldenPicture(const QImage& picture, const QString& name)
{
    const QString path = qEnvironmentVariable("WENDROFT_TEST_DATA") + u'/' + name;
    if (qEnvironmentVariableIsSet("WENDROFT_WRITE_GOLDEN")) {
        QDir().mkpath(QFileInfo(path).path());
        if (!picture.save(path))
            return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    }
    const QImage golden(path);
    if (golden.isNull())
        return ::testing::AssertionFailure() << "missing " << path.toStdString();
    const QString kept
        = testOutputPath(QFileInfo(name).completeBaseName() + QStringLiteral("-actual.png"));
    if (golden.size() != picture.size()) {
        picture.save(kept);
        return ::testing::AssertionFailure()
            << "size " << picture.width() << "x" << picture.height() << " differs from "
            << golden.width() << "x" << golden.height() << " of " << path.toStdString()
            << "; the picture is " << kept.toStdString();
    }
    const double share = differingShare(picture, golden);
    if (share >= 0.003) {
        picture.save(kept);
        return ::testing::AssertionFailure()
            << share * 100 << " % of the pixels differ from " << path.toStdString()
            << "; the picture is " << kept.toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace wendroft::test
