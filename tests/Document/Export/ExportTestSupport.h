#pragma once

#include "Support/Localization.h"
#include "Support/UserDefaults.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendroft::testing {

// Compared as UTF-8 so that a failure prints both texts.
#define EXPECT_TEXT_EQ(actual, expected)                                                           \
    EXPECT_EQ(QString(actual).toStdString(), QString(expected).toStdString())

inline QString dataFile(const QString& path)
{
    return QDir(qEnvironmentVariable("WENDROFT_TEST_DATA")).filePath(path);
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Localized texts and the page's language in English, whatever the desktop prefers or stored.
inline void useEnglish()
{
    static QTemporaryDir folder;
    static UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    Localization::Setup setup;
    setup.defaults = &defaults;
    setup.preferredLanguages = QStringList { QStringLiteral("en") };
    Localization::setUpForTesting(setup);
}

// A golden file compared byte for byte; on a difference the actual text is written beside the
// temporary folder for a look.
inline void expectGolden(const QString& actual, const QString& goldenPath)
{
    const QString golden = QString::fromUtf8(readBytes(goldenPath));
    if (actual == golden)
        return;
    const QString written
        = QDir::temp().filePath(QFileInfo(goldenPath).fileName() + QStringLiteral(".actual"));
    writeBytes(written, actual.toUtf8());
    ADD_FAILURE() << "differs from " << goldenPath.toStdString() << "; written to "
                  << written.toStdString();
}

} // namespace wendroft::testing
