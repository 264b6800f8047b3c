#pragma once

#include <QtGlobal>

class QMimeData;

namespace wendroft {

class TextView;

// The standard clipboard commands of one view. They read and insert through the view's own
// mime data hooks, so a subclass's formats take part.
class TextPasteboard
{
    Q_DISABLE_COPY_MOVE(TextPasteboard)

public:
    explicit TextPasteboard(TextView& view);

    // The selection as rich text with a plain text copy.
    QMimeData* mimeDataFromSelection() const;
    static bool canRead(const QMimeData& data);
    void insert(const QMimeData& data);
    void copy();
    void cut();
    // Beeps when nothing on the clipboard may go in.
    void paste();

private:
    TextView& m_view;
};

} // namespace wendroft
