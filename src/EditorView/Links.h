#pragma once

#include "EditorView/LinkTarget.h"
#include "Platform/Text/TextRange.h"

#include <QPointF>
#include <QString>

#include <optional>

namespace wendroft {

class MarkdownTextView;

// The editing view's links: finding them, following them, and adding, changing or removing one
// through the link popover. Main thread only.
class Links
{
public:
    struct Run
    {
        TextRange range;
        QString url;
    };
    // The link drawn under a point: its whole run, its target and the character hit.
    struct Hit
    {
        TextRange range;
        QString url;
        int anchor = 0;
        friend bool operator==(const Hit&, const Hit&) = default;
    };

    explicit Links(MarkdownTextView& view);

    // The link at index, or the one ending just before it.
    std::optional<Run> at(int index) const;
    std::optional<Hit> hit(QPointF viewportPoint) const;
    static QString normalizedURL(const QString& target);
    // Follows a link: outside addresses and files through the opener, headings by scrolling,
    // Markdown files through the view's openDocumentRequested.
    void open(const QString& target);
    // The link command: opens the popover for the link at the caret or the selection, or beeps.
    void edit();
    void showPopover(TextRange target, const std::optional<QString>& existingURL);
    // Removes "md.link" and its title from the formattable parts of target, as one undo step.
    void remove(TextRange target);
    // The selection's links, or the whole link at the caret.
    void removeAtSelection();

    // Where followed links go; the system opener and the file manager by default.
    LinkOpener opener;

private:
    // Links the target to the normalised text; an empty text removes the link.
    void commit(const QString& text, TextRange target);
    void insertLinkedURL(const QString& url, int caret);
    void scrollToHeading(const QString& anchor);

    MarkdownTextView& m_view;
};

} // namespace wendroft
