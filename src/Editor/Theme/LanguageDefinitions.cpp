/*
 * Supplies the tables that steer the keyword scanner, one row per language. The first call of
 * languageDefinition() builds them all in a static hash; later calls just look a name up and hand
 * out a pointer into it. Comment markers, quotes and words are views of string literals, so text
 * added here must also live as long as the program. Words are matched one by one without context,
 * which means a listed word is coloured wherever it stands outside comments and strings, even as a
 * variable name.
 */
#include "Editor/Theme/LanguageDefinition.h"

#include <QHash>
#include <QString>

namespace wendroft::syntax {

namespace {

// Built during static initialisation and copied into the rows that use it, so languageDefinition()
// must not be called from another file's static initialiser, which may run earlier.
const std::vector<BlockComment> kSlashStar = { { u"/*", u"*/" } };

// Adjacent literals are joined without a separator, so each piece but the last must end with a
// space; otherwise "enum " and "export" would become the one word "enumexport".
constexpr std::u16string_view kJsKeywords
    = u"async await break case catch class const continue debugger default delete do else enum "
      u"export extends finally for from function if implements import in instanceof interface let "
      u"new of package private protected public return static super switch this throw try typeof "
      u"var void while with yield as readonly abstract declare namespace type keyof get set";
constexpr std::u16string_view kJsLiterals = u"true false null undefined NaN Infinity";

// Shared by "c" and "cpp". Words that only C++ reserves belong in the "cpp" row, or a C variable
// named "class" would be coloured as a keyword.
constexpr std::u16string_view kCKeywords
    = u"auto break case const continue default do else enum extern for goto if inline register "
      u"restrict return sizeof static struct switch typedef union volatile while";
// Lookups take one word at a time, so "unsigned long" needs no entry of its own: both words are
// found separately.
constexpr std::u16string_view kCTypes
    = u"int long short char float double void unsigned signed size_t ssize_t bool uint8_t "
      u"uint16_t uint32_t uint64_t int8_t int16_t int32_t int64_t";

// Each row: line comments, block comments, quotes, multi-line quotes, flags, then the keyword,
// type and literal words. The "cpp" words include those of the Objective-C dialects its aliases
// cover.
QHash<QString, LanguageDefinition> makeDefinitions()
{
    // Inserting a name a second time replaces the earlier row, so each language needs a name of
    // its own.
    QHash<QString, LanguageDefinition> definitions;
    // Only the backtick may span lines. A template string becomes a single string token, with any
    // "${...}" inside it.
    definitions.insert(QStringLiteral("js"),
        { { u"//" }, kSlashStar, u"\"'", u"`", LanguageFlag::CapitalizedTypes,
            WordTable({ kJsKeywords }, {}, { kJsLiterals }) });
    // "void" is both a keyword here and a type; classify() asks for keywords first, so it is
    // coloured as a keyword. Decorators make "@Component" meta, which the "js" row does not do.
    definitions.insert(QStringLiteral("ts"),
        { { u"//" }, kSlashStar, u"\"'", u"`",
            LanguageFlag::CapitalizedTypes | LanguageFlag::Decorators,
            WordTable({ kJsKeywords },
                { u"string number boolean any unknown never object symbol bigint void" },
                { kJsLiterals }) });
    // The decorator rule runs before the word rule, so "@interface" is meta as a whole, while
    // "interface" alone is a keyword.
    definitions.insert(QStringLiteral("java"),
        { { u"//" }, kSlashStar, u"\"'", {},
            LanguageFlag::CapitalizedTypes | LanguageFlag::Decorators,
            WordTable(
                { u"abstract assert break case catch class const continue default do else enum "
                  u"extends final finally for goto if implements import instanceof interface "
                  u"native new package private protected public return static strictfp super "
                  u"switch synchronized this throw throws transient try void volatile while var "
                  u"record sealed permits yield" },
                { u"int long short byte char float double boolean" }, { u"true false null" }) });
    // No types are listed because CapitalizedTypes finds "Int" and "String" by their spelling.
    definitions.insert(QStringLiteral("kotlin"),
        { { u"//" }, kSlashStar, u"\"'", {},
            LanguageFlag::CapitalizedTypes | LanguageFlag::Decorators,
            WordTable(
                { u"as break class continue do else for fun if in interface is object package "
                  u"return super this throw try typealias val var when while by catch "
                  u"constructor dynamic finally import init where abstract annotation companion "
                  u"const data enum external final infix inline inner internal lateinit open "
                  u"operator out override private protected public reified sealed suspend "
                  u"tailrec vararg" },
                {}, { u"true false null" }) });
    // Preprocessor turns a line that starts with "#if" into meta up to its end. A "#" after other
    // text on the line is stepped over, and the name behind it is read as a word. "Self" is
    // listed, so it stays a keyword in spite of its capital.
    definitions.insert(QStringLiteral("swift"),
        { { u"//" }, kSlashStar, u"\"'", {},
            LanguageFlag::CapitalizedTypes | LanguageFlag::Decorators | LanguageFlag::Preprocessor,
            WordTable(
                { u"associatedtype class deinit enum extension fileprivate func import init "
                  u"inout internal let open operator private precedencegroup protocol public "
                  u"rethrows static struct subscript typealias var break case catch continue "
                  u"default defer do else fallthrough for guard if in repeat return throw "
                  u"switch where while as await is super self Self throws try async actor some "
                  u"any final lazy mutating nonmutating override required convenience weak "
                  u"unowned willSet didSet get set indirect" },
                {}, { u"true false nil" }) });
    // The backtick opens strings that may span lines. Lower-case type names have to be listed, and
    // being listed makes "string(x)" a type, not a function.
    definitions.insert(QStringLiteral("go"),
        { { u"//" }, kSlashStar, u"\"'", u"`", LanguageFlag::CapitalizedTypes,
            WordTable(
                { u"break case chan const continue default defer else fallthrough for func go "
                  u"goto if import interface map package range return select struct switch type "
                  u"var" },
                { u"int int8 int16 int32 int64 uint uint8 uint16 uint32 uint64 uintptr float32 "
                  u"float64 complex64 complex128 string bool byte rune error any" },
                { u"true false nil iota" }) });
    // With RustLifetimes set, each single quote goes to characterOrLifetime(), so quoted() is left
    // with the double quote. Preprocessor is not set: in "#[derive(Debug)]" the "#" is stepped
    // over, "derive" becomes a function and "Debug" a type.
    definitions.insert(QStringLiteral("rust"),
        { { u"//" }, kSlashStar, u"\"'", {},
            LanguageFlag::CapitalizedTypes | LanguageFlag::RustLifetimes,
            WordTable(
                { u"as async await break const continue crate dyn else enum extern fn for if "
                  u"impl in let loop match mod move mut pub ref return self Self static struct "
                  u"super trait type unsafe use where while" },
                { u"i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64 bool char str "
                  u"String Vec Option Result Box" },
                { u"true false" }) });
    // A line that starts with "#" is one meta token, including a "//" comment behind the
    // directive. NULL has to be listed, as the capital rule wants a lower-case letter.
    definitions.insert(QStringLiteral("c"),
        { { u"//" }, kSlashStar, u"\"'", {},
            LanguageFlag::CapitalizedTypes | LanguageFlag::Preprocessor,
            WordTable({ kCKeywords }, { kCTypes }, { u"true false NULL" }) });
    // WordTable accepts several texts per class, which lets the shared C words stand beside the
    // additions. Without Decorators the "@" of "@interface" is stepped over and "interface" is
    // found as a keyword.
    definitions.insert(QStringLiteral("cpp"),
        { { u"//" }, kSlashStar, u"\"'", {},
            LanguageFlag::CapitalizedTypes | LanguageFlag::Preprocessor,
            WordTable(
                { kCKeywords,
                    u"alignas alignof and asm catch class constexpr const_cast decltype delete "
                    u"dynamic_cast explicit export friend mutable namespace new noexcept not "
                    u"nullptr operator or private protected public reinterpret_cast static_assert "
                    u"static_cast template this thread_local throw try typeid typename using "
                    u"virtual override final import interface implementation protocol property "
                    u"synthesize selector self super" },
                { kCTypes, u"string vector map set auto id BOOL NSString NSInteger" },
                { u"true false NULL nullptr nil YES NO" }) });
    // Words that are special only in some places, such as "get", "set" and "record", are coloured
    // everywhere, since the table knows no context. "#region" at the start of a line is meta.
    definitions.insert(QStringLiteral("csharp"),
        { { u"//" }, kSlashStar, u"\"'", {},
            LanguageFlag::CapitalizedTypes | LanguageFlag::Preprocessor,
            WordTable(
                { u"abstract as base break case catch checked class const continue default "
                  u"delegate do else enum event explicit extern finally fixed for foreach goto "
                  u"if implicit in interface internal is lock namespace new operator out "
                  u"override params private protected public readonly ref return sealed sizeof "
                  u"stackalloc static struct switch this throw try typeof unchecked unsafe "
                  u"using virtual volatile while var async await record init get set yield" },
                { u"bool byte char decimal double float int long object sbyte short string uint "
                  u"ulong ushort void" },
                { u"true false null" }) });
    // Both "//" and "#" open a line comment. Case matters in this row, so the literals are listed
    // in lower and upper case. "$this" is a property through Variables and needs no entry.
    definitions.insert(QStringLiteral("php"),
        { { u"//", u"#" }, kSlashStar, u"\"'", {},
            LanguageFlag::CapitalizedTypes | LanguageFlag::Variables,
            WordTable(
                { u"abstract and as break callable case catch class clone const continue "
                  u"declare default do echo else elseif empty extends final finally fn for "
                  u"foreach function global goto if implements include include_once instanceof "
                  u"insteadof interface isset list match namespace new or print private "
                  u"protected public readonly require require_once return static switch throw "
                  u"trait try unset use var while xor yield" },
                {}, { u"true false null TRUE FALSE NULL" }) });
    // "Function" is a keyword because the table is asked before the capital rule. "int", "double",
    // "num" and "bool" have no capital and would stay plain if they were not listed.
    definitions.insert(QStringLiteral("dart"),
        { { u"//" }, kSlashStar, u"\"'", {},
            LanguageFlag::CapitalizedTypes | LanguageFlag::Decorators,
            WordTable(
                { u"abstract as assert async await break case catch class const continue "
                  u"covariant default deferred do dynamic else enum export extends extension "
                  u"external factory final finally for Function get hide if implements import "
                  u"in interface is late library mixin new on operator part required rethrow "
                  u"return sealed set show static super switch sync this throw try typedef var "
                  u"void while with yield" },
                { u"int double num bool String List Map Set" }, { u"true false null" }) });
    // Types come from the capital rule alone: "Int" is coloured, but a type parameter such as "A"
    // is too short and stays plain.
    definitions.insert(QStringLiteral("scala"),
        { { u"//" }, kSlashStar, u"\"'", {},
            LanguageFlag::CapitalizedTypes | LanguageFlag::Decorators,
            WordTable(
                { u"abstract case catch class def do else extends final finally for forSome if "
                  u"implicit import lazy match new object override package private protected "
                  u"return sealed super this throw trait try type val var while with yield "
                  u"given using enum then" },
                {}, { u"true false null" }) });
    // TripleQuotes lets a docstring span lines although no multi-line quote is listed.
    // "@app.route" is one meta token, its dot included. "True" and "None" are literals because the
    // table is asked before the capital rule.
    definitions.insert(QStringLiteral("python"),
        { { u"#" }, {}, u"\"'", {},
            LanguageFlag::TripleQuotes | LanguageFlag::CapitalizedTypes | LanguageFlag::Decorators,
            WordTable(
                { u"and as assert async await break class continue def del elif else except "
                  u"finally for from global if import in is lambda nonlocal not or pass raise "
                  u"return try while with yield match case" },
                { u"int str float bool list dict set tuple bytes object self cls" },
                { u"True False None" }) });
    // "puts" and "attr_reader" are methods listed as keywords, so they keep that colour even
    // before "(". The "#" of an interpolation does not open a comment, because the string around
    // it is consumed whole from its opening quote.
    definitions.insert(QStringLiteral("ruby"),
        { { u"#" }, {}, u"\"'", {}, LanguageFlag::CapitalizedTypes,
            WordTable(
                { u"alias and begin break case class def do else elsif end ensure for if in "
                  u"module next not or redo rescue retry return super then undef unless until "
                  u"when while yield require require_relative include extend attr_accessor "
                  u"attr_reader attr_writer puts" },
                {}, { u"true false nil self" }) });
    // In "${#list}" the "#" opens no comment: variable() starts at the "$" and resumes behind the
    // brace. The list also holds common builtins such as "echo" and "cd".
    definitions.insert(QStringLiteral("shell"),
        { { u"#" }, {}, u"\"'", {}, LanguageFlag::Variables,
            WordTable(
                { u"if then else elif fi for while until do done case esac in function select "
                  u"time return exit break continue local export readonly declare unset shift "
                  u"source alias echo cd set trap eval exec" },
                {}, {}) });
    // IgnoreCase folds the scanned word, not the table, so entries must be lower-case: "$True" is
    // looked up as "$true". The literals carry their "$" because variable() looks up the name with
    // it. In "<#" the scan meets the "<" first, so the line marker "#" cannot take over.
    definitions.insert(QStringLiteral("powershell"),
        { { u"#" }, { { u"<#", u"#>" } }, u"\"'", {},
            LanguageFlag::IgnoreCase | LanguageFlag::Variables,
            WordTable(
                { u"begin break catch class continue data do dynamicparam else elseif end enum "
                  u"exit filter finally for foreach from function if in param process return "
                  u"switch throw trap try until using var while workflow" },
                {}, { u"$true $false $null" }) });
    // The backtick is listed as a quote, so quoted identifiers are coloured as strings. "SELECT"
    // is found through its folded form "select". "null" stands among the keywords and is coloured
    // as one. A single minus passes the first-unit test for "--" and is then refused by the full
    // match.
    definitions.insert(QStringLiteral("sql"),
        { { u"--" }, kSlashStar, u"'\"`", {}, LanguageFlag::IgnoreCase,
            WordTable(
                { u"select from where and or not in is null like between join inner left right "
                  u"outer full cross on as group by order having limit offset union all "
                  u"distinct insert into values update set delete create table alter drop index "
                  u"view primary key foreign references default unique check constraint "
                  u"database schema if exists case when then else end asc desc with recursive "
                  u"over partition begin commit rollback grant revoke truncate add column "
                  u"returning using natural intersect except top explain analyze" },
                { u"int integer bigint smallint tinyint varchar char text boolean bool date "
                  u"datetime timestamp decimal numeric float double real blob json jsonb uuid "
                  u"serial bigserial" },
                { u"true false" }) });
    // The block marker begins with the line marker, which works only because the scanner tries
    // block comments first. No flags are set, so capitalised names stay plain unless they are
    // followed by "(".
    definitions.insert(QStringLiteral("lua"),
        { { u"--" }, { { u"--[[", u"]]" } }, u"\"'", {}, {},
            WordTable({ u"and break do else elseif end for function goto if in local not or repeat "
                        u"return then until while" },
                {}, { u"true false nil" }) });
    // Variables covers "$name" and "$_". The "@" of an array is stepped over and its name read as
    // an ordinary word.
    definitions.insert(QStringLiteral("perl"),
        { { u"#" }, {}, u"\"'", {}, LanguageFlag::Variables,
            WordTable({ u"my our local use no package sub if elsif else unless while until for "
                        u"foreach do last next redo return and or not print say die require qw" },
                {}, {}) });
    // Case matters, so "TRUE" is a literal and "true" is not. A dot is no name unit: in
    // "data.frame(" only "frame" is coloured, as a function.
    definitions.insert(QStringLiteral("r"),
        { { u"#" }, {}, u"\"'", {}, {},
            WordTable({ u"if else repeat while function for in next break library require return" },
                {}, { u"TRUE FALSE NULL NA Inf NaN" }) });
    // Instructions are matched in either case and at any place in a line, so the "add" in "RUN apk
    // add curl" is a keyword too.
    definitions.insert(QStringLiteral("dockerfile"),
        { { u"#" }, {}, u"\"'", {}, LanguageFlag::IgnoreCase | LanguageFlag::Variables,
            WordTable({ u"from run cmd label maintainer expose env add copy entrypoint volume user "
                        u"workdir arg onbuild stopsignal healthcheck shell as" },
                {}, {}) });
    // "ifeq (" stays a keyword because the table is asked before the look ahead for "(". The
    // automatic variable "$@" is a property.
    definitions.insert(QStringLiteral("makefile"),
        { { u"#" }, {}, u"\"'", {}, LanguageFlag::Variables,
            WordTable(
                { u"ifeq ifneq ifdef ifndef else endif include define endef export override" }, {},
                {}) });
    // The capital rule colours "String" and "Int" as types, while "ID" has no lower-case letter
    // and stays plain.
    definitions.insert(QStringLiteral("graphql"),
        { { u"#" }, {}, u"\"'", {}, LanguageFlag::CapitalizedTypes,
            WordTable({ u"query mutation subscription fragment on type interface union enum input "
                        u"extend schema directive scalar implements" },
                {}, { u"true false null" }) });
    // Digits belong to names, so "fixed64" is looked up as one word and its 64 is not read as a
    // number.
    definitions.insert(QStringLiteral("proto"),
        { { u"//" }, kSlashStar, u"\"'", {}, LanguageFlag::CapitalizedTypes,
            WordTable(
                { u"syntax package import option message enum service rpc returns stream oneof "
                  u"map repeated optional required reserved extensions extend" },
                { u"double float int32 int64 uint32 uint64 sint32 sint64 fixed32 fixed64 "
                  u"sfixed32 sfixed64 bool string bytes" },
                { u"true false" }) });
    return definitions;
}

} // namespace

// The name must match a key exactly, case included: "cpp" is found, "CPP" gives null. A returned
// pointer stays valid until static objects are destroyed at exit.
const LanguageDefinition* languageDefinition(QStringView language)
{
    // Initialised once, even when several threads make the first call together. It must stay
    // const: an insert could move the entries and leave earlier pointers dangling.
    static const QHash<QString, LanguageDefinition> definitions = makeDefinitions();
    // The keys are QString, so the view is copied into a temporary for the lookup.
    const auto it = definitions.constFind(language.toString());
    return it == definitions.cend() ? nullptr : &*it;
}

} // namespace wendroft::syntax
