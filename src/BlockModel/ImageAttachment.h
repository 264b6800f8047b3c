#pragma once

#include "Platform/Text/TextAttachment.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace wendroft {

class WorkCancellation;

// A Markdown image as one attachment character: the values written in the Markdown, and the
// state of loading its picture for display. Compared by identity, as every attachment. The values
// may be read on any thread; the loading state and the base URL belong to the main thread.
// Always made shared: a load in progress holds it weakly.
class ImageAttachment final : public TextAttachment,
                              public std::enable_shared_from_this<ImageAttachment>
{
public:
    enum class LoadState { Idle, Loading, Loaded, Failed };

    // Where loading stands. The picture is held weakly: the image loader's cache keeps it alive.
    struct Loading
    {
        LoadState state = LoadState::Idle;
        std::weak_ptr<const QImage> loadedImage;
        std::optional<QSizeF> loadedSize; // points; none before loading and after a failure
        QPointer<QObject> owner; // the editor told when loading finishes
        std::shared_ptr<WorkCancellation> request; // the token of the load in progress
    };

    ImageAttachment(
        QString source, QString alt, std::optional<QString> title, std::optional<QUrl> baseURL);
    ~ImageAttachment() override;

    const QString& source() const { return m_source; } // the address as written
    const QString& alt() const { return m_alt; }
    // The alternative text, else the title.
    std::optional<QString> accessibilityLabel() const override;
    const std::optional<QString>& imageTitle() const { return m_imageTitle; }
    // The document's location, against which a relative address resolves.
    const std::optional<QUrl>& baseURL() const { return m_baseURL; }
    // Const because attachments are stored as const objects; neither is part of the value.
    void setBaseURL(std::optional<QUrl> baseURL) const { m_baseURL = std::move(baseURL); }
    Loading& loading() const { return m_loading; }

private:
    QString m_source;
    QString m_alt;
    std::optional<QString> m_imageTitle;
    mutable std::optional<QUrl> m_baseURL;
    mutable Loading m_loading;
};

} // namespace wendroft
