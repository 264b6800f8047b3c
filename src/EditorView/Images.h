#pragma once

#include "EditorView/ViewText.h"

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

class QMimeData;

namespace wendroft {

class ImageAttachment;
class MarkdownTextView;

// The editing view's images: inserting chosen, pasted and dropped pictures (stored beside the
// document) and opening one in the system's viewer. Main thread only.
class Images
{
public:
    using Hit = ViewText::AttachmentHit<ImageAttachment>;
    // One image to insert: a file on disk, or encoded bytes stored under an extension.
    struct File
    {
        QString path;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Data
    {
        QByteArray bytes;
        QString ext; // "png" or "jpg"
        friend bool operator==(const Data&, const Data&) = default;
    };
    using Source = std::variant<File, Data>;

    explicit Images(MarkdownTextView& view);

    // Asks for image files and inserts what the user chose.
    void choose();
    void insert(const std::vector<Source>& sources);
    // The images clipboard or drop data holds, in the order they are inserted.
    static std::vector<Source> sources(const QMimeData& data);
    std::optional<Hit> at(QPointF viewportPoint) const;
    void open(const ImageAttachment& image);

private:
    void insert(const std::vector<Source>& sources, const QString& folder);
    // The block at the selection's start is code or raw; false for an empty text.
    bool isCodeOrRawAtSelection() const;

    MarkdownTextView& m_view;
};

} // namespace wendroft
