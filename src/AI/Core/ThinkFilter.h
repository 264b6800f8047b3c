#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace wendroft {

// Some models open their answer with their reasoning between "<think>" and "</think>". The filter
// moves such a leading block out of the visible text; a tag anywhere else is ordinary text. It
// holds back at most the few characters that may begin a tag split across pieces.
class ThinkFilter
{
public:
    struct Part
    {
        bool isReasoning = false;
        QString text;
        friend bool operator==(const Part&, const Part&) = default;
    };

    // Takes the next piece of streamed content; returns what can be released, in order.
    QList<Part> feed(const QString& piece);
    // At the end of the stream: what is still held, reasoning when inside the block.
    std::optional<Part> finish();

private:
    enum class State { Start, InThink, Passthrough };

    // One step of the state machine; false when it must wait for more content.
    bool step(QList<Part>& parts);

    State m_state = State::Start;
    QString m_buffer;
};

} // namespace wendroft
