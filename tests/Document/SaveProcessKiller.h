#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <map>

namespace wendroft::testing {

// Runs the save process (WENDROFT_SAVE_PROCESS) and kills it with SIGKILL at a moment within one
// save, after a number of whole saves. The moments follow the child's own pace, measured as it
// goes, so that a slow machine moves them but does not make them miss the saves. The first save is
// timed apart from the later ones: it may be of another kind (a draft written whole before the
// journal's appends), and a kill before any save sweeps its own time. The kills after a given
// number of saves step through the save's time by a golden section each: however few there are,
// no long stretch of it goes without one.
class SaveProcessKiller
{
public:
    explicit SaveProcessKiller(quint32 seed)
        : m_start(std::fmod(seed * kGoldenSection, 1.0))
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
            qint64& pace = saved == 0 ? m_firstSaveUs : m_saveUs;
            pace = (pace + clock.nsecsElapsed() / 1000) / 2;
            clock.restart();
        }
        // Where the kill lands within the save is what is swept.
        const qint64 within = wholeSaves == 0 ? m_firstSaveUs : m_saveUs;
        double& share = m_shares.try_emplace(wholeSaves, m_start).first->second;
        share = std::fmod(share + kGoldenSection, 1.0);
        ::usleep(useconds_t(share * double(within)));
        child.kill();
        if (!child.waitForFinished(30000))
            return ::testing::AssertionFailure() << "the save process outlived its kill";
        return ::testing::AssertionSuccess();
    }

private:
    static constexpr double kGoldenSection = 0.6180339887498949;
    double m_start;
    // The share of the save's time the last kill after so many whole saves waited.
    std::map<int, double> m_shares;
    // How long the first save and each later one take, in microseconds.
    qint64 m_firstSaveUs = 50000;
    qint64 m_saveUs = 50000;
};

} // namespace wendroft::testing
