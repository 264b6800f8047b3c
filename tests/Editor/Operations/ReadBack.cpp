#include "ReadBack.h"

#include "BlockModel/AttributeKeys.h"
#include "Editor/Operations/EditorOpsInternal.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/MarkdownImporter.h"

#include <QHash>
#include <QRegularExpression>

namespace wendroft::opstest {

namespace {

// Whether a paragraph with this chain opens a task item (the paragraph before is outside it).
bool firstOfTask(const QList<Container>& chain, const BlockInfo* previous)
{
    if (chain.isEmpty() || !chain.last().kind.item() || !chain.last().kind.item()->isTask())
        return false;
    return !previous || std::ranges::none_of(previous->chain(), [&](const Container& c) {
        return c.id == chain.last().id;
    });
}

QString leafKind(const Leaf& leaf, bool firstOfTask)
{
    if (const auto* h = leaf.as<Leaf::Heading>())
        return firstOfTask ? QStringLiteral("p") : QStringLiteral("h%1").arg(h->level);
    if (const auto* code = leaf.as<Leaf::Code>())
        return QStringLiteral("code.") + code->info;
    if (const auto* raw = leaf.as<Leaf::Raw>())
        return QStringLiteral("raw%1").arg(int(raw->kind));
    if (const auto* cell = leaf.as<Leaf::Cell>())
        return QStringLiteral("cell%1.%2").arg(cell->row).arg(cell->col);
    return leaf.is<Leaf::Divider>() ? QStringLiteral("hr") : QStringLiteral("p");
}

// The blocks a save keeps, by the writer's rules: a blank paragraph, and a blank line of math in
// a container, write nothing, an empty cell reads as one that was missing, spaces at a paragraph's
// ends and at the start of a line after a hard break are not written (Markdown reads them as
// nothing, and they show as nothing), a task item's first heading is written as its text, and list
// markers, numbers and looseness are compared through the rendering instead.
QStringList savedStructure(const AttributedString& text)
{
    QHash<int, int> numbers;
    const auto number = [&numbers](int id) {
        return numbers.insert(id, numbers.value(id, int(numbers.size()) + 1)).value();
    };
    const EditorOps::Doc doc(text);
    QStringList lines;
    const BlockInfo* previous = nullptr;
    for (const ParagraphEntry& p : doc.paragraphs(TextRange { 0, text.length() })) {
        const Leaf& leaf = p.info->leaf();
        const bool prose
            = leaf.is<Leaf::Paragraph>() || leaf.is<Leaf::Heading>() || leaf.is<Leaf::Cell>();
        QString content = text.string().mid(p.content.location, p.content.length);
        if (prose) {
            static const QRegularExpression lineStart(QStringLiteral("\u2028[ \t]+"));
            content = content.trimmed().replace(lineStart, kHardBreakString);
        }
        const BlockInfo* previousInfo = std::exchange(previous, p.info.get());
        const bool opensTask = firstOfTask(p.info->chain(), previousInfo);
        // A heading is one line: its hard breaks are written as spaces.
        if (leaf.is<Leaf::Heading>() && !opensTask)
            content.replace(kHardBreakString, QStringLiteral(" "));
        // A row is written with all its columns: a cell missing from it reads back empty.
        if ((leaf.is<Leaf::Paragraph>() || leaf.is<Leaf::Cell>()) && content.isEmpty())
            continue;
        // Nor does a math block inside a container write its blank lines.
        const auto* raw = leaf.as<Leaf::Raw>();
        if (raw && raw->kind == RawKind::Math && !p.info->chain().isEmpty()
            && content.trimmed().isEmpty())
            continue;
        QStringList tokens;
        for (const Container& c : p.info->chain()) {
            const QString kind = c.kind.isQuote() ? QStringLiteral("q")
                : c.kind.isCallout()              ? rawValue(*c.kind.callout())
                : c.kind.item()->isTask()
                ? (c.kind.item()->isChecked() ? QStringLiteral("x") : QStringLiteral("t"))
                : c.kind.item()->type() == ItemKind::Type::Ordered ? QStringLiteral("o")
                                                                   : QStringLiteral("b");
            tokens << kind + u'#' + QString::number(number(c.id));
        }
        tokens << leafKind(leaf, opensTask);
        lines << tokens.join(u' ') + u':' + content;
    }
    return lines;
}

// Spaces at a line's end are not read back, and there they change nothing.
QString withoutTrailingSpaces(const QString& markdown)
{
    QStringList lines = markdown.split(u'\n');
    for (QString& line : lines) {
        while (line.endsWith(u' ') || line.endsWith(u'\t'))
            line.chop(1);
    }
    return lines.join(u'\n');
}

// A line with the characters that print as nothing or as a space made visible.
QString visible(QString line)
{
    return line.replace(kHardBreakString, QStringLiteral("<U+2028>"))
        .replace(u'\t', QStringLiteral("<TAB>"))
        .replace(QChar(0x00A0), QStringLiteral("<NBSP>"));
}

// The first differing line of two descriptions, with its neighbours.
std::string firstDifference(const QStringList& a, const QStringList& b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    const qsizetype from = std::max<qsizetype>(0, i - 1);
    const auto lines = [from](const QStringList& list) {
        QStringList shown;
        for (const QString& line : list.mid(from, 3))
            shown << visible(line);
        return shown.join(u'\n');
    };
    return ("made:\n" + lines(a) + "\nread back:\n" + lines(b)).toStdString();
}

// A link definition, or a blank line kept as source (a CRLF file's "\r" line): moved, the one
// stops defining its links, the other keeps blocks apart or joins list items as a blank line.
bool movesWithMeaning(const AttributedString& text, const ParagraphEntry& p)
{
    const auto* raw = p.info->leaf().as<Leaf::Raw>();
    return raw
        && (raw->kind == RawKind::Definition
            || (raw->kind == RawKind::Other
                && text.string().mid(p.content.location, p.content.length).trimmed().isEmpty()));
}

bool isSource(const AttributedString& text, const ParagraphEntry& p)
{
    if (p.info->leaf().is<Leaf::Raw>())
        return true;
    for (int i = p.content.location; i < p.content.end();) {
        TextRange run;
        if (text.attributes(i, &run).contains(kRawAttribute))
            return true;
        i = run.end();
    }
    return false;
}

} // namespace

bool touchesSource(const AttributedString& text, TextRange range, Change change)
{
    const EditorOps::Doc doc(text);
    int from = std::max(0, range.location - 1);
    int to = std::min(doc.length() - 1, range.end() + 1);
    // A block change moves or wraps whole blocks: their neighbours take part too.
    if (change == Change::Blocks) {
        from = doc.para(from).range.location;
        from = from > 0 ? doc.para(from - 1).range.location : 0;
        const int end = doc.para(to).range.end();
        to = end < doc.length() ? doc.para(end).range.location : doc.length() - 1;
    }
    for (const ParagraphEntry& p : doc.paragraphs(TextRange { from, to - from + 1 })) {
        if (movesWithMeaning(text, p) || (change == Change::Text && isSource(text, p)))
            return true;
    }
    return false;
}

void ensureTrailingParagraph(AttributedString& text)
{
    if (!text.isEmpty()) {
        const Leaf& last = EditorOps::Doc(text).para(text.length() - 1).info->leaf();
        if (last.is<Leaf::Paragraph>() || last.is<Leaf::Heading>())
            return;
    }
    text.append(EditorOps::newlineString(BlockInfo::plain(), std::nullopt));
}

bool beyondTheReader(const AttributedString& text)
{
    static const QRegularExpression footnoteDefinition(QStringLiteral("^\\[\\^[^\\]]+\\]:"));
    const EditorOps::Doc doc(text);
    for (const ParagraphEntry& p : doc.paragraphs(TextRange { 0, text.length() })) {
        if (p.info->chain().isEmpty())
            continue;
        const Leaf& leaf = p.info->leaf();
        if (leaf.is<Leaf::Paragraph>()
            && footnoteDefinition.match(text.string().mid(p.content.location, p.content.length))
                   .hasMatch())
            return true;
    }
    return false;
}

// The exporter's own form of both documents carries looseness, markers and inline styles.
std::optional<std::string> readBackDifference(const AttributedString& made, const QString& saved)
{
    AttributedString reread = MarkdownImporter().importDocument(saved).content;
    ensureTrailingParagraph(reread);
    const QStringList madeBlocks = savedStructure(made);
    const QStringList readBlocks = savedStructure(reread);
    if (madeBlocks != readBlocks)
        return firstDifference(madeBlocks, readBlocks);
    const QStringList written
        = withoutTrailingSpaces(MarkdownExporter().exportFragment(made)).split(u'\n');
    const QStringList rewritten
        = withoutTrailingSpaces(MarkdownExporter().exportFragment(reread)).split(u'\n');
    if (written != rewritten)
        return firstDifference(written, rewritten);
    return std::nullopt;
}

} // namespace wendroft::opstest
