#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace wendroft {

// Where a followed link leads. Links come from documents that may not be trusted, so only web,
// mail and telephone addresses go to the system's opener; a Markdown file opens in the editor;
// any other existing local file is only shown in the file manager, never launched.
struct LinkTarget
{
    enum class Kind {
        External, // http, https, mailto, tel
        Heading, // "#anchor" in this document
        Document, // an existing Markdown file
        LocalFile, // any other existing local file or folder
        Nothing, // another scheme, a missing file, or a relative link without a document folder
    };

    Kind kind = Kind::Nothing;
    QUrl url; // External
    QString path; // Document and LocalFile
    QString fragment; // Heading (the anchor) and Document (may be empty)

    // Resolves target against the document's location (a folder location ends with "/").
    static LinkTarget resolve(const QString& target, const std::optional<QUrl>& baseURL);
    friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
};

// What following a link does with what it resolved to; the view's defaults use the desktop.
struct LinkOpener
{
    std::function<void(const QUrl& url)> openExternal;
    std::function<void(const QString& path)> revealFile;
};

} // namespace wendroft
