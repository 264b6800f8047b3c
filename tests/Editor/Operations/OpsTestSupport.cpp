/*
 * Turns the line notation into attributed text and back, and checks edited text against the rules
 * of the block model. runCases passes each case to run, which builds the fixture, calls the
 * operation, applies its edit to a copy, checks the outcome and describes it in the notation again
 * for comparison. Ids are drawn fresh in build and renumbered by first appearance in describe, so
 * expected lines depend on the order of blocks and not on the ids drawn.
 */
#include "OpsTestSupport.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockID.h"
#include "Editor/Operations/EditorOpsInternal.h"
#include "Platform/Text/TextAttachment.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace wendroft::opstest {

namespace {

// Gives a fixture's divider an attachment object to carry; it adds no behaviour of its own.
class TestAttachment final : public TextAttachment
{
};

// The first use of a number draws a new id and later uses return the same one. Containers and
// leaves share the map, so "b#1" and "code#1" in one fixture get the same id, which
// checkContiguity reports as two kinds of block.
int idFor(QHash<int, int>& ids, int number)
{
    const auto found = ids.constFind(number);
    if (found != ids.constEnd())
        return *found;
    const int id = BlockID::next();
    ids.insert(number, id);
    return id;
}

// kind#N, then an optional marker, "@start" and "~" for a loose list.
Container containerFor(const QString& token, QHash<int, int>& ids)
{
    // The captures are kind, number, marker, start and looseness: "o#2)@3~" is an ordered item
    // with number 2, marker ")", start 3, and loose. A failed match is reported by the expectation
    // below but does not stop the function.
    static const QRegularExpression pattern(
        QStringLiteral("^([qcbotx])#(\\d+)([-*+.)])?(?:@(\\d+))?(~)?$"));
    const auto m = pattern.match(token);
    EXPECT_TRUE(m.hasMatch()) << token.toStdString();
    const QString kind = m.captured(1);
    // Starts as a bullet item, so "b" needs no branch below. An ordered item is built anew with
    // "." as its marker, and a marker written in the token then replaces either default.
    Container c { idFor(ids, m.captured(2).toInt()), Container::Kind::item(ItemKind::bullet()) };
    if (kind == u"q")
        c.kind = Container::Kind::quote();
    else if (kind == u"c")
        c.kind = Container::Kind::callout(CalloutKind::Note);
    else if (kind == u"o")
        c = Container { c.id, Container::Kind::item(ItemKind::ordered()), u'.' };
    else if (kind == u"t" || kind == u"x")
        c.kind = Container::Kind::item(ItemKind::task(kind == u"x"));
    if (m.hasCaptured(3))
        c.marker = m.captured(3).at(0);
    if (m.hasCaptured(4))
        c.start = m.captured(4).toInt();
    c.loose = m.hasCaptured(5);
    return c;
}

Leaf leafFor(const QString& token, QHash<int, int>& ids)
{
    // Capture 2 is a heading's level, 3 the id, 4 to 6 a cell's row, column and column count, 7
    // its alignment and 8 a code block's info string. "cell#4/1/0/2/c" is thus row 1, column 0 of
    // a two-column table, centred, and "code#3.cpp" has the info string "cpp".
    static const QRegularExpression pattern(QStringLiteral(
        "^([a-z]+)(\\d*)(?:#(\\d+)(?:/(\\d+)/(\\d+)/(\\d+)(?:/([lcr]))?)?(?:\\.(\\S+))?)?$"));
    const auto m = pattern.match(token);
    EXPECT_TRUE(m.hasMatch()) << token.toStdString();
    const QString kind = m.captured(1);
    if (kind == u"h")
        return Leaf::Heading { m.captured(2).toInt() };
    if (kind == u"hr")
        return Leaf::Divider {};
    if (kind == u"p")
        return Leaf::Paragraph {};
    // Headings, dividers and paragraphs have returned by now, so they use up no id. The leaves
    // below all need one; for a cell it is the table's, shared by all its cells.
    const int id = idFor(ids, m.captured(3).toInt());
    if (kind == u"code")
        return Leaf::Code { id, m.captured(8) };
    if (kind == u"raw")
        return Leaf::Raw { id, RawKind::Html };
    if (kind == u"math")
        return Leaf::Raw { id, RawKind::Math };
    if (kind == u"fm")
        return Leaf::Raw { id, RawKind::FrontMatter };
    const QString align = m.captured(7);
    return Leaf::Cell { id, m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
        align == u"l"       ? ColumnAlign::Left
            : align == u"c" ? ColumnAlign::Center
            : align == u"r" ? ColumnAlign::Right
                            : ColumnAlign::None };
}

// The reverse of leafFor, except that ids go through number, which lets the caller choose how they
// are shown.
QString leafToken(const Leaf& leaf, const std::function<int(int)>& number)
{
    if (const auto* h = leaf.as<Leaf::Heading>())
        return QStringLiteral("h%1").arg(h->level);
    if (const auto* code = leaf.as<Leaf::Code>()) {
        return QStringLiteral("code#%1").arg(number(code->id))
            + (code->info.isEmpty() ? QString() : u'.' + code->info);
    }
    if (const auto* raw = leaf.as<Leaf::Raw>()) {
        const QString kind = raw->kind == RawKind::FrontMatter ? QStringLiteral("fm")
            : raw->kind == RawKind::Math                       ? QStringLiteral("math")
                                                               : QStringLiteral("raw");
        return QStringLiteral("%1#%2").arg(kind).arg(number(raw->id));
    }
    if (const auto* cell = leaf.as<Leaf::Cell>()) {
        // Indexed by the value of the alignment, so the strings have to stand in the order of the
        // enum, with no alignment first.
        static const QString aligns[]
            = { QString(), QStringLiteral("/l"), QStringLiteral("/c"), QStringLiteral("/r") };
        return QStringLiteral("cell#%1/%2/%3/%4")
                   .arg(number(cell->table))
                   .arg(cell->row)
                   .arg(cell->col)
                   .arg(cell->cols)
            + aligns[rawValue(cell->align)];
    }
    return leaf.is<Leaf::Divider>() ? QStringLiteral("hr") : QStringLiteral("p");
}

// Writes only what differs from the defaults: marker "." for an ordered item and "-" for
// everything else, start 1, not loose. An ordered item with ")" and start 3 gives "o#1)@3", a
// plain one just "o#1". A callout is written as "c" whatever its kind.
QString containerToken(const Container& c, int number)
{
    QString kind = QStringLiteral("q");
    if (c.kind.isCallout())
        kind = QStringLiteral("c");
    if (const auto item = c.kind.item()) {
        if (item->isTask())
            kind = item->isChecked() ? QStringLiteral("x") : QStringLiteral("t");
        else
            kind = item->type() == ItemKind::Type::Ordered ? QStringLiteral("o")
                                                           : QStringLiteral("b");
    }
    QString token = kind + u'#' + QString::number(number);
    const bool ordered = c.kind.item() && c.kind.item()->type() == ItemKind::Type::Ordered;
    if (c.marker != (ordered ? u'.' : u'-'))
        token += c.marker;
    if (c.start != 1)
        token += u'@' + QString::number(c.start);
    if (c.loose)
        token += u'~';
    return token;
}

} // namespace

Fixture build(const QStringList& lines)
{
    Fixture fixture;
    QHash<int, int> ids;
    int selectionStart = -1;
    int selectionEnd = -1;
    // Decided over all lines before any is read, because a caret in a later line also makes the
    // brackets in earlier ones text.
    const bool caretOnly = lines.join(u' ').contains(u'|');
    for (const QString& line : lines) {
        // The first colon ends the tokens; later ones belong to the text. The last token is the
        // leaf and those before it the chain, outermost container first.
        const qsizetype colon = line.indexOf(u':');
        const QStringList tokens = line.left(colon).split(u' ', Qt::SkipEmptyParts);
        QList<Container> chain;
        for (qsizetype i = 0; i + 1 < tokens.size(); ++i)
            chain.append(containerFor(tokens[i], ids));
        const BlockInfoPtr info = EditorOps::makeInfo(leafFor(tokens.last(), ids), chain);
        QString content;
        for (const QChar ch : line.mid(colon + 1)) {
            // Markers are not appended to content, so this is a position in the finished text.
            // After "p:ab", which takes three characters with its line feed, the caret of "p:c|d"
            // is at 3 + 1 = 4.
            const int at = fixture.text.length() + int(content.size());
            if (ch == u'|') {
                selectionStart = selectionEnd = at;
            } else if (ch == u'[' && !caretOnly) {
                selectionStart = at;
            } else if (ch == u']' && !caretOnly) {
                selectionEnd = at;
            } else {
                content.append(ch);
            }
        }
        Attributes attributes { { kBlockAttribute, AttributeValue(info) } };
        // A divider's text is one attachment character, whatever follows the colon. The attachment
        // attribute goes on that character and not on the line feed appended below.
        if (info->leaf().is<Leaf::Divider>()) {
            content = QString(kAttachmentCharacter);
            attributes.insert(
                kAttachmentAttribute, AttributeValue(std::make_shared<TestAttachment>()));
        }
        AttributedString paragraph(content, attributes);
        // The line feed carries the block too, so an empty paragraph still has its block
        // information.
        paragraph.append(
            AttributedString(QStringLiteral("\n"), { { kBlockAttribute, AttributeValue(info) } }));
        fixture.text.append(paragraph);
    }
    // Without a marker the fixture keeps its default selection. For "p:a[bc]d" the positions are 1
    // and 3, a range of length 2.
    if (selectionStart >= 0)
        fixture.selection = TextRange { selectionStart, selectionEnd - selectionStart };
    return fixture;
}

QStringList describe(const AttributedString& text, std::optional<TextRange> selection)
{
    QHash<int, int> numbers;
    // Captures the map by reference, so the copy made when it is passed to leafToken as a
    // std::function goes on numbering in the same map.
    const auto number = [&numbers](int id) {
        if (!numbers.contains(id))
            numbers.insert(id, int(numbers.size()) + 1);
        return numbers.value(id);
    };
    QStringList lines;
    const EditorOps::Doc doc(text);
    for (const ParagraphEntry& p : doc.paragraphs(TextRange { 0, text.length() })) {
        QStringList tokens;
        for (const Container& c : p.info->chain())
            tokens << containerToken(c, number(c.id));
        tokens << leafToken(p.info->leaf(), number);
        QString content;
        // Runs one past the content, to the position of the line feed, so that a caret or bracket
        // at the paragraph's end is written as well. The next paragraph starts after the line
        // feed, so no position is shown twice.
        for (int i = p.content.location; i <= p.content.end(); ++i) {
            if (selection && selection->isEmpty() && i == selection->location)
                content += u'|';
            else if (selection && !selection->isEmpty() && i == selection->location)
                content += u'[';
            if (selection && !selection->isEmpty() && i == selection->end()
                && i > selection->location)
                content += u']';
            // The attachment character is left out, so a caret before it and one after it both
            // read as "hr:|".
            if (i < p.content.end() && !p.info->leaf().is<Leaf::Divider>())
                content += text.string().at(i);
        }
        lines << tokens.join(u' ') + u':' + content;
    }
    return lines;
}

AttributedString apply(const AttributedString& text, const Edit& edit)
{
    EXPECT_LE(edit.range.end(), text.length());
    AttributedString result = text;
    result.replaceCharacters(edit.range, edit.replacement);
    EXPECT_GE(edit.selection.location, 0);
    // The end may lie in front of the last character but not behind it: in a text of length 4, 3
    // passes and 4 fails. exportMarked needs this, as it reads the attributes of the character at
    // the selection's end.
    EXPECT_LT(edit.selection.end(), result.length()) << "the selection reaches the final line feed";
    return result;
}

namespace {

// Expects at least one paragraph, since it looks at the last one; invariantViolation turns away
// empty text first.
QString checkParagraphs(const AttributedString& text, const std::vector<ParagraphEntry>& paras)
{
    for (const ParagraphEntry& p : paras) {
        if (p.range.isEmpty() || text.string().at(p.range.end() - 1) != u'\n')
            return QStringLiteral("paragraph at %1 has no line feed").arg(p.range.location);
        if (p.content.length != p.range.length - 1)
            return QStringLiteral("paragraph at %1 ends otherwise than with one line feed")
                .arg(p.range.location);
        // Covers the line feed as well as the content. Blocks are compared by value, so equal
        // information held in separate objects passes.
        for (int i = p.range.location; i < p.range.end(); ++i) {
            if (!(*blockInfo(text, i) == *p.info))
                return QStringLiteral("paragraph at %1 holds another block at %2")
                    .arg(p.range.location)
                    .arg(i);
        }
    }
    const Leaf& last = paras.back().info->leaf();
    if (!last.is<Leaf::Paragraph>() && !last.is<Leaf::Heading>())
        return QStringLiteral("the text does not end with a heading or plain paragraph");
    return {};
}

// Every id names one contiguous run; containers hold one position with equal values.
QString checkContiguity(const std::vector<ParagraphEntry>& paras)
{
    QHash<int, int> lastSeen;
    QHash<int, QString> kindOf;
    QHash<int, std::pair<qsizetype, Container>> containers;
    // Records that a paragraph uses an id and returns an error or an empty string. An id last seen
    // at paragraph 2 may come again at 2 or 3, but at 4 it is split, because 2 < 4 - 1.
    const auto see = [&](int id, int index, const QString& kind) -> QString {
        if (kindOf.contains(id) && kindOf.value(id) != kind)
            return QStringLiteral("id %1 used by two kinds of block").arg(id);
        kindOf.insert(id, kind);
        if (lastSeen.contains(id) && lastSeen.value(id) < index - 1)
            return QStringLiteral("id %1 is split at paragraph %2").arg(id).arg(index);
        lastSeen.insert(id, index);
        return {};
    };
    for (int i = 0; i < int(paras.size()); ++i) {
        const auto& chain = paras[i].info->chain();
        for (qsizetype k = 0; k < chain.size(); ++k) {
            if (QString error = see(chain[k].id, i, QStringLiteral("container")); !error.isEmpty())
                return error;
            const auto found = containers.constFind(chain[k].id);
            // A container has to stay at one depth with equal values throughout: an item that is
            // outermost in one paragraph and inside a quote in the next is an error, and so is one
            // whose start number changes. This also catches an id that occurs twice in one chain.
            if (found != containers.constEnd()
                && (found->first != k || !(found->second == chain[k])))
                return QStringLiteral("container %1 changes at paragraph %2")
                    .arg(chain[k].id)
                    .arg(i);
            containers.insert(chain[k].id, { k, chain[k] });
        }
        const Leaf& leaf = paras[i].info->leaf();
        std::optional<int> id = EditorOps::blockGroupId(leaf);
        // Cells are tracked by their table's id, so a table interrupted by another block counts as
        // split.
        if (const auto* cell = leaf.as<Leaf::Cell>())
            id = cell->table;
        if (!id)
            continue;
        if (QString error = see(*id, i, QString::number(int(leaf.type()))); !error.isEmpty())
            return error;
        // Paragraphs of one block have to share their containers. Comparing with the paragraph
        // before is enough, since see has just ruled out a gap in the run.
        if (i > 0 && lastSeen.value(*id) == i
            && kindOf.value(*id) == QString::number(int(leaf.type()))
            && EditorOps::blockGroupId(paras[i - 1].info->leaf()) == id
            && paras[i - 1].info->chain() != paras[i].info->chain()) {
            return QStringLiteral("block %1 changes containers at paragraph %2").arg(*id).arg(i);
        }
    }
    return {};
}

// A table's cells come row by row, each row whole, with one column count.
QString checkTables(const std::vector<ParagraphEntry>& paras)
{
    for (int i = 0; i < int(paras.size());) {
        const auto* first = paras[i].info->leaf().as<Leaf::Cell>();
        if (!first) {
            ++i;
            continue;
        }
        int row = 0;
        int col = 0;
        // Walks one table, counting the row and column each cell should have: with two columns
        // 0/0, 0/1, 1/0 and so on. It stops at the first paragraph outside the table, where the
        // outer loop goes on, so a second table directly after the first is checked on its own.
        for (; i < int(paras.size()); ++i) {
            const auto* cell = paras[i].info->leaf().as<Leaf::Cell>();
            if (!cell || cell->table != first->table)
                break;
            // i - col is the first cell of the current row, so all cells of a row have to lie in
            // the same containers.
            if (cell->cols != first->cols || cell->row != row || cell->col != col
                || paras[i].info->chain() != paras[i - col].info->chain()) {
                return QStringLiteral("table %1 has a stray cell at paragraph %2")
                    .arg(first->table)
                    .arg(i);
            }
            if (++col == cell->cols) {
                col = 0;
                ++row;
            }
        }
        // A count left above 0 means the last row stopped early, as when a two-column table ends
        // after 1/0.
        if (col != 0)
            return QStringLiteral("table %1 ends with a partial row").arg(first->table);
    }
    return {};
}

} // namespace

QString invariantViolation(const AttributedString& text)
{
    // Has to come first: checkParagraphs relies on there being a last paragraph.
    if (text.isEmpty() || !text.string().endsWith(u'\n'))
        return QStringLiteral("the text does not end with a line feed");
    const EditorOps::Doc doc(text);
    const std::vector<ParagraphEntry> paras = doc.paragraphs(TextRange { 0, text.length() });
    // All three checks run before the loop starts, so the later ones also have to cope with text
    // that an earlier one rejects. The first error in this order is the one returned.
    for (const QString& error :
        { checkParagraphs(text, paras), checkContiguity(paras), checkTables(paras) }) {
        if (!error.isEmpty())
            return error;
    }
    return {};
}

QStringList run(
    const QStringList& input, const std::function<OpResult(const EditorOps::Doc&, TextRange)>& op)
{
    const Fixture fixture = build(input);
    // A fixture without lines has no line feed at its end and would fail the check, yet it is a
    // valid start for an operation. The result of an edit is checked in every case. Unlike
    // runMarkdown, nothing is appended here, so a fixture has to end with a heading or plain
    // paragraph itself.
    if (!fixture.text.isEmpty()) {
        EXPECT_EQ(invariantViolation(fixture.text), QString()) << "fixture";
    }
    const OpResult result = op(EditorOps::Doc(fixture.text), fixture.selection);
    switch (result.kind()) {
    case OpResult::Kind::Noop:
        return { QStringLiteral("noop") };
    case OpResult::Kind::System:
        return { QStringLiteral("system") };
    case OpResult::Kind::MoveCaret:
        return QStringList { QStringLiteral("moveCaret") }
        + describe(fixture.text, TextRange { result.caret(), 0 });
    case OpResult::Kind::Edit:
        break;
    }
    const AttributedString changed = apply(fixture.text, result.edit());
    EXPECT_EQ(invariantViolation(changed), QString())
        << describe(changed).join(u'\n').toStdString();
    return describe(changed, result.edit().selection);
}

void runCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        // Names the case in a failure message. The expectation does not stop the loop, so the
        // remaining cases still run.
        SCOPED_TRACE(c.name);
        // Expected ids count up from 1 in order of appearance, whatever numbers the input uses: an
        // item given as "b#5" comes out as "b#1" if its id is the first shown.
        EXPECT_EQ(
            run(c.input, c.op).join(u'\n').toStdString(), c.expected.join(u'\n').toStdString());
    }
}

} // namespace wendroft::opstest
