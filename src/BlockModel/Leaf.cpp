/*
 * Converts raw kinds and column alignments from and to their stored forms, and gives a leaf its
 * hash and diagnostic text. hash() and description() both visit the variant and choose a branch by
 * the type of the active alternative. A new alternative needs its own branch in each, because the
 * final else would give it payload 0 and call it a divider.
 */
#include "BlockModel/Leaf.h"

#include <QHashFunctions>

#include <array>

namespace wendroft {

namespace {

constexpr std::array<std::pair<RawKind, const char16_t*>, 5> kRawKindNames { {
    { RawKind::Html, u"html" },
    { RawKind::FrontMatter, u"frontMatter" },
    { RawKind::Math, u"math" },
    { RawKind::Definition, u"definition" },
    { RawKind::Other, u"other" },
} };

} // namespace

QString rawValue(RawKind kind)
{
    // The table lists the kinds in declaration order.
    return QString::fromUtf16(kRawKindNames[std::size_t(kind)].second);
}

std::optional<RawKind> rawKind(QStringView rawValue)
{
    for (const auto& [kind, name] : kRawKindNames) {
        if (rawValue == QStringView(name))
            return kind;
    }
    return std::nullopt;
}

std::optional<ColumnAlign> columnAlign(int rawValue)
{
    // The enumerators run from 0 to 3 without a gap, so a range check is enough before the cast: 3
    // gives Right, while 4 and -1 give nullopt.
    if (rawValue < int(ColumnAlign::None) || rawValue > int(ColumnAlign::Right))
        return std::nullopt;
    return ColumnAlign(rawValue);
}

std::size_t Leaf::hash() const
{
    // Each branch hashes all the fields its struct compares, so equal leaves get equal hashes; a
    // field added to a struct belongs here too.
    const std::size_t payload = std::visit(
        [](const auto& leaf) -> std::size_t {
            using T = std::decay_t<decltype(leaf)>;
            if constexpr (std::is_same_v<T, Heading>)
                return qHash(leaf.level);
            else if constexpr (std::is_same_v<T, Code>)
                return qHashMulti(0, leaf.id, leaf.info);
            else if constexpr (std::is_same_v<T, Cell>)
                return qHashMulti(0, leaf.table, leaf.row, leaf.col, leaf.cols, int(leaf.align));
            else if constexpr (std::is_same_v<T, Raw>)
                return qHashMulti(0, leaf.id, int(leaf.kind));
            else
                return 0;
        },
        m_value);
    // The index tells apart alternatives with the same payload: a paragraph and a divider both
    // have 0, but indexes 4 and 5.
    return qHashMulti(0, m_value.index(), payload);
}

QString Leaf::description() const
{
    return std::visit(
        [](const auto& leaf) -> QString {
            using T = std::decay_t<decltype(leaf)>;
            // The info of a code leaf is filled in last, since a later arg() would replace a "%1"
            // inside it.
            if constexpr (std::is_same_v<T, Heading>)
                return QStringLiteral("heading(%1)").arg(leaf.level);
            else if constexpr (std::is_same_v<T, Code>)
                return QStringLiteral("code(id: %1, info: \"%2\")").arg(leaf.id).arg(leaf.info);
            else if constexpr (std::is_same_v<T, Cell>)
                return QStringLiteral("cell(table: %1, row: %2, col: %3, cols: %4, align: %5)")
                    .arg(leaf.table)
                    .arg(leaf.row)
                    .arg(leaf.col)
                    .arg(leaf.cols)
                    .arg(rawValue(leaf.align));
            else if constexpr (std::is_same_v<T, Raw>)
                return QStringLiteral("raw(id: %1, kind: %2)")
                    .arg(leaf.id)
                    .arg(rawValue(leaf.kind));
            else if constexpr (std::is_same_v<T, Paragraph>)
                return QStringLiteral("paragraph");
            else
                return QStringLiteral("divider");
        },
        m_value);
}

} // namespace wendroft
