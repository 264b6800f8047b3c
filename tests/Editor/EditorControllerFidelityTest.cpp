#include "Editor/EditorController.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockInfo.h"
#include "ControllerTestSupport.h"
#include "Editor/Operations/EditorOps.h"
#include "Editor/Operations/ReadBack.h"
#include "Markdown/ExportTestSupport.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextView.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <map>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

struct LoadedBlock
{
    TextRange range;
    AttributedString model;
};

// The block model without what the styler derives from it.
AttributedString modelOf(const AttributedString& text)
{
    static const QStringList keys { kBlockAttribute, kOriginAttribute, kInlineAttribute,
        kLinkAttribute, kLinkTitleAttribute, kRawAttribute, kEmojiAttribute, kAttachmentAttribute };
    AttributedString model(text.string());
    text.enumerateAttributes(
        TextRange { 0, text.length() }, [&](const Attributes& attributes, TextRange run, bool&) {
            Attributes kept;
            for (const QString& key : keys) {
                if (const auto value = attributes.constFind(key); value != attributes.constEnd())
                    kept.insert(key, *value);
            }
            model.setAttributes(kept, run);
        });
    return model;
}

// Each imported block's text with its model, as the load left it.
std::map<const BlockOrigin*, LoadedBlock> blocksByOrigin(const AttributedString& text)
{
    std::map<const BlockOrigin*, LoadedBlock> blocks;
    std::map<const BlockOrigin*, int> runs;
    text.enumerateAttribute(kOriginAttribute, TextRange { 0, text.length() },
        [&](const std::optional<AttributeValue>& value, TextRange range, bool&) {
            const auto origin = value ? value->as<BlockOrigin>() : nullptr;
            if (!origin)
                return;
            // A block split in two by a move is no longer the block that was read.
            if (++runs[origin.get()] > 1)
                blocks.erase(origin.get());
            else
                blocks.emplace(
                    origin.get(), LoadedBlock { range, modelOf(text.attributedSubstring(range)) });
        });
    for (const auto& [origin, count] : runs) {
        if (count > 1)
            blocks.erase(origin);
    }
    return blocks;
}

class Session
{
public:
    Session(EditorController& controller, quint32 seed)
        : m_controller(controller)
        , m_random(seed)
    { }

    const QStringList& trail() const { return m_trail; }
    // Whether an edit changed what reads back as its own source (see touchesSource).
    bool changedSource() const { return m_changedSource; }

    void randomEdit()
    {
        const int length = m_controller.storage().length();
        const int caret = boundary(m_random.bounded(std::max(1, length - 1)));
        const int extent
            = boundary(caret + m_random.bounded(std::min(12, length - 1 - caret) + 1)) - caret;
        const int op = m_random.bounded(9);
        m_trail << QStringLiteral("op %1 at %2+%3").arg(op).arg(caret).arg(extent);
        noteSourceChange(op, TextRange { caret, extent });
        TextView& view = *m_controller.textView();
        const EditorOps::Doc doc(m_controller.storage().text());
        switch (op) {
        case 0:
        case 1: {
            static const QString typed[] = { u"a"_s, u"Word "_s, u" "_s, u","_s, u"*"_s, u"é"_s };
            const QString& text = typed[m_random.bounded(int(std::size(typed)))];
            // The editing view never types into a divider: it replaces it.
            if (doc.para(caret).info->leaf().is<Leaf::Divider>())
                break;
            view.setSelection(TextSelection::caret(caret));
            view.insertText(text);
            break;
        }
        case 2:
            deleteAsTheViewDoes(TextRange { caret, extent });
            break;
        case 3:
            toggleStyle(caret);
            break;
        case 4: {
            const auto kind = BlockTarget::Kind(m_random.bounded(int(BlockTarget::Kind::Code) + 1));
            const BlockTarget target = kind == BlockTarget::Kind::Heading
                ? BlockTarget::heading(1 + m_random.bounded(6))
                : BlockTarget::of(kind);
            apply(EditorOps::convert(doc, TextRange { caret, extent }, target));
            break;
        }
        case 5:
            apply(EditorOps::moveBlock(doc, TextRange { caret, extent }, m_random.bounded(2) == 0));
            break;
        case 6:
            apply(EditorOps::toggleTask(doc, caret));
            break;
        case 7:
            apply(EditorOps::newline(doc, caret));
            break;
        default:
            view.undo();
            break;
        }
    }

private:
    // The text system never puts the caret inside a character.
    int boundary(int at) const
    {
        const QString& string = m_controller.storage().string();
        return at > 0 && at < string.size() && string.at(at).isLowSurrogate() ? at - 1 : at;
    }

    void noteSourceChange(int op, TextRange range)
    {
        static constexpr int kTextOps[] = { 0, 1, 2, 7 };
        static constexpr int kBlockOps[] = { 4, 5, 6 };
        const bool text = std::ranges::find(kTextOps, op) != std::end(kTextOps);
        if (!text && std::ranges::find(kBlockOps, op) == std::end(kBlockOps))
            return;
        m_changedSource = m_changedSource
            || opstest::touchesSource(m_controller.storage().text(), range,
                text ? opstest::Change::Text : opstest::Change::Blocks);
    }

    // A selection goes through the delete operation, which keeps dividers and tables whole, and
    // only what it hands back to the text system is deleted there.
    void deleteAsTheViewDoes(TextRange range)
    {
        if (range.isEmpty() && range.location > 0) {
            const int from = boundary(range.location - 1);
            range = TextRange { from, range.location - from };
        }
        const OpResult result
            = EditorOps::deleteRange(EditorOps::Doc(m_controller.storage().text()), range);
        if (result.kind() == OpResult::Kind::System) {
            m_controller.textView()->setSelection(TextSelection::of(range));
            m_controller.textView()->deleteBackward();
        } else {
            apply(result);
        }
    }

    void apply(const OpResult& result)
    {
        if (!result.isEdit())
            return;
        const Edit& edit = result.edit();
        m_controller.textView()->replaceCharacters(
            edit.range, edit.replacement, TextSelection::of(edit.selection));
    }

    // Bold or italic on or off over part of one prose paragraph, as the format commands do it:
    // an attribute-only change through the view.
    void toggleStyle(int caret)
    {
        const EditorOps::Doc doc(m_controller.storage().text());
        const ParagraphEntry para = doc.para(caret);
        const Leaf& leaf = para.info->leaf();
        if (para.content.isEmpty()
            || !(leaf.is<Leaf::Paragraph>() || leaf.is<Leaf::Heading>() || leaf.is<Leaf::Cell>()))
            return;
        // A selection never ends inside a character.
        const int from = boundary(para.content.location + m_random.bounded(para.content.length));
        int to = from + 1 + m_random.bounded(para.content.end() - from);
        if (to < para.content.end() && m_controller.storage().string().at(to).isLowSurrogate())
            ++to;
        const TextRange range { from, to - from };
        const qint64 bit = m_random.bounded(2) == 0 ? 1 : 2;
        TextStorage& storage = m_controller.storage();
        TextView& view = *m_controller.textView();
        view.undoRecording().breakCoalescing();
        if (!view.shouldChangeText(range, std::nullopt))
            return;
        storage.beginEditing();
        const AttributedString before = storage.text().attributedSubstring(range);
        before.enumerateAttribute(kInlineAttribute, TextRange { 0, before.length() },
            [&](const std::optional<AttributeValue>& value, TextRange run, bool&) {
                const qint64 bits = (value ? value->toInteger() : 0) ^ bit;
                const TextRange at { range.location + run.location, run.length };
                if (bits == 0)
                    storage.removeAttribute(kInlineAttribute, at);
                else
                    storage.addAttribute(kInlineAttribute, AttributeValue(bits), at);
            });
        storage.endEditing();
        view.didChangeText();
        view.undoRecording().breakCoalescing();
    }

    EditorController& m_controller;
    QRandomGenerator m_random;
    QStringList m_trail;
    bool m_changedSource = false;
};

std::vector<test::Example> fidelityCorpus()
{
    std::vector<test::Example> files;
    const QString data = qEnvironmentVariable("WENDROFT_TEST_DATA");
    files.push_back({ u"feature.md"_s,
        QString::fromUtf8(test::readFileBytes(data + QStringLiteral("/Markdown/feature.md"))) });
    QDirIterator it(data + QStringLiteral("/../../web/node_modules"), { QStringLiteral("*.md") },
        QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths.append(it.next());
    paths.sort();
    // A spread of the real files, small enough to keep the test short.
    for (qsizetype i = 0; i < paths.size(); i += std::max<qsizetype>(1, paths.size() / 24)) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(test::readFileBytes(paths[i]));
        if (!decoder.hasError() && text.size() < 40'000)
            files.push_back({ paths[i], text });
    }
    return files;
}

// After a list, an indented source (indented code, say) would read as the list's last item, so
// the writer gives a block that did not stand there in the file its own form.
bool writtenAnewBelowAList(const AttributedString& text, int location, const BlockOrigin& origin)
{
    if (location == 0 || !(origin.source().startsWith(u' ') || origin.source().startsWith(u'\t')))
        return false;
    const QList<Container>& above = EditorOps::Doc(text).para(location - 1).info->chain();
    return !above.isEmpty() && above.first().kind.isItem();
}

QString describe(const QStringList& trail)
{
    return trail.join(u", ");
}

// Sequences per file; WENDROFT_FIDELITY_SEQUENCES asks for more in a one-off long run.
int sequencesPerFile()
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("WENDROFT_FIDELITY_SEQUENCES", &ok);
    return ok && asked > 0 ? asked : 6;
}

// After each random sequence: every block the edits left as it was read is written as its exact
// source, the save equals the export that renders and compares every block, so no edited block
// was missed by the change tracking, and the save reads back as the edited document.
TEST(EditorControllerFidelity, RandomEditSequencesKeepUntouchedBlocksAndLoseNoEdit)
{
    const std::vector<test::Example> corpus = fidelityCorpus();
    ASSERT_GE(corpus.size(), 10u) << "run tools/setup: web/node_modules holds the real files";
    EditorController controller;
    const MarkdownExporter exporter;
    quint32 seed = 20261214;
    int untouchedChecked = 0;
    int readBack = 0;
    int sequences = 0;
    for (const test::Example& file : corpus) {
        SCOPED_TRACE(file.name.toStdString());
        for (int sequence = 0; sequence < sequencesPerFile(); ++sequence, ++sequences) {
            controller.load(file.markdown);
            controller.documentMarkdown().baseline();
            const auto loaded = blocksByOrigin(controller.storage().text());
            Session session(controller, ++seed);
            for (int step = 0; step < 8; ++step)
                session.randomEdit();

            const QString saved = controller.markdownSnapshot()();
            const AttributedString& text = controller.storage().text();
            const QString compared
                = exporter.exportMarkdown(text, controller.documentMarkdown().meta(),
                    controller.documentMarkdown().baseline(), std::nullopt);
            ASSERT_EQ(saved, compared) << "after " << describe(session.trail()).toStdString();

            const auto now = blocksByOrigin(text);
            const MarkdownExporter::Blocks blocks = exporter.exportBlocks(text,
                controller.documentMarkdown().meta(), controller.documentMarkdown().baseline(),
                controller.documentMarkdown().changedOrigins());
            for (const MarkdownExporter::ExportedBlock& block : blocks.blocks) {
                const BlockOrigin* origin = test::originAt(controller, block.range.location);
                const auto before = loaded.find(origin);
                const auto after = now.find(origin);
                // A block merged with another is not the block that was read either.
                if (!origin || before == loaded.end() || after == now.end()
                    || !(before->second.model == after->second.model)
                    || after->second.range != block.range
                    || writtenAnewBelowAList(text, block.range.location, *origin))
                    continue;
                ++untouchedChecked;
                ASSERT_EQ(block.body, origin->source())
                    << "seed " << seed << " untouched block written anew after "
                    << describe(session.trail()).toStdString();
            }

            if (session.changedSource() || opstest::beyondTheReader(text))
                continue;
            ++readBack;
            const auto difference = opstest::readBackDifference(text, saved);
            ASSERT_FALSE(difference) << "seed " << seed << " " << *difference << "\nafter "
                                     << describe(session.trail()).toStdString() << "\nsaved:\n"
                                     << saved.toStdString();
        }
    }
    EXPECT_GT(untouchedChecked, 1000);
    // The sequences left out for changing a source must leave most of them read back.
    EXPECT_GT(readBack, sequences / 2);
}

} // namespace
} // namespace wendroft
