/*
 * Checks how tool arguments are read from the JSON text of a call: parsing the text into one
 * object, reading single values by key with tolerant type conversion, and checking the object
 * against a tool's schema. Most tests are tables that wrap one value under the key "k", read it
 * through one accessor and compare optionals, where nullopt means that the value can't be used.
 * Failure messages of the parser are compared with golden files or by their beginning. ASSERT
 * lines come before code that dereferences a result or asks for its error, which would be
 * undefined in the other state.
 */
#include "AI/Core/ToolArgs.h"

#include "AI/Core/AITestSupport.h"

#include <QJsonArray>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// Builds the arguments from an object instead of from text, so a failing accessor test points at
// the accessor and not at the parser.
ToolArgs argsWith(const QJsonValue& value)
{
    return ToolArgs(QJsonObject { { u"k"_s, value } });
}

TEST(ToolArgs, BlankTextParsesToEmptyArguments)
{
    // U+2028 isn't whitespace in JSON, so the second text would fail in a JSON reader; blank text
    // has to be recognised by Unicode rules before it gets there.
    for (const QString& text : { u""_s, u" \n\t\r\n \u2028"_s }) {
        const auto args = ToolArgs::parse(text);
        ASSERT_TRUE(args);
        EXPECT_TRUE(args->isEmpty());
    }
    const auto object = ToolArgs::parse(u"\n {\"path\": \"a.md\", \"n\": 2}\n"_s);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->string(u"path"_s), u"a.md"_s);
}

TEST(ToolArgs, ParseFailuresCarryTheirExactMessages)
{
    struct Case
    {
        QString text;
        const char* golden;
    };
    // The first text breaks off inside the object and is a syntax error. The arrays are valid JSON
    // but not objects, even when they hold one. A high surrogate with no low one after it has no
    // UTF-8 form, so that text gets a message of its own rather than a syntax error.
    const Case cases[] = {
        { u"{\"a\": 1"_s, "Core/messages/ToolArgsInvalidJson.txt" },
        { u"[]"_s, "Core/messages/ToolArgsNotObject.txt" },
        { u"[{\"a\": 1}]"_s, "Core/messages/ToolArgsNotObject.txt" },
        { u"{\"a\": \""_s + QChar(0xD800) + u"\"}"_s, "Core/messages/ToolArgsNotUtf8.txt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const auto args = ToolArgs::parse(c.text);
        ASSERT_FALSE(args);
        EXPECT_EQ(args.error().message, testing::golden(QString::fromUtf8(c.golden)));
    }
    // Bare values are no JSON document for the reader.
    for (const QString& text : { u"null"_s, u"3"_s, u"\"text\""_s }) {
        SCOPED_TRACE(text.toStdString());
        const auto args = ToolArgs::parse(text);
        ASSERT_FALSE(args);
        // Only the beginning is compared, which leaves the detail inside the parentheses free to
        // differ from value to value.
        EXPECT_TRUE(args.error().message.startsWith(u"Arguments are not valid JSON ("_s));
    }
}

TEST(ToolArgs, IntegerReadsNumbersAndStrictDecimalStrings)
{
    struct Case
    {
        const char* name;
        QJsonValue value;
        std::optional<qint64> integer;
    };
    // Strings may have spaces or tabs around them and one sign, then ASCII digits only; a line
    // feed at the end already makes "12" unusable. Numbers lose their fraction toward zero: -7.9
    // gives -7, where rounding down would give -8. Twenty nines exceed the qint64 maximum of
    // 9223372036854775807, and 1e300 does too, so both give nullopt instead of a clamped or
    // wrapped value. A boolean isn't taken for 0 or 1.
    const Case cases[] = {
        { "BlanksAround", u" 42 "_s, 42 },
        { "TabsAround", u"\t12\t"_s, 12 },
        { "PlusSign", u"+7"_s, 7 },
        { "MinusZero", u"-0"_s, 0 },
        { "Negative", u"-15"_s, -15 },
        { "BlankInside", u"4 2"_s, std::nullopt },
        { "FractionString", u"1.5"_s, std::nullopt },
        { "EmptyString", u""_s, std::nullopt },
        { "LoneSign", u"-"_s, std::nullopt },
        { "LineBreakIsNotTrimmed", u"12\n"_s, std::nullopt },
        { "OtherScriptDigits", u"\u0661\u0662"_s, std::nullopt },
        { "OverflowingString", u"99999999999999999999"_s, std::nullopt },
        { "Boolean", true, std::nullopt },
        { "Null", QJsonValue::Null, std::nullopt },
        { "Fraction", 7.9, 7 },
        { "NegativeFraction", -7.9, -7 },
        { "WholeNumber", 12, 12 },
        { "HugeNumber", 1e300, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(argsWith(c.value).integer(u"k"_s), c.integer);
    }
    // A missing key reads the same as an explicit null.
    EXPECT_EQ(ToolArgs().integer(u"k"_s), std::nullopt);
}

TEST(ToolArgs, BooleanReadsWordsNumbersAndBooleans)
{
    struct Case
    {
        const char* name;
        QJsonValue value;
        std::optional<bool> boolean;
    };
    // Words match in any case but aren't trimmed, unlike integers: " true" is refused where " 42 "
    // is read. Numbers go by zero or not zero, so 2 is true although only "1" and "0" are shown to
    // work as digit strings. An unknown word such as "on" gives nullopt rather than false.
    const Case cases[] = {
        { "Yes", u"Yes"_s, true },
        { "UpperTrue", u"TRUE"_s, true },
        { "One", u"1"_s, true },
        { "Zero", u"0"_s, false },
        { "No", u"no"_s, false },
        { "False", u"False"_s, false },
        { "LeadingBlank", u" true"_s, std::nullopt },
        { "On", u"on"_s, std::nullopt },
        { "NumberZero", 0, false },
        { "NumberTwo", 2, true },
        { "Boolean", false, false },
        { "Null", QJsonValue::Null, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing optionals keeps a value of false apart from no value at all.
        EXPECT_EQ(argsWith(c.value).boolean(u"k"_s), c.boolean);
    }
}

TEST(ToolArgs, StringWritesNumbersAndBooleansAsText)
{
    struct Case
    {
        const char* name;
        QJsonValue value;
        std::optional<QString> string;
    };
    // Booleans become "1" and "0", not "true" and "false", and a whole double loses its decimal
    // point: 3.0 gives "3". Arrays and objects aren't serialised; like null, they count as no
    // string.
    const Case cases[] = {
        { "String", u"a.md"_s, u"a.md"_s },
        { "Integer", 2, u"2"_s },
        { "Fraction", 2.5, u"2.5"_s },
        { "WholeDouble", 3.0, u"3"_s },
        { "True", true, u"1"_s },
        { "False", false, u"0"_s },
        { "Null", QJsonValue::Null, std::nullopt },
        { "Array", QJsonArray { 1 }, std::nullopt },
        { "Object", QJsonObject {}, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(argsWith(c.value).string(u"k"_s), c.string);
    }
    EXPECT_EQ(ToolArgs().string(u"k"_s), std::nullopt);
}

TEST(ToolArgs, NonEmptyStringIsAbsentForBlankValuesOnly)
{
    // Blank includes line feeds and the ideographic space U+3000.
    EXPECT_EQ(argsWith(u"  "_s).nonEmptyString(u"k"_s), std::nullopt);
    EXPECT_EQ(argsWith(u"\n\u3000"_s).nonEmptyString(u"k"_s), std::nullopt);
    // The blank test doesn't trim the result: surrounding spaces reach the caller.
    EXPECT_EQ(argsWith(u" a "_s).nonEmptyString(u"k"_s), u" a "_s);
    // Blankness is judged on the converted text, so the number 0 is present as "0".
    EXPECT_EQ(argsWith(0).nonEmptyString(u"k"_s), u"0"_s);
}

TEST(ToolArgs, TextUndoesDoubleEscapedLineBreaksInLongValues)
{
    // Brings the nine characters of the tab case to exactly 40.
    const QString filler(31, u'x');
    struct Case
    {
        const char* name;
        QString value;
        QString text;
    };
    // In these literals \\n is two characters, a backslash and an n. Conversion needs at least 40
    // characters and two such sequences: 7 + 32 = 39 stays as it is, 7 + 33 = 40 is converted, and
    // one sequence in 4 + 36 = 40 isn't enough. Once line breaks are converted, \\t becomes a tab
    // as well.
    const Case cases[] = {
        { "ThirtyNineCharacters", u"a\\nb\\nc"_s + QString(32, u'x'),
            u"a\\nb\\nc"_s + QString(32, u'x') },
        { "OneSequence", u"a\\nb"_s + QString(36, u'x'), u"a\\nb"_s + QString(36, u'x') },
        { "TwoSequences", u"a\\nb\\nc"_s + QString(33, u'x'), u"a\nb\nc"_s + QString(33, u'x') },
        { "TabsFollowLineBreaks", u"a\\n\\tb\\nc"_s + filler, u"a\n\tb\nc"_s + filler },
        { "RealLineBreakKeepsAll", u"a\\nb\\nc\n"_s + filler, u"a\\nb\\nc\n"_s + filler },
        // Forty user-perceived characters, far more UTF-16 units.
        { "CountsCharacters", u"\\n\\n"_s + QString(35, u'x') + u"👍🏽"_s,
            u"\n\n"_s + QString(35, u'x') + u"👍🏽"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(argsWith(c.value).text(u"k"_s), c.text);
    }
    // One x fewer makes 4 + 34 + 1 = 39 characters, but still 42 UTF-16 units, so a count in units
    // would wrongly convert this value.
    EXPECT_EQ(argsWith(u"\\n\\n"_s + QString(34, u'x') + u"👍🏽"_s).text(u"k"_s),
        u"\\n\\n"_s + QString(34, u'x') + u"👍🏽"_s);
}

TEST(ToolArgs, ProblemNamesTheFirstPropertyTheSchemaRequiresAndTheCallLacks)
{
    using Given = ToolDefinition::Given;
    // Each required property shows another degree of strictness: name must not be blank, body may
    // be blank but not empty, extra only has to be there and brings its own message, and line must
    // be readable as an integer. mode may be left out, but a given value must be in its list.
    const ToolDefinition tool = ToolDefinition::make(u"t"_s, u"A tool."_s,
        {
            { u"name"_s, u"string"_s, u"Not blank."_s },
            { u"body"_s, u"string"_s, u"Not empty."_s, Given::NonEmpty },
            { u"extra"_s, u"string"_s, u"May be empty."_s, Given::Present, u"Give extra."_s },
            { u"line"_s, u"integer"_s, u"A number."_s },
            { u"mode"_s, u"string"_s, u"One of two."_s },
            { u"note"_s, u"string"_s, u"Optional."_s },
        },
        { u"name"_s, u"body"_s, u"extra"_s, u"line"_s },
        { { u"mode"_s, { u"fast"_s, u"slow"_s } } });
    // The second case passes because "7" reads as an integer and "SLOW" matches slow in any case.
    // "two" can't be read, so line counts as missing. The empty object lacks four properties, yet
    // only name is reported.
    const struct
    {
        const char* json;
        std::optional<QString> problem;
    } cases[] {
        { R"({"name": "n", "body": " ", "extra": "", "line": 2})", std::nullopt },
        { R"({"name": "n", "body": " ", "extra": "", "line": "7", "mode": "SLOW"})", std::nullopt },
        { R"({"body": "b", "extra": "", "line": 2})", u"name is required."_s },
        { R"({"name": " \n ", "body": "b", "extra": "", "line": 2})", u"name is required."_s },
        { R"({"name": "n", "body": "", "extra": "", "line": 2})", u"body is required."_s },
        { R"({"name": "n", "body": "b", "line": 2})", u"Give extra."_s },
        { R"({"name": "n", "body": "b", "extra": "", "line": "two"})", u"line is required."_s },
        { R"({"name": "n", "body": "b", "extra": "", "line": 2, "mode": "medium"})",
            u"mode must be one of: fast, slow."_s },
        { R"({})", u"name is required."_s },
    };
    for (const auto& c : cases) {
        const auto args = ToolArgs::parse(QString::fromUtf8(c.json));
        ASSERT_TRUE(args) << c.json;
        const std::optional<ToolFailure> problem = args->problem(tool);
        // Reduces the failure to its message, so that nullopt stands for a call without a problem.
        EXPECT_EQ(problem ? std::optional(problem->message) : std::nullopt, c.problem) << c.json;
    }
}

} // namespace
} // namespace wendroft
