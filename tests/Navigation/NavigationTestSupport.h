/*
 * Gives the navigation tests a way to create files, missing folders included, and to save a
 * window's picture on request.
 */
#pragma once

#include "Support/Drain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace wendroft::testing {

inline void writeFile(const QString& path, const QByteArray& contents = {})
{
    // A fatal assertion here returns from this helper only, so the calling test runs on with the
    // failure recorded.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

// Saves a picture of the widget's window when WENDROFT_SCREENSHOT_DIR names a folder.
inline void saveScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("WENDROFT_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().toImage().save(folder + u'/' + name + QStringLiteral(".png")));
}

} // namespace wendroft::testing
