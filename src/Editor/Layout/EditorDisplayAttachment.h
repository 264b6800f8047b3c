#pragma once

namespace wendroft {

class AttributedString;
class TextAttachment;

// Display cells for the editor's attachments (dividers, images, formulas). The model makes
// attachments on any thread and without cells; they get their cells here, on the main thread.
namespace EditorDisplayAttachment {

// From then on every attachment of the three kinds gets its cell when the cell is first asked
// for (laying out or drawing), whoever made it. Main thread; every editor does it when made.
void installCellProvider();

// Installs the attachment's own cell unless it has one of that kind; false for an attachment
// that is none of the three.
bool prepareCell(const TextAttachment& attachment);
// Every attachment of the text.
void prepareCells(const AttributedString& text);

} // namespace EditorDisplayAttachment

} // namespace wendroft
