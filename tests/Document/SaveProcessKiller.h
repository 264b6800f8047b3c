#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

namespace wendroft::testing {

// Runs the save process (WENDROFT_SAVE_PROCESS) and kills it with SIGKILL at a random moment: after
// a number of whole saves, within the time one save takes. The moments follow the child's own pace,
// measured as it goes, so that a slow machine moves them but does not make them miss the saves.
class SaveProcessKiller
{
public:
    explicit SaveProcessKiller(quint32 seed)
        : m_random(seed)
    { }

    ::testing::AssertionResult runAndKill(const QStringList& arguments, int wholeSaves)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(WENDROFT_SAVE_PROCESS), arguments);
        if (!child.waitForStarted(30000))
            return ::testing::AssertionFailure() << "the save process did not start";
        const auto nextLine = [&] {
            while (!child.canReadLine()) {
                if (!child.waitForReadyRead(30000))
                    return QByteArray();
            }
            return child.readLine();
        };
        if (nextLine() != "ready\n")
            return ::testing::AssertionFailure() << "the save process did not get ready";
        QElapsedTimer clock;
        clock.start();
        for (int saved = 0; saved < wholeSaves; ++saved) {
            if (nextLine() != "saved\n")
                return ::testing::AssertionFailure() << "the save process stopped saving";
            m_saveMs = (m_saveMs + clock.restart()) / 2;
        }
        // A random moment within one save: where the kill lands is what is swept.
        ::usleep(useconds_t(m_random.bounded(qMax<qint64>(m_saveMs, 1)) * 1000));
        child.kill();
        if (!child.waitForFinished(30000))
            return ::testing::AssertionFailure() << "the save process outlived its kill";
        return ::testing::AssertionSuccess();
    }

private:
    QRandomGenerator m_random;
    qint64 m_saveMs = 50; // how long one save takes
};

} // namespace wendroft::testing
