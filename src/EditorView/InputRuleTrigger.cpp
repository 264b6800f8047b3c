/*
 * Decides in two stages whether a typed character sets off an input rule. A cheap test on the text
 * before the caret comes first, before the character is in the text; after it has been typed, the
 * rule itself runs and may still find nothing to do.
 */
#include "EditorView/InputRuleTrigger.h"

#include "Editor/Operations/InputRules.h"
#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/TextStorage.h"

namespace wendroft {

namespace {

bool isInlineLeaf(const Leaf& leaf)
{
    return leaf.is<Leaf::Heading>() || leaf.is<Leaf::Cell>() || leaf.is<Leaf::Paragraph>();
}

} // namespace

InputRuleTrigger::InputRuleTrigger(MarkdownTextView& view)
    : m_view(view)
{ }

bool InputRuleTrigger::mayTrigger(QChar typed) const
{
    const AttributedString& text = m_view.textStorage().text();
    if (text.isEmpty())
        return false;
    const int caret = m_view.selectedRange().location;
    const ParagraphEntry para = m_view.doc().para(caret);
    if (caret < para.content.location || caret > para.content.end())
        return false;
    // A view, not a copy: a letter typed in a long paragraph must not cost the paragraph.
    const QStringView prefix
        = QStringView(text.string()).sliced(para.content.location, caret - para.content.location);
    const Leaf& leaf = para.info->leaf();
    // Block prefixes count only in plain paragraphs, and the prefix is copied just for this case.
    if (typed == u' ')
        return leaf.is<Leaf::Paragraph>()
            && InputRules::parseBlockPrefix(prefix.toString()).has_value();
    if (!isInlineLeaf(leaf))
        return false;
    if (typed == u')')
        return prefix.contains(u"](");
    static const QString kPaired = QStringLiteral("*_`~=$:");
    // A closing marker needs an earlier one: the first "*" in a paragraph cannot trigger, the
    // second may.
    return kPaired.contains(typed) && prefix.contains(typed);
}

void InputRuleTrigger::apply(QChar typed)
{
    const int caret = m_view.selectedRange().location;
    const std::optional<OpResult> result = typed == u' '
        ? InputRules::blockOnSpace(m_view.doc(), caret)
        : InputRules::inlineRule(m_view.doc(), caret, QString(typed));
    // Results that are not edits are dropped.
    if (result && result->isEdit())
        m_view.edits().handle(*result);
}

} // namespace wendroft
