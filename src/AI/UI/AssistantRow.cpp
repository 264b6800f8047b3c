/*
 * Shows one assistant message as a foldable block of reasoning above the answer. present may run
 * again and again while a message streams in, so it compares each text and the appearance with
 * what was last rendered and rebuilds a document only when they differ. Folding is separate:
 * toggleReasoning changes visibility and the button, not the documents, and m_expanded carries the
 * state from one present to the next.
 */
#include "AI/UI/AssistantRow.h"

#include "AI/UI/ChatLooks.h"
#include "AI/UI/ChatMarkdown.h"
#include "AI/UI/ChatTextView.h"
#include "Appearance/Palette.h"
#include "Support/Localization.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace wendroft {

using namespace Qt::Literals::StringLiterals;

namespace {

// The reasoning as plain text in the tertiary colour, trimmed at both ends.
void renderReasoning(const QString& reasoning, bool dark, QTextDocument& document)
{
    document.clear();
    QTextCursor cursor(&document);
    QTextBlockFormat block;
    // Adds 2 pixels between lines. The block format is set before the text goes in, so the
    // paragraphs that insertText creates take it over.
    block.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat format;
    format.setFont(chatFont(12));
    format.setForeground(Palette::textTertiary()->resolved(dark));
    cursor.insertText(reasoning.trimmed(), format);
}

} // namespace

AssistantRow::AssistantRow(QWidget* parent)
    : ChatRowView(parent)
    , m_reasoningButton(new QToolButton(this))
    , m_reasoningText(new ChatTextView(this))
    , m_body(new ChatTextView(this))
{
    m_reasoningButton->setAutoRaise(true);
    m_reasoningButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_reasoningButton->setFont(chatFont(11.5));
    m_reasoningButton->setCursor(Qt::PointingHandCursor);
    // Matches m_expanded, which starts as false.
    m_reasoningText->hide();
    connect(m_reasoningButton, &QToolButton::clicked, this, &AssistantRow::toggleReasoning);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(2, 4, 2, 4);
    stack->setSpacing(4);
    stack->addWidget(m_reasoningButton, 0, Qt::AlignLeft);
    stack->addWidget(m_reasoningText);
    stack->addWidget(m_body);
}

void AssistantRow::present(const ChatItem& item)
{
    const bool dark = isDark(*this);
    // Without reasoning both parts are hidden, but m_expanded and the last rendering are kept, so
    // the same reasoning can be shown again without new work.
    if (item.reasoning.isEmpty()) {
        m_reasoningButton->hide();
        m_reasoningText->hide();
    } else {
        m_reasoningButton->show();
        m_reasoningText->setVisible(m_expanded);
        // The "running" label holds only while the item streams and has no answer text yet. With
        // the first character of the answer it changes to "done", though the item is still
        // streaming.
        updateReasoningButton(item.isStreaming && item.text.isEmpty());
        const Rendered reasoning { item.reasoning, dark };
        // An empty optional differs from any value, so the first reasoning is rendered in any
        // case.
        if (m_renderedReasoning != reasoning) {
            m_renderedReasoning = reasoning;
            renderReasoning(item.reasoning, dark, *m_reasoningText->document());
            // The view is told after the document has been filled, so that what it takes from the
            // document is the new content.
            m_reasoningText->contentDidChange();
        }
    }
    // An empty answer hides the view, so a message that so far has only reasoning leaves no blank
    // area below it.
    m_body->setVisible(!item.text.isEmpty());
    const Rendered body { item.text, dark };
    if (m_renderedText != body) {
        m_renderedText = body;
        ChatMarkdown::render(item.text, dark, *m_body->document());
        m_body->contentDidChange();
    }
}

void AssistantRow::toggleReasoning()
{
    // The only place where the state changes, so streaming updates neither open nor close the
    // reasoning.
    m_expanded = !m_expanded;
    m_reasoningText->setVisible(m_expanded);
    updateReasoningButton(false);
}

void AssistantRow::updateReasoningButton(bool streaming)
{
    // The icon is a pixmap drawn in a fixed colour, so it has to be made anew for the current
    // appearance and folding state.
    const QColor colour = Palette::textTertiary()->resolved(isDark(*this));
    // The leading space sets the label off from the icon.
    m_reasoningButton->setText(
        u" "_s + L(streaming ? u"ai.reasoning.running"_s : u"ai.reasoning.done"_s));
    m_reasoningButton->setIcon(symbolPixmap(
        m_expanded ? u"chevron.down"_s : u"chevron.right"_s, 9, colour, QFont::DemiBold));
    m_reasoningButton->setIconSize(QSize(9, 9));
    setTextColour(*m_reasoningButton, colour);
}

} // namespace wendroft
