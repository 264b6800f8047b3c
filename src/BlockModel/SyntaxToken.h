#pragma once

#include "BlockModel/AttributeKeys.h"
#include "Platform/Text/TextRange.h"

#include <QLatin1StringView>
#include <QString>

#include <optional>

namespace wendroft {

// Token classes of highlighted code. The raw values are stored in kTokenAttribute: never renumber.
enum class TokenKind {
    Comment = 1,
    String = 2,
    Number = 3,
    Keyword = 4,
    Literal = 5,
    Type = 6,
    Function = 7,
    Property = 8,
    Tag = 9,
    Meta = 10,
    Inserted = 11,
    Deleted = 12,
};

constexpr int rawValue(TokenKind kind) noexcept
{
    return static_cast<int>(kind);
}

// The kind with this raw value, or nothing outside 1...12.
constexpr std::optional<TokenKind> tokenKindFromRawValue(int raw) noexcept
{
    if (raw < rawValue(TokenKind::Comment) || raw > rawValue(TokenKind::Deleted))
        return std::nullopt;
    return static_cast<TokenKind>(raw);
}

// The lower-case name of a kind; exported HTML uses it in its class names ("tok-" + name).
constexpr QLatin1StringView tokenKindName(TokenKind kind) noexcept
{
    switch (kind) {
    case TokenKind::Comment:
        return QLatin1StringView("comment");
    case TokenKind::String:
        return QLatin1StringView("string");
    case TokenKind::Number:
        return QLatin1StringView("number");
    case TokenKind::Keyword:
        return QLatin1StringView("keyword");
    case TokenKind::Literal:
        return QLatin1StringView("literal");
    case TokenKind::Type:
        return QLatin1StringView("type");
    case TokenKind::Function:
        return QLatin1StringView("function");
    case TokenKind::Property:
        return QLatin1StringView("property");
    case TokenKind::Tag:
        return QLatin1StringView("tag");
    case TokenKind::Meta:
        return QLatin1StringView("meta");
    case TokenKind::Inserted:
        return QLatin1StringView("inserted");
    case TokenKind::Deleted:
        return QLatin1StringView("deleted");
    }
    return {};
}

// One highlighted stretch of a code text; the range is in UTF-16 units of that text.
struct SyntaxToken
{
    TextRange range;
    TokenKind kind = TokenKind::Comment;

    friend constexpr bool operator==(SyntaxToken, SyntaxToken) = default;
};

} // namespace wendroft
