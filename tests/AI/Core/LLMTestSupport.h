/*
 * Gives GoogleTest readable output for LLMError and the LLM events, and parses expected JSON for
 * the tests. GoogleTest finds PrintTo by argument-dependent lookup, so each overload has to stay
 * in the namespace of the type it prints.
 */
#pragma once

#include "AI/Core/AITestSupport.h"
#include "AI/Core/LLMError.h"
#include "AI/Core/LLMEvent.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>

namespace wendroft {

inline void PrintTo(const LLMError& error, std::ostream* out)
{
    *out << "LLMError(kind " << int(error.kind()) << ", status " << error.status() << ", "
         << ::testing::PrintToString(error.text().toStdString()) << ')';
}

namespace LLMEvents {

inline void PrintTo(const Text& event, std::ostream* out)
{
    *out << "Text(" << ::testing::PrintToString(event.text.toStdString()) << ')';
}
inline void PrintTo(const Reasoning& event, std::ostream* out)
{
    *out << "Reasoning(" << ::testing::PrintToString(event.text.toStdString()) << ')';
}
inline void PrintTo(const ToolCall& event, std::ostream* out)
{
    *out << "ToolCall(" << event.name.toStdString() << ')';
}
// The busy mark follows the quoted message and appears only if serviceBusy is set, as in
// Retrying(2, 5s, "wait", busy).
inline void PrintTo(const Retrying& event, std::ostream* out)
{
    *out << "Retrying(" << event.attempt << ", " << event.delaySeconds << "s, "
         << ::testing::PrintToString(event.message.toStdString())
         << (event.serviceBusy ? ", busy" : "") << ')';
}

} // namespace LLMEvents

namespace testing {

// Malformed JSON is reported as a non-fatal failure and gives an empty object, because the ASSERT
// macros can't be used in a function that returns a value.
inline QJsonObject jsonObject(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

} // namespace testing
} // namespace wendroft
