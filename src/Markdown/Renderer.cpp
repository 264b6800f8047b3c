#include "Markdown/Renderer.h"

#include "BlockModel/AttributeKeys.h"

#include <algorithm>

namespace wendroft {

namespace {

using Node = Renderer::Node;
using ListItem = Renderer::ListItem;
using ListNode = Renderer::ListNode;
using ParaSpan = Renderer::ParaSpan;

bool chainHolds(const BlockInfo& info, int containerId)
{
    return std::ranges::any_of(
        info.chain(), [containerId](const Container& c) { return c.id == containerId; });
}

bool isTaskItem(const Container& container)
{
    const std::optional<ItemKind> item = container.kind.item();
    return item && item->isTask();
}

// A task item of an ordered list keeps its list's numbers: written as a bullet it would join a
// neighbouring bullet list, or split its own list in two, when the file is read again.
bool isNumbered(const Container& container)
{
    const std::optional<ItemKind> item = container.kind.item();
    if (!item)
        return false;
    return item->type() == ItemKind::Type::Ordered
        || (item->isTask() && (container.marker == u'.' || container.marker == u')'));
}

// The marker as the list is written: a bullet item that came from an ordered list is written
// with "-", and reads back as part of a "-" list beside it.
QChar writtenMarker(const Container& container)
{
    if (isNumbered(container))
        return container.marker == u')' ? u')' : u'.';
    return QStringView(u"-*+").contains(container.marker) ? container.marker : u'-';
}

bool sameListFamily(const Container& a, const Container& b)
{
    if (!a.kind.item() || !b.kind.item())
        return false;
    return isNumbered(a) == isNumbered(b) && writtenMarker(a) == writtenMarker(b);
}

Node closeList(std::vector<ListItem> items, ParaSpan span)
{
    auto list = std::make_shared<ListNode>();
    const Container& first = items.front().container;
    list->ordered = isNumbered(first);
    list->marker = first.marker;
    list->start = first.start;
    list->loose = std::ranges::any_of(items, [](const ListItem& i) { return i.container.loose; });
    list->items = std::move(items);
    return Node { Node::List { std::move(list) }, span };
}

// Whether next belongs to the node that first opens at level: the same container there, or a
// line or cell of the same code, table or raw block.
bool continuesNode(const BlockInfo& first, const BlockInfo& next, int level)
{
    if (first.chain().size() > level)
        return next.chain().size() > level && next.chain()[level].id == first.chain()[level].id;
    if (next.chain().size() != level)
        return false;
    if (const auto* code = first.leaf().as<Leaf::Code>()) {
        const auto* c = next.leaf().as<Leaf::Code>();
        return c && c->id == code->id;
    }
    if (const auto* cell = first.leaf().as<Leaf::Cell>()) {
        const auto* c = next.leaf().as<Leaf::Cell>();
        return c && c->table == cell->table;
    }
    if (const auto* raw = first.leaf().as<Leaf::Raw>()) {
        const auto* r = next.leaf().as<Leaf::Raw>();
        return r && r->id == raw->id;
    }
    return false;
}

template <typename T>
std::shared_ptr<const T> objectOf(const Attributes& attributes, const QString& key)
{
    const AttributeValue* value = attributes.held(key);
    return value ? value->as<T>() : nullptr;
}

// Where each paragraph ends, after its terminator (a CR before an LF is not one of its own), read
// from the characters in one pass: the paragraphs are made in one list at their number.
std::vector<int> paragraphEnds(QStringView text)
{
    std::vector<int> ends;
    const char16_t* const begin = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = begin[i];
        if (c > u'\r' && c != u'\u2029')
            continue;
        if (isParagraphTerminator(c) && (c != u'\r' || i + 1 >= size || begin[i + 1] != u'\n'))
            ends.push_back(int(i + 1));
    }
    if (ends.empty() ? size > 0 : ends.back() < size)
        ends.push_back(int(size));
    return ends;
}

} // namespace

Renderer::Renderer(AttributedString text)
    : m_text(std::move(text))
{
    readParagraphs();
    applyTaskHeadingRule();
    m_topLevel = buildNodes({ 0, int(m_paras.size()) }, 0);
}

void Renderer::readParagraphs()
{
    const QString& string = m_text.string();
    const QList<AttributeRun>& runs = m_text.runs();
    // Paragraphs come in text order: the run holding a character is found by walking on, and
    // maps are read where they are stored, never copied.
    qsizetype run = 0;
    int runStart = 0;
    const std::vector<int> ends = paragraphEnds(string);
    m_paras.reserve(ends.size());
    const auto attributesAt = [&](int index) -> const Attributes& {
        while (runStart + runs[run].length <= index)
            runStart += runs[run++].length;
        return runs[run].attributes;
    };
    int start = 0;
    for (const int end : ends) {
        const TextRange range { start, end - start };
        const bool terminated = isParagraphTerminator(string.at(range.end() - 1));
        const TextRange content { range.location, range.length - (terminated ? 1 : 0) };
        // The line feed carries the block's attributes even when its characters were restyled.
        const Attributes& closing = attributesAt(std::max(range.location, range.end() - 1));
        BlockInfoPtr info = objectOf<BlockInfo>(closing, kBlockAttribute);
        if (!info)
            info = blockInfo(m_text, range.location);
        m_paras.push_back(
            { content, std::move(info), objectOf<BlockOrigin>(closing, kOriginAttribute) });
        start = end;
    }
}

// A heading that opens a task item is written on the item's line, so it reads as its paragraph.
void Renderer::applyTaskHeadingRule()
{
    for (std::size_t i = 0; i < m_paras.size(); ++i) {
        const BlockInfo& info = *m_paras[i].info;
        if (!info.leaf().is<Leaf::Heading>() || info.chain().isEmpty())
            continue;
        const Container& item = info.chain().back();
        if (!isTaskItem(item))
            continue;
        if (i == 0 || !chainHolds(*m_paras[i - 1].info, item.id))
            m_paras[i].info = std::make_shared<const BlockInfo>(Leaf::Paragraph {}, info.chain());
    }
}

std::vector<Node> Renderer::buildNodes(ParaSpan range, int level) const
{
    // The paragraphs at this level that start a node, each followed by the ones it holds.
    const auto nodeEnd = [&](int first) {
        const BlockInfo& info = *m_paras[first].info;
        int end = first + 1;
        while (end < range.upper && continuesNode(info, *m_paras[end].info, level))
            ++end;
        return end;
    };
    // Counted first: grown node by node, a long document's list would be copied as it doubles
    // and end up to twice its size.
    std::size_t count = 0;
    for (int i = range.lower; i < range.upper; i = nodeEnd(i))
        ++count;
    std::vector<Node> nodes;
    nodes.reserve(count);
    for (int i = range.lower; i < range.upper;) {
        const BlockInfo& info = *m_paras[i].info;
        const int end = nodeEnd(i);
        const ParaSpan span { i, end };
        if (info.chain().size() > level) {
            const Container& container = info.chain()[level];
            std::vector<Node> children = buildNodes(span, level + 1);
            switch (container.kind.type()) {
            case Container::Kind::Type::Callout:
                nodes.push_back(
                    { Node::Callout { *container.kind.callout(), std::move(children) }, span });
                break;
            case Container::Kind::Type::Item:
                nodes.push_back({ Node::Item { container, std::move(children) }, span });
                break;
            case Container::Kind::Type::Quote:
                nodes.push_back({ Node::Quote { std::move(children) }, span });
                break;
            }
        } else if (const auto* code = info.leaf().as<Leaf::Code>()) {
            nodes.push_back({ Node::Code { code->info }, span });
        } else if (info.leaf().is<Leaf::Cell>()) {
            nodes.push_back({ Node::Table {}, span });
        } else if (info.leaf().is<Leaf::Raw>()) {
            nodes.push_back({ Node::Raw {}, span });
        } else {
            nodes.push_back({ Node::LeafParagraph { i }, span });
        }
        i = end;
    }
    return groupLists(std::move(nodes));
}

std::vector<Node> Renderer::groupLists(std::vector<Node> nodes)
{
    // Grouped in place, so that a long document's nodes are not held twice: a list takes the
    // place of its first item, and no write passes the node being read.
    std::size_t out = 0;
    std::vector<ListItem> pending;
    ParaSpan pendingSpan;
    const auto close = [&] {
        if (pending.empty())
            return;
        nodes[out++] = closeList(std::move(pending), pendingSpan);
        pending.clear();
    };
    for (std::size_t in = 0; in < nodes.size(); ++in) {
        Node& node = nodes[in];
        auto* item = std::get_if<Node::Item>(&node.kind);
        if (!item) {
            close();
            if (out != in)
                nodes[out] = std::move(node);
            ++out;
            continue;
        }
        if (!pending.empty() && !sameListFamily(item->container, pending.front().container))
            close();
        if (pending.empty())
            pendingSpan = node.span;
        pendingSpan.upper = node.span.upper;
        pending.push_back({ item->container, std::move(item->children) });
    }
    close();
    nodes.erase(nodes.begin() + std::ptrdiff_t(out), nodes.end());
    // Items grouped into lists leave room behind.
    if (nodes.size() < nodes.capacity() / 2)
        nodes.shrink_to_fit();
    return nodes;
}

int Renderer::longestRun(QChar c, QStringView text)
{
    int longest = 0;
    int run = 0;
    for (const QChar ch : text) {
        run = ch == c ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace wendroft
