/*
 * Checks that bytes read from a file become text with line feeds only, plus a format that
 * remembers the encoding, the mark, the line endings and how sure the reading is, and that the
 * text and format turn back into the same bytes. Most tests decode, compare the format, then
 * encode with the decoded text passed twice: as the text to write and as the original that mixed
 * line endings are matched against. Others start from a format built by hand, and there an empty
 * original will do because no mixed endings are set. The last groups cover the shortcut that skips
 * decoding after a save and the choice of the dominant ending.
 */
#include "Document/TextCodec.h"

#include "Document/StrictConverter.h"
#include "DocumentTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace wendroft {

// GoogleTest finds this by argument-dependent lookup, so it must stand in the enum's own
// namespace; inside the unnamed one it would not be found, and failures would print the value
// without its name.
void PrintTo(LineEnding ending, std::ostream* os)
{
    // Indexed by the enum's value, so the order must follow the enumerators.
    static const char* const kNames[] = { "lf", "crlf", "cr" };
    *os << kNames[int(ending)];
}

namespace {

using LE = LineEnding;
using testing::fixture;

struct Case
{
    const char* name;
    QByteArray bytes;
    QString text;
    QByteArray encoding;
    bool hasBOM;
    LineEnding lineEnding;
    // One entry for each line break, in file order, or empty when all breaks are the same.
    QList<LineEnding> mixed;
};

TEST(TextCodec, DecodesEveryKindOfFileAndWritesTheUnchangedTextBackByteForByte)
{
    const QString accents = QString::fromUtf8("Caf\u00e9 \u4e2d\u6587 \U0001F600\n");
    // Arrays with NULs give their length, since a plain literal would be cut at the first one.
    // "Utf32MarkReadAsUtf16" holds the bytes of a UTF-32 mark, but the first two already count as
    // the UTF-16 mark, so the rest reads as NUL, A, NUL. In "Utf8MarkThenWindows1252" the bytes
    // after the mark are not valid UTF-8: the encoding becomes windows-1252 while hasBOM stays
    // true, which is how the three mark bytes get written back. "MixedCrThenLf" has one break of
    // each kind, and the tie goes to LF.
    const Case cases[] = {
        { "Empty", "", "", "UTF-8", false, LE::Lf, {} },
        { "Utf8MarkAlone", "\xEF\xBB\xBF", "", "UTF-8", true, LE::Lf, {} },
        { "Utf8", accents.toUtf8(), accents, "UTF-8", false, LE::Lf, {} },
        { "Utf8WithMark", "\xEF\xBB\xBF" + accents.toUtf8(), accents, "UTF-8", true, LE::Lf, {} },
        { "Utf16LittleEndian", QByteArray("\xFF\xFE\x41\x00\x0A\x00\xE9\x00", 8), "A\n\u00e9",
            "UTF-16LE", true, LE::Lf, {} },
        { "Utf16BigEndianCrlf", QByteArray("\xFE\xFF\x00\x41\x00\x0D\x00\x0A\x4E\x2D", 10),
            QString::fromUtf8("A\n\u4e2d"), "UTF-16BE", true, LE::Crlf, {} },
        { "Utf32MarkReadAsUtf16", QByteArray("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8),
            QString(QChar(0)) + u'A' + QChar(0), "UTF-16LE", true, LE::Lf, {} },
        { "TwoCrlfLines", "a\r\nb\r\n", "a\nb\n", "UTF-8", false, LE::Crlf, {} },
        { "CrOnly", "a\rb\r", "a\nb\n", "UTF-8", false, LE::Cr, {} },
        { "MixedCrlfLfCrlf", "a\r\nb\nc\r\n", "a\nb\nc\n", "UTF-8", false, LE::Crlf,
            { LE::Crlf, LE::Lf, LE::Crlf } },
        { "MixedCrThenLf", "a\rb\n", "a\nb\n", "UTF-8", false, LE::Lf, { LE::Cr, LE::Lf } },
        { "MixedLfThenCrlf", "a\nb\r\n", "a\nb\n", "UTF-8", false, LE::Crlf, { LE::Lf, LE::Crlf } },
        { "TrailingLoneCr", "a\nb\r", "a\nb\n", "UTF-8", false, LE::Lf, { LE::Lf, LE::Cr } },
        { "Utf8MarkThenWindows1252",
            "\xEF\xBB\xBF"
            "Caf\xE9 cr\xE8me\n",
            QString::fromUtf8("Caf\u00e9 cr\u00e8me\n"), "windows-1252", true, LE::Lf, {} },
        { "ShortWindows1252Word", "Caf\xE9\n", QString::fromUtf8("Caf\u00e9\n"), "windows-1252",
            false, LE::Lf, {} },
        { "ShortWindows1252Quotes", "\x93Quoted\x94 text \x96 5 \x80\n",
            QString::fromUtf8("\u201cQuoted\u201d text \u2013 5 \u20ac\n"), "windows-1252", false,
            LE::Lf, {} },
        { "ShortWindows1252Name", "M\xFCller\n", QString::fromUtf8("M\u00fcller\n"), "windows-1252",
            false, LE::Lf, {} },
        { "ShortShiftJis", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67",
            QString::fromUtf8("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"), "Shift_JIS",
            false, LE::Lf, {} },
        { "BytesNothingReadsFallToLatin1", "\x81\x81\x81\n", QString::fromLatin1("\x81\x81\x81\n"),
            "ISO-8859-1", false, LE::Lf, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = TextCodec::decode(c.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->text, c.text);
        EXPECT_EQ(decoded->format.encoding, c.encoding);
        EXPECT_EQ(decoded->format.hasBOM, c.hasBOM);
        EXPECT_EQ(decoded->format.lineEnding, c.lineEnding);
        EXPECT_EQ(decoded->format.mixedLineEndings, c.mixed);
        // Passing the decoded text as its own original means that no line was edited, so even
        // mixed endings must come back exactly.
        EXPECT_EQ(TextCodec::encode(decoded->text, decoded->format, decoded->text), c.bytes);
    }
}

TEST(TextCodec, ReadsRealisticLegacyTextsInTheirOwnEncodingAndWritesThemBack)
{
    struct Legacy
    {
        const char* folder;
        QByteArray encoding;
        LineEnding lineEnding;
    };
    const Legacy cases[] = {
        { "Gb18030SimplifiedChinese", "GB18030", LE::Lf },
        { "Big5TraditionalChinese", "Big5", LE::Lf },
        { "ShiftJisJapanese", "Shift_JIS", LE::Lf },
        { "EucKrKorean", "EUC-KR", LE::Lf },
        { "Windows1252French", "windows-1252", LE::Lf },
        { "Windows1252GermanCrlf", "windows-1252", LE::Crlf },
    };
    for (const Legacy& c : cases) {
        SCOPED_TRACE(c.folder);
        // Each folder holds the raw bytes in "input.md" and the same text as UTF-8 in
        // "expected.md".
        const QString folder = QStringLiteral("encodings/") + QLatin1StringView(c.folder);
        const QByteArray bytes = fixture(folder + QStringLiteral("/input.md"));
        const auto decoded = TextCodec::decode(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->format.encoding, c.encoding);
        EXPECT_FALSE(decoded->format.hasBOM);
        EXPECT_EQ(decoded->format.lineEnding, c.lineEnding);
        // The legacy encodings carry no mark that names them, so even a right reading counts as a
        // guess.
        EXPECT_EQ(decoded->format.origin, EncodingOrigin::Guessed);
        // Decoded text has line feeds only, so "expected.md" must have them too, also for the CRLF
        // case.
        EXPECT_EQ(
            decoded->text, QString::fromUtf8(fixture(folder + QStringLiteral("/expected.md"))));
        EXPECT_EQ(TextCodec::encode(decoded->text, decoded->format, decoded->text), bytes);
    }
}

// Without a mark, wide text is told by where its NULs fall; the reading is a guess, and the text
// goes back in the same encoding byte for byte.
TEST(TextCodec, ReadsUtf16AndUtf32WithoutAMarkByTheirNulsAsAGuess)
{
    struct Wide
    {
        const char* folder;
        QByteArray encoding;
        LineEnding lineEnding;
    };
    const Wide cases[] = {
        { "Utf16LittleEndianEnglish", "UTF-16LE", LE::Crlf },
        { "Utf16BigEndianRussian", "UTF-16BE", LE::Lf },
        { "Utf16LittleEndianChinese", "UTF-16LE", LE::Lf },
        { "Utf32LittleEndianMixed", "UTF-32LE", LE::Lf },
        { "Utf32BigEndianEnglish", "UTF-32BE", LE::Lf },
    };
    for (const Wide& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = QStringLiteral("encodings/") + QLatin1StringView(c.folder);
        const QByteArray bytes = fixture(folder + QStringLiteral("/input.md"));
        // Empty input decodes as UTF-8, so an empty fixture is reported here and not as a puzzling
        // encoding mismatch below.
        ASSERT_FALSE(bytes.isEmpty());
        const auto decoded = TextCodec::decode(bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->format.encoding, c.encoding);
        EXPECT_FALSE(decoded->format.hasBOM);
        EXPECT_EQ(decoded->format.lineEnding, c.lineEnding);
        EXPECT_EQ(decoded->format.origin, EncodingOrigin::Guessed);
        EXPECT_EQ(
            decoded->text, QString::fromUtf8(fixture(folder + QStringLiteral("/expected.md"))));
        // The NULs that gave the encoding away were halves or quarters of wide units; once
        // decoded, none may be left in the text.
        EXPECT_FALSE(TextCodec::holdsNul(decoded->text));
        EXPECT_EQ(TextCodec::encode(decoded->text, decoded->format, decoded->text), bytes);
        // Only the start is compared, so this pins the encoding and the old bytes, not how the
        // added line's breaks are written.
        const QString edited = decoded->text + QStringLiteral("\nAdded line\n");
        EXPECT_TRUE(TextCodec::encode(edited, decoded->format, decoded->text).startsWith(bytes))
            << "an edit keeps the file's encoding";
    }
}

// Only a mark or valid UTF-8 is certain. NULs that do not form wide text stay in the text, where
// the window sees them; nothing here loses a byte.
TEST(TextCodec, SaysHowSureEachReadingIsAndKeepsNulsThatAreNotWideText)
{
    struct Reading
    {
        const char* name;
        QByteArray bytes;
        QByteArray encoding;
        EncodingOrigin origin;
        bool holdsNul;
    };
    // The unit is 9 bytes, so this is 360 bytes long, and offset 100 (11 * 9 + 1) is the space
    // after a "#". One NUL replaces it, far too few for wide text, and the line breaks stay as
    // they were.
    QByteArray strayNul = QByteArray("# Notes\n\n").repeated(40);
    strayNul[100] = '\0';
    // A PNG's signature and its header chunk, with the chunk's checksum.
    static constexpr char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0"
                                  "\x5c\x72\xa8\x66";
    // The size is taken from the array because the header holds NULs; the 1 taken off is the
    // literal's own terminator.
    const QByteArray pngHeader(png, sizeof png - 1);
    // "TwoBytesOfUtf16" has its only NUL in the second byte of a pair, which points to
    // little-endian units. "NulsOnBothSidesInUtf8" has NULs at offsets 0, 2, 3 and 5, two even and
    // two odd, so neither byte order fits and the bytes stay UTF-8. Valid UTF-8 is Declared even
    // without a mark and even with NULs in it. The image header begins with a byte that cannot
    // start UTF-8, so it ends as a windows-1252 guess that keeps its NULs.
    const Reading cases[] = {
        { "Utf8", "Caf\xC3\xA9\n", "UTF-8", EncodingOrigin::Declared, false },
        { "Utf16WithMark", QByteArray("\xFF\xFE\x41\x00", 4), "UTF-16LE", EncodingOrigin::Declared,
            false },
        { "Windows1252", "Caf\xE9\n", "windows-1252", EncodingOrigin::Guessed, false },
        { "NothingReadsIt", "\x81\x81\x81\n", "ISO-8859-1", EncodingOrigin::Fallback, false },
        { "TwoBytesOfUtf16", QByteArray("a\0", 2), "UTF-16LE", EncodingOrigin::Guessed, false },
        { "StrayNulInUtf8", strayNul, "UTF-8", EncodingOrigin::Declared, true },
        { "NulsOnBothSidesInUtf8", QByteArray("\0a\0\0b\0\n\n", 8), "UTF-8",
            EncodingOrigin::Declared, true },
        { "BinaryImageHeader", pngHeader, "windows-1252", EncodingOrigin::Guessed, true },
    };
    for (const Reading& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = TextCodec::decode(c.bytes);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->format.encoding, c.encoding);
        EXPECT_EQ(decoded->format.origin, c.origin);
        EXPECT_EQ(TextCodec::holdsNul(decoded->text), c.holdsNul);
        // This holds for the fallback and the image header too: a wrong guess about the encoding
        // must still not change the file.
        EXPECT_EQ(TextCodec::encode(decoded->text, decoded->format, decoded->text), c.bytes);
    }
}

// A UTF-16 mark is binding: when the rest does not fit, decode gives nothing and does not fall
// back to Latin-1, as it does for unmarked bytes that nothing else reads.
TEST(TextCodec, BytesAfterAUtf16MarkThatAreNotUtf16DoNotDecode)
{
    const QByteArray cases[] = {
        QByteArray("\xFF\xFE\x00\xD8\x41\x00", 6), // a lone high surrogate
        QByteArray("\xFE\xFF\x00\x41\x00", 5), // an odd number of bytes
    };
    for (const QByteArray& bytes : cases) {
        // The bytes hold NULs, so they are traced in hex.
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_FALSE(TextCodec::decode(bytes));
    }
}

TEST(TextCodec, TextTheEncodingCannotHoldIsWrittenAsUtf8WithAMarkOnlyWhenTheFileHadOne)
{
    // windows-1252 has the accented letter but not the Chinese one, and that single character
    // moves the whole text to UTF-8.
    const QString text = QString::fromUtf8("Caf\u00e9 \u4e2d\n");
    TextFileFormat format;
    format.encoding = "windows-1252";
    EXPECT_EQ(TextCodec::encode(text, format, QString()), text.toUtf8());
    format.hasBOM = true;
    EXPECT_EQ(TextCodec::encode(text, format, QString()), "\xEF\xBB\xBF" + text.toUtf8());

    // hasBOM is still true from above. This encoding can hold the text, so it is kept, and the
    // mark is written in its own form, FF FE, not as the UTF-8 one.
    format.encoding = "UTF-16LE";
    EXPECT_EQ(TextCodec::encode(QStringLiteral("A"), format, QString()),
        QByteArray("\xFF\xFE\x41\x00", 4));
}

// A long text is written in pieces into a buffer of its exact size: pairs across the pieces'
// seams and lone surrogates come out as encoding the text whole gives them.
TEST(TextCodec, LongUtf8TextIsWrittenAsAWholeEncodingWouldIntoABufferOfItsSize)
{
    const QString pair = QString::fromUtf8("\U0001F600");
    // With 65535 units before it, the first pair takes units 65535 and 65536 and so lies across
    // the 64 Ki boundary.
    QString text(64 * 1024 - 1, u'a');
    // The growing number shifts what follows: a round adds 10 units while i has one digit and 11
    // once it has two, so later pairs do not all fall on the same alignment.
    for (int i = 0; text.size() < 200 * 1024; ++i)
        text += pair + QString::fromUtf8("caf\u00e9 \u4e2d ") + QString::number(i);
    // A high surrogate followed by an ordinary letter has no partner. It must come out as toUtf8
    // writes it, without swallowing the letter.
    text += QChar(0xd800);
    text += u'x';
    TextFileFormat format;
    for (const bool mark : { false, true }) {
        SCOPED_TRACE(mark);
        format.hasBOM = mark;
        const QByteArray bytes = TextCodec::encode(text, format, QString());
        EXPECT_EQ(bytes, (mark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8());
        // Spare capacity would mean that the buffer grew on the way instead of being measured
        // first.
        EXPECT_EQ(bytes.capacity(), bytes.size());
    }
}

// UTF-8 is written and checked without the strict converter, with the very same answers.
TEST(TextCodec, Utf8IsWrittenAndCheckedAsTheStrictConverterDoes)
{
    const QString texts[] = {
        QString(),
        QString::fromUtf8("plain ASCII\n"),
        QString::fromUtf8("Caf\u00e9 \u4e2d \U0001F600 \u0000 end\n"),
        QString(QChar(0xD83D)) + QStringLiteral(" a lone high surrogate"),
        QStringLiteral("a lone low surrogate ") + QChar(0xDE00),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Empty for the two texts with a lone surrogate, which the strict converter refuses.
        const std::optional<QByteArray> strict = StrictConverter::toBytes("UTF-8", text);
        EXPECT_EQ(TextCodec::canEncode(text, TextEncoding::kUtf8), strict.has_value());
        TextFileFormat format;
        for (const bool mark : { false, true }) {
            format.hasBOM = mark;
            // Where the strict converter refuses, encode still has to write something, and that is
            // what toUtf8 gives. So canEncode is the only sign that the text was not held exactly.
            const QByteArray expected = strict.value_or(text.toUtf8());
            EXPECT_EQ(TextCodec::encode(text, format, QString()),
                mark ? "\xEF\xBB\xBF" + expected : expected);
        }
    }
}

TEST(TextCodec, EditedMixedFileKeepsEachUntouchedLinesEndingAndGivesNewLinesTheDominantOne)
{
    struct Edit
    {
        const char* name;
        QByteArray file;
        QString edited;
        QByteArray expected;
    };
    // In the last case the file has two CRLF, two LF and one CR, and the tie makes CRLF dominant.
    // Line b goes and takes its LF along, c keeps CR, the new X and Y get CRLF, and d and e are
    // found again further on with their own CRLF and LF. In the third case B stands where b stood,
    // so it takes b's CRLF although LF is dominant.
    const Edit edits[] = {
        { "InsertedLineTakesDominant", "a\r\nb\nc\r\n", "a\nNEW\nb\nc\n", "a\r\nNEW\r\nb\nc\r\n" },
        { "DeletedLineTakesItsEndingAlong", "a\rb\nc\r\nd\n", "a\nc\nd\n", "a\rc\r\nd\n" },
        { "ChangedLineKeepsTheEndingOfTheLineItReplaces", "a\nb\r\nc\n", "a\nB\nc\n",
            "a\nB\r\nc\n" },
        { "NoLineFeedNoBreak", "a\r\nb\nc\r\n", "single", "single" },
        { "LineFoundAheadAfterADeletionAndTwoInsertions", "a\r\nb\nc\rd\r\ne\n",
            "a\nc\nX\nY\nd\ne\n", "a\r\nc\rX\r\nY\r\nd\r\ne\n" },
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        const auto decoded = TextCodec::decode(e.file);
        ASSERT_TRUE(decoded);
        // With an empty list there would be nothing to match lines against, and the case would not
        // test what it is for.
        ASSERT_FALSE(decoded->format.mixedLineEndings.isEmpty());
        EXPECT_EQ(TextCodec::encode(e.edited, decoded->format, decoded->text), e.expected);
    }
}

// Random files mixing the three endings: unchanged they come back identical, and a line inserted
// anywhere changes only the break it brings.
TEST(TextCodec, RandomMixedFilesRoundTripAndAnInsertedLineChangesOnlyItsOwnBreak)
{
    // The fixed seed makes every run produce the same files, so the traced round number is enough
    // to find a failure again.
    QRandomGenerator random(20240611);
    // In the order of the LineEnding values, because the dominant ending is used as an index
    // below.
    const QByteArray breaks[] = { "\n", "\r\n", "\r" };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // The bound is exclusive, so a file has 2 to 61 lines.
        const int lines = 2 + int(random.bounded(60));
        QList<QByteArray> content;
        QList<int> kinds;
        QByteArray file;
        for (int i = 0; i < lines; ++i) {
            // Repeated lines on purpose: matching must not rely on every line being unique.
            content.append(QByteArray("line ") + QByteArray::number(random.bounded(lines / 2 + 1)));
            kinds.append(int(random.bounded(3)));
            file += content.last() + breaks[kinds.last()];
        }
        const auto decoded = TextCodec::decode(file);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(TextCodec::encode(decoded->text, decoded->format, decoded->text), file);
        // Chance can give every line the same break, most easily in a file of two lines. Such a
        // file has passed the round trip and has no mixture to test further.
        if (decoded->format.mixedLineEndings.isEmpty())
            continue;

        // One position more than there are lines, so the new line can also go after the last.
        const int at = int(random.bounded(lines + 1));
        const QByteArray dominant = breaks[int(decoded->format.lineEnding)];
        QByteArray expected;
        QStringList edited;
        // The loop runs one step past the last line to reach an insertion at the end, which is why
        // reading content needs its own check below.
        for (int i = 0; i <= lines; ++i) {
            if (i == at) {
                // No generated line has this text, so it can never be taken for an original line,
                // and its break has to be the dominant one.
                expected += "inserted" + dominant;
                edited.append(QStringLiteral("inserted"));
            }
            if (i < lines) {
                expected += content[i] + breaks[kinds[i]];
                edited.append(QString::fromLatin1(content[i]));
            }
        }
        // Every line of the file ends in a break, the last one included, so the joined text needs
        // a final line feed.
        const QString editedText = edited.join(u'\n') + u'\n';
        EXPECT_EQ(TextCodec::encode(editedText, decoded->format, decoded->text), expected);
    }
}

// A saved text is known as decode would read its bytes back, without decoding them, only where
// decode gives exactly that text and format; anything else is left to decode.
TEST(TextCodec, TextKnownAsWrittenIsWhatDecodingTheWrittenBytesGives)
{
    // These three formats each differ from the default in a single field, which is enough to rule
    // the shortcut out.
    TextFileFormat crlf;
    crlf.lineEnding = LE::Crlf;
    TextFileFormat marked;
    marked.hasBOM = true;
    TextFileFormat latin1;
    latin1.encoding = TextEncoding::kLatin1;
    const QString plain = u"# Title\n\nText with é, 中文 and 😀.\n"_qs;
    // 97 is one more than a multiple of 8, 16 and 32, so what follows the run does not start on
    // such a boundary.
    const QString longRun = QString(97, u'x');
    QString everyWidth;
    // Characters of two, three and four UTF-8 bytes come after 0 to 16 narrow ones, so a wide
    // character meets a run of units at many different places.
    for (int offset = 0; offset < 17; ++offset)
        everyWidth += QString(offset, u'x') + u"é中😀\n"_qs;
    struct KnownCase
    {
        const char* name;
        QString text;
        TextFileFormat format;
        bool known;
    };
    // The refused texts would not come back the same: a carriage return is read as a line feed, a
    // leading U+FEFF is read as the file's mark, and a lone surrogate has no UTF-8 form. A NUL is
    // also left to decode, which looks at NULs to recognise wide text. Noncharacters such as
    // U+FFFE are valid in UTF-8 and remain known.
    const KnownCase cases[] = {
        { "Plain", plain, {}, true },
        { "Empty", QString(), {}, true },
        { "Noncharacter", u"a\ufffeb\uffff\n"_qs, {}, true },
        { "CarriageReturns", u"a\r\nb\rc\n"_qs, {}, false },
        { "Nul", QString::fromUtf16(u"a\0b\n", 4), {}, false },
        { "LeadingMarkCharacter", u"\ufeffText\n"_qs, {}, false },
        { "LoneSurrogate", u"a"_qs + QChar(0xd800) + u"b"_qs, {}, false },
        { "LoneLowSurrogate", u"a"_qs + QChar(0xdc00) + u"b"_qs, {}, false },
        { "PairAtTheEnd", u"a😀"_qs, {}, true },
        { "CrlfFile", plain, crlf, false },
        { "MarkedFile", plain, marked, false },
        { "Latin1File", u"caf\u00e9\n"_qs, latin1, false },
        // Long texts are read in runs of units: what counts may lie in any of them.
        { "LongPlain", longRun + plain + longRun, {}, true },
        { "LongWithPairs", longRun + u"😀😀😀😀😀"_qs + longRun, {}, true },
        { "CarriageReturnInARun", longRun.left(45) + u"\r"_qs + longRun, {}, false },
        { "NulInARun", longRun + QChar(0) + longRun, {}, false },
        { "LoneSurrogateInARun", longRun.left(70) + QChar(0xdbff) + longRun, {}, false },
        { "CarriageReturnLast", longRun + u"\r"_qs, {}, false },
        { "EveryWidthAtEveryOffset", everyWidth, {}, true },
        { "NulAfterWideCharacters", everyWidth + QChar(0), {}, false },
    };
    for (const KnownCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DecodedText> known = TextCodec::decodedAsWritten(c.text, c.format);
        EXPECT_EQ(known.has_value(), c.known);
        // Streamed, piece by piece, the same text gives its UTF-8, or nothing where it is not
        // known as written.
        EXPECT_EQ(TextCodec::isPlainUtf8(c.format), c.format == TextFileFormat());
        // The pieces are plain UTF-8, so the streamed form is only asked for with the default
        // format.
        if (TextCodec::isPlainUtf8(c.format)) {
            QByteArray streamed;
            // An empty result means that the text is not known as written, which must agree with
            // decodedAsWritten. The pieces are compared only when there is a result, so whatever
            // arrived before a refusal is not to be relied on.
            const std::optional<bool> took = TextCodec::forEachUtf8PieceAsWritten(
                TextPieces(c.text), [&](QByteArrayView piece) {
                    streamed += piece;
                    return true;
                });
            EXPECT_EQ(took.has_value(), c.known);
            if (took) {
                EXPECT_EQ(streamed, c.text.toUtf8());
            }
        }
        if (!known)
            continue;
        // The long way round, encoding and then decoding, is the reference for the shortcut,
        // format included.
        const std::optional<DecodedText> decoded
            = TextCodec::decode(TextCodec::encode(c.text, c.format, c.text));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*known, *decoded);
        // Equal pointers show that the known text shares the caller's buffer, so a large document
        // is not duplicated on saving.
        EXPECT_EQ(known->text.constData(), c.text.constData()) << "the text was copied";
    }
}

TEST(TextCodec, DominantEndingPrefersCrlfOnTiesAndLfOverCr)
{
    struct Dominance
    {
        const char* text;
        LineEnding expected;
    };
    // In "a\rb\r\n" each kind occurs once and CRLF wins the tie, but LF wins 2 to 1 in
    // "a\nb\nc\r\n", so the preference only settles ties. The last text has two CRLF and one CR:
    // the CR inside a pair must not be counted by itself, or CR would win with three.
    const Dominance cases[] = {
        { "no breaks", LE::Lf },
        { "a\nb\r\n", LE::Crlf },
        { "a\rb\r\n", LE::Crlf },
        { "a\rb\n", LE::Lf },
        { "a\rb\rc\n", LE::Cr },
        { "a\nb\nc\r\n", LE::Lf },
        { "\r\n\r\n\r", LE::Crlf },
    };
    for (const Dominance& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [normalized, dominant]
            = TextCodec::normalizeLineEndings(QString::fromLatin1(c.text));
        EXPECT_EQ(dominant, c.expected);
        // No carriage return may survive, whichever ending is dominant, because the rest of the
        // codec takes a line feed as the only break.
        EXPECT_FALSE(normalized.contains(u'\r'));
    }
}

} // namespace
} // namespace wendroft
