// What a screen reader hears: every accessibility event Qt would hand the desktop's bridge,
// recorded through Qt's test hook while an instance lives.

#pragma once

#include <QAccessible>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTest>

#include <vector>

namespace wendroft::test {

struct HeardEvent
{
    QAccessible::Event type = QAccessible::InvalidEvent;
    QPointer<QObject> object; // null for an interface of its own (an image, a tab)
    QAccessibleInterface* interface = nullptr;
    int position = -1; // text events: where the change starts; caret events: the caret
    QString removed;
    QString inserted;
    int selectionStart = -1;
    int selectionEnd = -1;
    QAccessible::State changed; // state changes
};

// Qt sends accessibility events only while its bridge to the desktop is on, which it turns on
// when the accessibility bus appears and a screen reader listens (or, as here, it is told to
// act as if one always did). The bus is started as a reader would start it.
// Set before the application starts: Qt reads it once, when it first finds the bus, which other
// tests of the same session may have started already.
inline const bool kAccessibilityAlwaysOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

inline bool turnOnAccessibility()
{
    if (QAccessible::isActive())
        return true;
    QProcess::execute(QStringLiteral("dbus-send"),
        { QStringLiteral("--session"), QStringLiteral("--print-reply"),
            QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus.GetAddress") });
    return QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000);
}

class AccessibilityEvents
{
public:
    AccessibilityEvents()
    {
        s_heard = &m_heard;
        m_active = turnOnAccessibility();
        m_previous = QAccessible::installUpdateHandler(&AccessibilityEvents::hear);
    }

    // Whether Qt sends events at all; false without a session bus.
    bool isActive() const { return m_active; }
    ~AccessibilityEvents()
    {
        QAccessible::installUpdateHandler(m_previous);
        s_heard = nullptr;
    }
    AccessibilityEvents(const AccessibilityEvents&) = delete;
    AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

    const std::vector<HeardEvent>& heard() const { return m_heard; }
    void clear() { m_heard.clear(); }

    std::vector<HeardEvent> of(QAccessible::Event type, const QObject* object = nullptr) const
    {
        std::vector<HeardEvent> found;
        for (const HeardEvent& event : m_heard) {
            if (event.type == type && (!object || event.object == object))
                found.push_back(event);
        }
        return found;
    }

    // The text a reader following only the events would hold, starting from before.
    QString replay(QString text, const QObject* object) const
    {
        for (const HeardEvent& event : m_heard) {
            if (event.object != object)
                continue;
            if (event.type == QAccessible::TextInserted || event.type == QAccessible::TextRemoved
                || event.type == QAccessible::TextUpdated) {
                text.replace(event.position, event.removed.size(), event.inserted);
            }
        }
        return text;
    }

private:
    static void hear(QAccessibleEvent* event)
    {
        if (!s_heard)
            return;
        HeardEvent heard;
        heard.type = event->type();
        heard.object = event->object();
        heard.interface = event->accessibleInterface();
        switch (event->type()) {
        case QAccessible::TextInserted: {
            auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
            heard.position = inserted->changePosition();
            heard.inserted = inserted->textInserted();
            break;
        }
        case QAccessible::TextRemoved: {
            auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
            heard.position = removed->changePosition();
            heard.removed = removed->textRemoved();
            break;
        }
        case QAccessible::TextUpdated: {
            auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
            heard.position = updated->changePosition();
            heard.removed = updated->textRemoved();
            heard.inserted = updated->textInserted();
            break;
        }
        case QAccessible::TextCaretMoved:
            heard.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
            break;
        case QAccessible::TextSelectionChanged: {
            auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
            heard.selectionStart = selection->selectionStart();
            heard.selectionEnd = selection->selectionEnd();
            break;
        }
        case QAccessible::StateChanged:
            heard.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
            break;
        default:
            break;
        }
        s_heard->push_back(heard);
    }

    inline static std::vector<HeardEvent>* s_heard = nullptr;
    std::vector<HeardEvent> m_heard;
    bool m_active = false;
    QAccessible::UpdateHandler m_previous = nullptr;
};

} // namespace wendroft::test
