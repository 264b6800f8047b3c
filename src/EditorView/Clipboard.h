#pragma once

#include "Platform/Text/TextRange.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QMimeData;

namespace wendroft {

class MarkdownTextView;

// How pasted text goes in: read as Markdown (except where text goes in literally) or as it is.
enum class PasteForm { Markdown, PlainText };

// The editing view's clipboard and dragging: the selection as Markdown and RTF for other
// programs, and pasted or dropped text, images, drawings and files taken in where they belong.
// Main thread only.
class Clipboard
{
public:
    static constexpr int kRichTextLimit = 200'000; // UTF-16 units; longer selections go as text

    explicit Clipboard(MarkdownTextView& view);

    // The selection's Markdown: inline Markdown within a paragraph, the characters of code,
    // otherwise whole blocks.
    QString markdown(TextRange selection) const;
    // The selection's look for other programs; formulas as "$" + TeX + "$".
    QByteArray richText(TextRange selection) const;
    // Markdown for this editor and plain-text readers, RTF for rich-text programs.
    QMimeData* mimeDataFromSelection() const;
    void copy();
    void cut();
    void paste();
    void pasteAsPlainText();
    void pasteText(const QString& text, PasteForm form);
    static bool canRead(const QMimeData& data);
    bool drop(const QMimeData& data, int index, Qt::DropAction action);
    bool dropText(const QString& text, int index, Qt::DropAction action);
    // Where the block a drop at index would bring begins: for a drawing file, none for anything
    // that goes into the text at the index itself.
    std::optional<int> blockDropLocation(const QMimeData& data, int index) const;

private:
    static std::optional<QString> drawingFile(const QMimeData& data);
    void pasteFromMimeData(const QMimeData& data, PasteForm form);
    bool isLiteralPasteTarget() const;
    bool linkSelection(const QString& url);
    bool dropFiles(const QMimeData& data, int index);
    bool moveText(const QString& text, int index, TextRange source);

    MarkdownTextView& m_view;
};

} // namespace wendroft
