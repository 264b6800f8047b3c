#include "Support/DesktopSettings.h"
#include "FakePortal.h"
#include "PrivateBus.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft::test {
namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
// The session bus of a machine running many tests at once can take seconds to pass a signal on;
// a reader that works answers long before.
constexpr int kBusWaitMs = 30000;

// The reader on a connection of its own, as the program's reader is on the session bus; the bus is
// the test's own, where no installed portal can answer instead of the fake.
class DesktopSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bus = QDBusConnection::connectToBus(m_private.address(), kReader);
        if (!m_bus.isConnected())
            GTEST_SKIP() << "no bus of the test's own (dbus-daemon)";
    }

    void TearDown() override { QDBusConnection::disconnectFromBus(kReader); }

    static inline const QString kReader = QStringLiteral("wendroft-settings-reader");
    PrivateBus m_private;
    QDBusConnection m_bus { QString() };
};

TEST_F(DesktopSettingsTest, ReadsContrastAndMotionAtStartAndFollowsTheirChanges)
{
    struct Case
    {
        const char* name;
        FakePortal::Age age;
        QVariant contrast;
        QVariant reducedMotion; // invalid: the portal has no such setting
        QVariant animations;
        bool expectedContrast;
        bool expectedReduceMotion;
    };
    const Case cases[] = {
        { "high contrast, animations off", FakePortal::Age::Current, 1u, {}, false, true, true },
        { "no preference, animations on", FakePortal::Age::Current, 0u, {}, true, false, false },
        { "the portal's own motion setting wins", FakePortal::Age::Current, 0u, 1u, true, false,
            true },
        { "a portal without ReadOne", FakePortal::Age::BeforeReadOne, 1u, {}, false, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePortal portal(c.age, m_private.address());
        portal.set(kAppearance, QStringLiteral("contrast"), c.contrast);
        if (c.reducedMotion.isValid())
            portal.set(kAppearance, QStringLiteral("reduced-motion"), c.reducedMotion);
        portal.set(kGnome, QStringLiteral("enable-animations"), c.animations);
        if (!portal.start())
            GTEST_SKIP() << "another test's portal holds the name";

        DesktopSettings settings(kReader);
        EXPECT_FALSE(settings.increaseContrast().has_value()) << "nothing known before the answer";
        // The answers come in any order: wait for what they settle on.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return settings.increaseContrast() == c.expectedContrast
                    && settings.reduceMotion() == c.expectedReduceMotion;
            },
            kBusWaitMs));
        EXPECT_EQ(settings.increaseContrast(), c.expectedContrast);
        EXPECT_EQ(settings.reduceMotion(), c.expectedReduceMotion);

        // A late answer to the first reads may still tell of a change: the spy counts at least
        // the test's own.
        QSignalSpy changed(&settings, &DesktopSettings::changed);
        portal.change(kAppearance, QStringLiteral("contrast"), c.expectedContrast ? 0u : 1u);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return settings.increaseContrast() == !c.expectedContrast; }, kBusWaitMs));
        EXPECT_GE(changed.count(), 1);
        if (!c.reducedMotion.isValid()) {
            const qsizetype before = changed.count();
            portal.change(kGnome, QStringLiteral("enable-animations"), c.expectedReduceMotion);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return settings.reduceMotion() == !c.expectedReduceMotion; }, kBusWaitMs));
            EXPECT_GT(changed.count(), before);
        }
    }
}

TEST_F(DesktopSettingsTest, IgnoresValuesOfOtherTypes)
{
    FakePortal portal(FakePortal::Age::Current, m_private.address());
    portal.set(kAppearance, QStringLiteral("contrast"), QStringLiteral("high"));
    portal.set(kGnome, QStringLiteral("enable-animations"), 0u);
    if (!portal.start())
        GTEST_SKIP() << "another test's portal holds the name";
    DesktopSettings settings(kReader);
    QSignalSpy changed(&settings, &DesktopSettings::changed);
    portal.change(kAppearance, QStringLiteral("contrast"), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, kBusWaitMs));
    EXPECT_EQ(settings.increaseContrast(), true);
    EXPECT_FALSE(settings.reduceMotion().has_value());
}

} // namespace
} // namespace wendroft::test
