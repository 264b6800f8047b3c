#pragma once

#include "Support/Localization.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Readable gtest output for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << ::testing::PrintToString(text.toStdString());
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *out << (i ? ", " : "") << ::testing::PrintToString(list[i].toStdString());
    *out << ']';
}

namespace wendroft::testing {

// The exact bytes of a golden file under tests/data/AI/.
inline QByteArray goldenBytes(const QString& name)
{
    QFile file(qEnvironmentVariable("WENDROFT_TEST_DATA") + QStringLiteral("/AI/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing golden file " << name.toStdString();
        return {};
    }
    return file.readAll();
}

inline QString golden(const QString& name)
{
    return QString::fromUtf8(goldenBytes(name));
}

// Localized texts in English, whatever the desktop prefers.
inline void useEnglish()
{
    Localization::Setup setup;
    setup.preferredLanguages = QStringList { QStringLiteral("en") };
    Localization::setUpForTesting(setup);
}

} // namespace wendroft::testing

// A produced model-facing text must equal its golden file byte for byte.
#define EXPECT_GOLDEN(text, name)                                                                  \
    EXPECT_EQ(QString(text), ::wendroft::testing::golden(QStringLiteral(name)))
