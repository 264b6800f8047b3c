#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <variant>

namespace wendroft {

// What a verbatim block holds; the raw values are the model's stored names.
enum class RawKind { Html, FrontMatter, Math, Definition, Other };
QString rawValue(RawKind kind);
std::optional<RawKind> rawKind(QStringView rawValue); // exact, case-sensitive

// A table column's alignment; the raw values are stored: never renumber.
enum class ColumnAlign { None = 0, Left = 1, Center = 2, Right = 3 };
constexpr int rawValue(ColumnAlign align)
{
    return int(align);
}
std::optional<ColumnAlign> columnAlign(int rawValue);

// The innermost block kind of one paragraph. A block of several lines or cells is several
// paragraphs whose leaves share the block's id.
class Leaf
{
public:
    struct Heading
    {
        int level = 1; // 1 to 6
        friend bool operator==(const Heading&, const Heading&) = default;
    };
    struct Code
    {
        int id = 0;
        QString info;
        friend bool operator==(const Code&, const Code&) = default;
    };
    struct Cell
    {
        int table = 0; // the table's id
        int row = 0; // 0 is the header row
        int col = 0;
        int cols = 1;
        ColumnAlign align = ColumnAlign::None;
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    struct Raw
    {
        int id = 0;
        RawKind kind = RawKind::Other;
        friend bool operator==(const Raw&, const Raw&) = default;
    };
    struct Paragraph
    {
        friend bool operator==(const Paragraph&, const Paragraph&) = default;
    };
    struct Divider
    {
        friend bool operator==(const Divider&, const Divider&) = default;
    };
    // In the order of Value's alternatives.
    enum class Type { Heading, Code, Cell, Raw, Paragraph, Divider };
    using Value = std::variant<Heading, Code, Cell, Raw, Paragraph, Divider>;

    Leaf() = default; // a paragraph
    Leaf(Heading value)
        : m_value(value)
    { }
    Leaf(Code value)
        : m_value(std::move(value))
    { }
    Leaf(Cell value)
        : m_value(value)
    { }
    Leaf(Raw value)
        : m_value(value)
    { }
    Leaf(Paragraph value)
        : m_value(value)
    { }
    Leaf(Divider value)
        : m_value(value)
    { }

    Type type() const { return Type(m_value.index()); }
    const Value& value() const { return m_value; }
    template <typename T> const T* as() const { return std::get_if<T>(&m_value); }
    template <typename T> bool is() const { return std::holds_alternative<T>(m_value); }

    friend bool operator==(const Leaf&, const Leaf&) = default;
    std::size_t hash() const;
    QString description() const; // for diagnostics only

private:
    Value m_value { Paragraph {} };
};

} // namespace wendroft
