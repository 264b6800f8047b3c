/*
 * Holds the entries of the slash menu and picks those that match what the user typed. The list is
 * built once, on first use, and every later call reads the same one. Each entry joins its texts
 * and search words with a function that acts on a view, mostly by sending a command and in a few
 * cases by calling one of the view's helpers. filter() asks each entry for a score and returns
 * copies, ordered by score and then by place in the list, so the order in build() matters.
 */
#include "EditorView/Widgets/SlashCatalog.h"

#include "EditorView/Footnotes.h"
#include "EditorView/Images.h"
#include "EditorView/InlineMath.h"
#include "EditorView/MarkdownTextView.h"
#include "Support/CommandName.h"
#include "Support/Localization.h"

#include <algorithm>

namespace wendroft::SlashCatalog {

namespace {

using Icon = SlashItem::Icon;

// The callout kind only fills the field; SlashCanvas reads it for icons of kind Callout alone.
Icon symbolIcon(const char* name)
{
    return { Icon::Kind::Symbol, QString::fromLatin1(name), CalloutKind::Note };
}

QStringList words(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* word : list)
        result.append(QString::fromUtf8(word));
    return result;
}

// The same commands the view's menu items send; the tag carries a level or a callout kind.
std::function<void(MarkdownTextView&)> command(const char* action, int tag = 0)
{
    // The name is copied into a QByteArray that the function owns, so the stored entry does not
    // depend on the caller's pointer.
    return [action = QByteArray(action), tag](MarkdownTextView& view) {
        view.performCommand(Command { action, tag, {} });
    };
}

// The id, English name and hint are read as Latin-1, so they must stay within it; the localized
// title comes as a QString.
SlashItem item(const char* id, const QString& title, const char* english, QStringList keywords,
    Icon icon, const char* hint, std::function<void(MarkdownTextView&)> perform)
{
    return { QString::fromLatin1(id), title, QString::fromLatin1(english), std::move(keywords),
        std::move(icon), QString::fromLatin1(hint), std::move(perform) };
}

void addHeadings(std::vector<SlashItem>& items)
{
    // The level drives the whole entry: level 3 gives the id h3, the icon text H3, the hint ###
    // and a command with tag 3.
    for (int level = 1; level <= 6; ++level) {
        const QString n = QString::number(level);
        items.push_back({ QStringLiteral("h") + n, L(QStringLiteral("menu.format.heading")).arg(n),
            QStringLiteral("Heading ") + n,
            { QStringLiteral("biaoti"), QStringLiteral("bt"), QStringLiteral("h") + n,
                QStringLiteral("heading"), QStringLiteral("title") },
            { Icon::Kind::Text, QStringLiteral("H") + n, CalloutKind::Note }, QString(level, u'#'),
            command(CommandNames::action(CommandName::ConvertToHeading), level) });
    }
}

void addCallouts(std::vector<SlashItem>& items)
{
    // Search words for each callout kind, matched by position with kAllCalloutKinds. Both must
    // have the same order, and a new kind needs its words here, since the loop below indexes this
    // array without a check.
    const std::array<QStringList, 5> kindWords { words({ "tishi", "ts" }),
        words({ "jiqiao", "jq" }), words({ "zhongyao", "zy" }), words({ "jinggao", "jg" }),
        words({ "weixian", "wx" }) };
    for (std::size_t position = 0; position < kAllCalloutKinds.size(); ++position) {
        const CalloutKind kind = kAllCalloutKinds[position];
        const QString name = rawValue(kind);
        const QString key = QStringLiteral("callout.") + name;
        // Words shared by all callouts, so that typing one of them can find the whole group; the
        // words of the single kind are added after them. The short forms are initials, as glk for
        // gaoliangkuai.
        QStringList keywords { QStringLiteral("gaoliangkuai"), QStringLiteral("glk"),
            QStringLiteral("callout"), name };
        keywords += kindWords[position];
        // The stored name serves in three forms: a name abc would give the key callout.abc, the
        // English title Callout: Abc and the hint [!ABC].
        items.push_back({ key, L(QStringLiteral("slash.callout")).arg(L(key)),
            QStringLiteral("Callout: ") + name.left(1).toUpper() + name.mid(1), keywords,
            { Icon::Kind::Callout, QString(), kind },
            QStringLiteral("[!") + name.toUpper() + QStringLiteral("]"),
            command(CommandNames::action(CommandName::ConvertToCallout), int(position)) });
    }
}

// The order here is the order of the menu among entries with equal scores, so moving an entry
// changes what the user sees. Titles are localized at this moment and stored as plain text.
std::vector<SlashItem> build()
{
    std::vector<SlashItem> items;
    // An empty hint makes the canvas draw none and leaves its room to the title.
    items.push_back(item("text", L(QStringLiteral("menu.format.paragraph")), "Text",
        words({ "wenben", "zhengwen", "zw", "text", "paragraph", "p" }),
        symbolIcon("text.alignleft"), "",
        command(CommandNames::action(CommandName::ConvertToParagraph))));
    addHeadings(items);
    items.push_back(item("bullet", L(QStringLiteral("menu.format.bullet")), "Bulleted list",
        words({ "wuxu", "liebiao", "wxlb", "ul", "bullet", "unordered" }),
        symbolIcon("list.bullet"), "-",
        command(CommandNames::action(CommandName::ConvertToBulletList))));
    items.push_back(item("ordered", L(QStringLiteral("menu.format.ordered")), "Numbered list",
        words({ "youxu", "liebiao", "yxlb", "ol", "number", "ordered" }), symbolIcon("list.number"),
        "1.", command(CommandNames::action(CommandName::ConvertToOrderedList))));
    items.push_back(item("task", L(QStringLiteral("menu.format.task")), "To-do list",
        words({ "daiban", "renwu", "dblb", "todo", "task", "checkbox" }), symbolIcon("checklist"),
        "[ ]", command(CommandNames::action(CommandName::ConvertToTaskList))));
    items.push_back(item("quote", L(QStringLiteral("menu.format.quote")), "Quote",
        words({ "yinyong", "yy", "quote", "blockquote" }), symbolIcon("text.quote"), ">",
        command(CommandNames::action(CommandName::ConvertToQuote))));
    items.push_back(item("code", L(QStringLiteral("menu.format.codeBlock")), "Code block",
        words({ "daimakuai", "dmk", "code", "fence" }),
        symbolIcon("chevron.left.forwardslash.chevron.right"), "```",
        command(CommandNames::action(CommandName::ConvertToCodeBlock))));
    items.push_back(item("divider", L(QStringLiteral("menu.format.divider")), "Divider",
        words({ "fengexian", "fgx", "hr", "divider", "line" }), symbolIcon("minus"), "---",
        command(CommandNames::action(CommandName::InsertDividerBlock))));
    addCallouts(items);
    items.push_back(item("table", L(QStringLiteral("menu.format.table")), "Table",
        words({ "biaoge", "bg", "table" }), symbolIcon("tablecells"), "",
        command(CommandNames::action(CommandName::InsertTableBlock))));
    // Images, footnotes and inline formulas call the view's own helpers directly instead of
    // sending a named command. The view is passed in when the entry runs, so the shared list holds
    // no view.
    items.push_back(item("image", L(QStringLiteral("slash.image")), "Image",
        words({ "tupian", "tp", "image", "photo", "picture" }), symbolIcon("photo"), "",
        [](MarkdownTextView& view) { view.images().choose(); }));
    items.push_back(item("footnote", L(QStringLiteral("slash.footnote")), "Footnote",
        words({ "jiaozhu", "jz", "zhushi", "zs", "footnote", "note" }),
        symbolIcon("textformat.superscript"), "[^1]",
        [](MarkdownTextView& view) { view.footnotes().insert(); }));
    // Inline and block math share several words, such as gongshi and latex. Where their scores
    // tie, the inline entry comes first because it is added first.
    items.push_back(item("mathInline", L(QStringLiteral("slash.mathInline")), "Inline math",
        words({ "hangneigongshi", "hngs", "gongshi", "gs", "math", "latex", "formula", "inline" }),
        symbolIcon("x.squareroot"), "$", [](MarkdownTextView& view) { view.math().insert(); }));
    items.push_back(item("math", L(QStringLiteral("slash.math")), "Math block",
        words({ "gongshi", "shuxue", "sxk", "math", "latex", "formula" }), symbolIcon("function"),
        "$$", command(CommandNames::action(CommandName::InsertMathBlock))));
    items.push_back(item("mermaid", L(QStringLiteral("slash.mermaid")), "Diagram (Mermaid)",
        words({ "liuchengtu", "lct", "tubiao", "tb", "mermaid", "flowchart", "diagram", "chart" }),
        symbolIcon("point.3.connected.trianglepath.dotted"), "mermaid",
        command(CommandNames::action(CommandName::InsertMermaidBlock))));
    items.push_back(item("drawio", L(QStringLiteral("slash.drawio")), "Drawing board (draw.io)",
        words({ "huaban", "hb", "tuxing", "tx", "drawio", "draw.io", "diagram", "whiteboard",
            "board", "sketch" }),
        symbolIcon("scribble.variable"), "drawio",
        command(CommandNames::action(CommandName::InsertDrawioBlock))));
    return items;
}

} // namespace

const std::vector<SlashItem>& items()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. Titles keep the language that was in use then.
    static const std::vector<SlashItem> catalog = build();
    return catalog;
}

std::vector<SlashItem> filter(const QString& query)
{
    // Pairs of score and list position; an entry without a score does not match and is left out.
    std::vector<std::pair<int, std::size_t>> matches;
    const std::vector<SlashItem>& all = items();
    for (std::size_t index = 0; index < all.size(); ++index) {
        if (const std::optional<int> score = all[index].score(query))
            matches.emplace_back(*score, index);
    }
    // Pairs compare by score first and position second, so lower scores lead and ties keep the
    // catalogue order. Pairs (2, 5), (0, 9) and (2, 1) come out as entries 9, 1, 5. As no two
    // positions are equal, the result does not depend on the sort being stable.
    std::ranges::sort(matches);
    std::vector<SlashItem> result;
    result.reserve(matches.size());
    for (const auto& [score, index] : matches)
        result.push_back(all[index]);
    return result;
}

} // namespace wendroft::SlashCatalog
