/*
 * Reads the JSON arguments of a tool call leniently, since models often send a number as text or a
 * flag as a word. parse turns the text into an object or an error the model can act on. problem
 * then checks the values against the tool's definition, using the same getters by which values are
 * read, so both agree on what counts as given. The getters return nullopt for a missing key and
 * for a value they cannot convert.
 */
#include "AI/Core/ToolArgs.h"

#include "AI/Core/UnicodeText.h"
#include "Markdown/LineText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

// Unpaired surrogates have no UTF-8 form.
bool isEncodable(QStringView text)
{
    // A high surrogate followed by a low one is a valid pair and is skipped as a unit; any other
    // surrogate fails.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

bool isIntegral(const QJsonValue& number)
{
    // toVariant gives LongLong for a number held as a 64-bit integer and Double for others, so
    // large integers are told apart without a detour through double.
    return number.toVariant().typeId() == QMetaType::LongLong;
}

// Accepts any single value as text: 42 gives "42", 0.1 gives "0.1" and true gives "1". Null,
// arrays, objects and missing values give nullopt.
std::optional<QString> textOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        if (isIntegral(value))
            return QString::number(value.toInteger());
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? u"1"_s : u"0"_s;
    default:
        return std::nullopt;
    }
}

std::optional<qint64> integerOf(QStringView text)
{
    const QStringView digits = trimmedLine(text);
    const qsizetype start = !digits.isEmpty() && (digits[0] == u'+' || digits[0] == u'-') ? 1 : 0;
    if (digits.size() == start)
        return std::nullopt;
    // Only ASCII digits pass after the optional sign: " -7 " gives -7, while "12.5" and a lone "-"
    // give nullopt.
    for (const QChar c : digits.sliced(start)) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok); // false on overflow
    return ok ? std::optional(value) : std::nullopt;
}

// Models sometimes escape the line breaks of a long text twice, sending backslash-n.
QString repairedText(const QString& value)
{
    // All three signs are needed, because a short text or a single backslash-n may be meant
    // literally, as in a file path or a line of code. One real line break shows that the text was
    // escaped correctly.
    if (value.contains(u'\n') || value.count(u"\\n"_s) < 2
        || UnicodeText::characterCount(value) < 40)
        return value;
    QString repaired = value;
    repaired.replace(u"\\n"_s, u"\n"_s);
    repaired.replace(u"\\t"_s, u"\t"_s);
    return repaired;
}

} // namespace

std::expected<ToolArgs, ToolFailure> ToolArgs::parse(const QString& text)
{
    const QStringView trimmed = UnicodeText::trimmedWhitespaceAndNewlines(text);
    // A call without arguments is valid here; problem reports whatever the tool requires.
    if (trimmed.isEmpty())
        return ToolArgs();
    // Must come before toUtf8(), which would replace an unpaired surrogate without reporting it.
    if (!isEncodable(trimmed))
        return std::unexpected(ToolFailure { u"Arguments are not valid UTF-8."_s });
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        return std::unexpected(ToolFailure { u"Arguments are not valid JSON ("_s
            + error.errorString()
            + u"). Send a complete JSON object; strings must escape newlines as \\n and quotes as "
              u"\\\". If the text is long, your reply may have been cut off: split the work into "
              u"several smaller edits."_s });
    }
    if (!document.isObject())
        return std::unexpected(ToolFailure { u"Arguments must be a JSON object."_s });
    return ToolArgs(document.object());
}

std::optional<QString> ToolArgs::string(const QString& key) const
{
    return textOf(m_values.value(key));
}

std::optional<QString> ToolArgs::nonEmptyString(const QString& key) const
{
    std::optional<QString> value = string(key);
    // Trimming serves the test alone; the value is returned with its white space.
    if (value && UnicodeText::trimmedWhitespaceAndNewlines(*value).isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QString> ToolArgs::text(const QString& key) const
{
    // Meant for long texts, as it may rewrite backslash sequences; string() returns the value
    // untouched.
    return string(key).transform(repairedText);
}

std::optional<qint64> ToolArgs::integer(const QString& key) const
{
    const QJsonValue value = m_values.value(key);
    if (value.isString())
        return integerOf(value.toString());
    if (!value.isDouble())
        return std::nullopt;
    if (isIntegral(value))
        return value.toInteger();
    // Beyond ±2^63 a number has no 64-bit integer value.
    constexpr double kLimit = 9223372036854775808.0;
    // Fractions are cut toward zero: 3.7 gives 3 and -3.7 gives -3. The same number sent as the
    // string "3.7" is refused by integerOf.
    const double truncated = std::trunc(value.toDouble());
    // The lower limit is included because -2^63 fits in qint64, the upper one is not because 2^63
    // does not. Written as a negation, the test also turns away NaN.
    if (!(truncated >= -kLimit && truncated < kLimit))
        return std::nullopt;
    return qint64(truncated);
}

std::optional<bool> ToolArgs::boolean(const QString& key) const
{
    const QJsonValue value = m_values.value(key);
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0;
    case QJsonValue::String: {
        // Case does not matter, so "True" and "YES" count. Other words give nullopt and not false,
        // so that a typing error is not taken for a "no".
        const QString word = value.toString().toLower();
        if (word == u"true" || word == u"yes" || word == u"1")
            return true;
        if (word == u"false" || word == u"no" || word == u"0")
            return false;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<ToolFailure> ToolArgs::problem(const ToolDefinition& tool) const
{
    using Given = ToolDefinition::Given;
    // Missing members become an empty object or array, so a tool without them has no allowed lists
    // and no required names.
    const QJsonObject schemas = tool.parameters.value(u"properties"_s).toObject();
    const QJsonArray required = tool.parameters.value(u"required"_s).toArray();
    for (const ToolDefinition::Property& property : tool.properties) {
        const QJsonArray allowed
            = schemas.value(property.name).toObject().value(u"enum"_s).toArray();
        const bool isRequired = required.contains(property.name);
        if (!allowed.isEmpty()) {
            const std::optional<QString> value = nonEmptyString(property.name);
            // An optional value may be absent or blank, but one that is given must be in the list.
            // The comparison lower-cases the value, so "Append" passes for "append"; the stored
            // value keeps its case.
            if ((value || isRequired) && !(value && allowed.contains(value->toLower()))) {
                QStringList names;
                for (const QJsonValue& name : allowed)
                    names.append(name.toString());
                return ToolFailure { property.name + u" must be one of: "_s + names.join(u", "_s)
                    + u"."_s };
            }
            continue;
        }
        // Optional properties without a list of allowed values are not checked, whatever their
        // type.
        if (!isRequired)
            continue;
        // Being given means that the matching getter can read the value: "12" satisfies an
        // integer, "twelve" does not. For text, NonBlank refuses "  ", NonEmpty accepts it but
        // refuses "", and otherwise even "" will do.
        bool given = false;
        if (property.type == u"integer")
            given = integer(property.name).has_value();
        else if (property.type == u"boolean")
            given = boolean(property.name).has_value();
        else if (property.given == Given::NonBlank)
            given = nonEmptyString(property.name).has_value();
        else if (property.given == Given::NonEmpty)
            given = !text(property.name).value_or(QString()).isEmpty();
        else
            given = string(property.name).has_value();
        // The first problem ends the check, in the order of tool.properties, so the model hears of
        // one at a time.
        if (!given) {
            return ToolFailure { property.whenMissing.isEmpty() ? property.name + u" is required."_s
                                                                : property.whenMissing };
        }
    }
    return std::nullopt;
}

} // namespace wendroft
