#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace wendroft {

// The languages the code-block corner offers, and how a fence's info string maps to them. Pure,
// apart from the localized name of plain text.
namespace CodeLanguage {

struct Entry
{
    const char* id;
    const char* name;
};
// In menu order.
extern const std::array<Entry, 37> all;

// The info's first word (split at spaces and tabs only), lower case; "" when there is none.
QString firstWord(QStringView info);
// The entry the info selects, directly or through an alias the highlighter knows.
std::optional<QString> selectedID(QStringView info);
// The entry's name, else the info's first word as written, else the plain-text name.
QString displayName(QStringView info);
// The info with its first word replaced by id; whatever followed it stays.
QString infoReplacingLanguage(QStringView info, QStringView id);

} // namespace CodeLanguage

} // namespace wendroft
