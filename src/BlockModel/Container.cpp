/*
 * Maps callout kinds to names and back through one table, and gives containers a hash and a
 * diagnostic text. rawValue() indexes the table by the enum value and calloutKind() compares
 * against the same slots, so a new or moved enumerator must change the table too.
 */
#include "BlockModel/Container.h"

#include <QHashFunctions>

namespace wendroft {

namespace {

// In the order of CalloutKind.
constexpr std::array<const char16_t*, 5> kCalloutNames { u"note", u"tip", u"important", u"warning",
    u"caution" };

} // namespace

QString rawValue(CalloutKind kind)
{
    return QString::fromUtf16(kCalloutNames[std::size_t(kind)]);
}

std::optional<CalloutKind> calloutKind(QStringView rawValue)
{
    for (const CalloutKind kind : kAllCalloutKinds) {
        if (rawValue == QStringView(kCalloutNames[std::size_t(kind)]))
            return kind;
    }
    return std::nullopt;
}

QString Container::Kind::description() const
{
    if (isCallout())
        return QStringLiteral("callout(%1)").arg(rawValue(m_callout));
    if (isQuote())
        return QStringLiteral("quote");
    // Callouts and quotes have returned, so m_item is the real payload from here on.
    if (m_item.isTask())
        return m_item.isChecked() ? QStringLiteral("item(task(checked: true))")
                                  : QStringLiteral("item(task(checked: false))");
    return m_item.type() == ItemKind::Type::Bullet ? QStringLiteral("item(bullet)")
                                                   : QStringLiteral("item(ordered)");
}

std::size_t Container::hash() const
{
    const std::optional<CalloutKind> callout = kind.callout();
    const std::optional<ItemKind> item = kind.item();
    // An absent payload enters the hash as -1, which no enumerator equals; the fields are those
    // that equality compares.
    return qHashMulti(0, id, int(kind.type()), callout ? int(*callout) : -1,
        item ? int(item->type()) : -1, item && item->isChecked(), marker, start, loose);
}

} // namespace wendroft
