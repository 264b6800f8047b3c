#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace wendroft {

// The kinds of callout, in their listing order; the raw values are the lower-case names.
enum class CalloutKind { Note, Tip, Important, Warning, Caution };
inline constexpr std::array<CalloutKind, 5> kAllCalloutKinds { CalloutKind::Note, CalloutKind::Tip,
    CalloutKind::Important, CalloutKind::Warning, CalloutKind::Caution };
QString rawValue(CalloutKind kind);
std::optional<CalloutKind> calloutKind(QStringView rawValue); // exact, case-sensitive

// A list item's kind. A task item sits in a bullet or an ordered list (the container's marker
// tells which); checked is false for every other kind, so equality compares the whole value.
class ItemKind
{
public:
    enum class Type { Task, Bullet, Ordered };

    static constexpr ItemKind task(bool checked) { return { Type::Task, checked }; }
    static constexpr ItemKind bullet() { return { Type::Bullet, false }; }
    static constexpr ItemKind ordered() { return { Type::Ordered, false }; }

    constexpr Type type() const { return m_type; }
    constexpr bool isTask() const { return m_type == Type::Task; }
    constexpr bool isChecked() const { return m_checked; }
    friend constexpr bool operator==(ItemKind, ItemKind) = default;

private:
    constexpr ItemKind(Type type, bool checked)
        : m_type(type)
        , m_checked(checked)
    { }
    Type m_type;
    bool m_checked;
};

// A quote, callout or list item around paragraphs. It is not a paragraph itself: every paragraph
// inside it carries an equal Container in its chain, and equal ids mean the same container.
struct Container
{
    // callout(CalloutKind), item(ItemKind) or quote; the unused payload keeps a fixed value.
    class Kind
    {
    public:
        enum class Type { Callout, Item, Quote };

        static constexpr Kind callout(CalloutKind kind)
        {
            return { Type::Callout, kind, ItemKind::bullet() };
        }
        static constexpr Kind item(ItemKind kind)
        {
            return { Type::Item, CalloutKind::Note, kind };
        }
        static constexpr Kind quote()
        {
            return { Type::Quote, CalloutKind::Note, ItemKind::bullet() };
        }

        constexpr Type type() const { return m_type; }
        constexpr bool isCallout() const { return m_type == Type::Callout; }
        constexpr bool isItem() const { return m_type == Type::Item; }
        constexpr bool isQuote() const { return m_type == Type::Quote; }
        constexpr std::optional<CalloutKind> callout() const
        {
            return isCallout() ? std::optional(m_callout) : std::nullopt;
        }
        constexpr std::optional<ItemKind> item() const
        {
            return isItem() ? std::optional(m_item) : std::nullopt;
        }
        friend constexpr bool operator==(Kind, Kind) = default;
        QString description() const; // for diagnostics only

    private:
        constexpr Kind(Type type, CalloutKind callout, ItemKind item)
            : m_type(type)
            , m_callout(callout)
            , m_item(item)
        { }
        Type m_type;
        CalloutKind m_callout;
        ItemKind m_item;
    };

    int id = 0; // from BlockID::next()
    Kind kind = Kind::quote();
    // A list's marker as written before its first item: '-', '*' or '+' for bullets, '.' or ')'
    // for ordered lists; '-' for quotes and callouts.
    QChar marker = u'-';
    int start = 1; // an ordered list's first number; 1 otherwise
    bool loose = false;

    friend bool operator==(const Container&, const Container&) = default;
    std::size_t hash() const;
};

} // namespace wendroft
