/*
 * Adds this program's use of a file to the desktop's shared list, or takes its records out again.
 * Both note and forget read the whole XML document, change it in memory and write it back in one
 * go. QDomElement is a handle to a shared node, so edits made through the helpers' results land in
 * the document that writeList saves. When readList returns nothing, both stop before writing,
 * which keeps a list they cannot parse from being overwritten.
 */
#include "App/DesktopRecentFiles.h"

#include "Support/NativePath.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QUrl>

#include <optional>

namespace wendroft::DesktopRecentFiles {
namespace {

const QString kApplication = QStringLiteral("Wendroft");
const QString kExec = QStringLiteral("'wendroft %u'");
// Marks the metadata block that note looks for and fills, as a bookmark can hold blocks of other
// owners.
const QString kOwner = QStringLiteral("http://freedesktop.org");

// Declares the bookmark and mime prefixes, which the elements added later carry in their literal
// tag names.
constexpr const char* kEmptyList
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xbel version=\"1.0\" "
      "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
      "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"/>\n";

// Returns the first direct child with this tag and attribute value, or a null element. An empty
// attribute name accepts the first child with the tag, and a null parent simply has no children.
QDomElement childWhere(
    const QDomElement& parent, const QString& tag, const QString& attribute, const QString& value)
{
    for (QDomElement child = parent.firstChildElement(tag); !child.isNull();
         child = child.nextSiblingElement(tag)) {
        if (attribute.isEmpty() || child.attribute(attribute) == value)
            return child;
    }
    return {};
}

QDomElement appended(QDomDocument& document, QDomElement parent, const QString& tag)
{
    return parent.appendChild(document.createElement(tag)).toElement();
}

// The bookmark of a file, made with its type when the list has none yet.
QDomElement bookmarkOf(QDomDocument& document, const QString& path, const QString& stamp)
{
    QDomElement root = document.documentElement();
    // The encoded URL is the key for both finding and creating a bookmark, so the two must be
    // formed alike; a space, for instance, is stored as %20.
    const QString href = QString::fromUtf8(NativePath::url(path).toEncoded());
    QDomElement bookmark
        = childWhere(root, QStringLiteral("bookmark"), QStringLiteral("href"), href);
    // An existing bookmark keeps its "added" time and its type; note fills in whatever structure
    // it lacks.
    if (!bookmark.isNull())
        return bookmark;
    bookmark = appended(document, root, QStringLiteral("bookmark"));
    bookmark.setAttribute(QStringLiteral("href"), href);
    bookmark.setAttribute(QStringLiteral("added"), stamp);
    QDomElement metadata = appended(
        document, appended(document, bookmark, QStringLiteral("info")), QStringLiteral("metadata"));
    metadata.setAttribute(QStringLiteral("owner"), kOwner);
    appended(document, metadata, QStringLiteral("mime:mime-type"))
        .setAttribute(QStringLiteral("type"), QMimeDatabase().mimeTypeForFile(path).name());
    appended(document, metadata, QStringLiteral("bookmark:applications"));
    return bookmark;
}

// The list as it stands: an empty one when there is none, nothing when it cannot be read as one.
std::optional<QDomDocument> readList(const QString& list)
{
    QDomDocument document;
    QFile existing(list);
    if (existing.exists()) {
        // An existing file that fails to open or parse is not the same as a missing one: starting
        // from an empty list here would wipe out other programs' entries.
        if (!existing.open(QIODevice::ReadOnly) || !document.setContent(&existing))
            return std::nullopt;
    } else {
        document.setContent(QByteArray(kEmptyList));
    }
    if (document.documentElement().tagName() != u"xbel")
        return std::nullopt;
    return document;
}

void writeList(const QString& list, const QDomDocument& document)
{
    // The data directory may not exist yet for a new user.
    QDir().mkpath(QFileInfo(list).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit, so other programs do
    // not read a half-written list.
    QSaveFile file(list);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(document.toByteArray(2));
        file.commit();
    }
}

struct Withdrawal
{
    bool found = false; // this program had a record
    bool othersLeft = false; // another program's record remains
};

// Removes this program's record from the bookmark.
Withdrawal withdrawFrom(const QDomElement& bookmark)
{
    Withdrawal withdrawal;
    const QDomElement info = bookmark.firstChildElement(QStringLiteral("info"));
    for (QDomElement metadata = info.firstChildElement(QStringLiteral("metadata"));
         !metadata.isNull(); metadata = metadata.nextSiblingElement(QStringLiteral("metadata"))) {
        // May be null for a block without applications; both lookups below then find nothing.
        QDomElement applications
            = metadata.firstChildElement(QStringLiteral("bookmark:applications"));
        const QDomElement ours = childWhere(applications, QStringLiteral("bookmark:application"),
            QStringLiteral("name"), kApplication);
        if (!ours.isNull()) {
            applications.removeChild(ours);
            withdrawal.found = true;
        }
        if (!applications.firstChildElement(QStringLiteral("bookmark:application")).isNull())
            withdrawal.othersLeft = true;
    }
    return withdrawal;
}

} // namespace

QString listPath()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/recently-used.xbel");
}

// Does nothing if the list cannot be read. Otherwise it finds or creates each level down to this
// program's record, then updates the times and the count.
void note(const QString& path, const QDateTime& now)
{
    const QString list = listPath();
    std::optional<QDomDocument> read = readList(list);
    if (!read)
        return;
    QDomDocument& document = *read;

    // One stamp serves every field, so the bookmark's times and the record's agree exactly.
    const QString stamp = now.toUTC().toString(Qt::ISODateWithMs);
    QDomElement bookmark = bookmarkOf(document, path, stamp);
    bookmark.setAttribute(QStringLiteral("modified"), stamp);
    bookmark.setAttribute(QStringLiteral("visited"), stamp);
    QDomElement info = bookmark.firstChildElement(QStringLiteral("info"));
    // A bookmark made by another program may lack any of these levels, so each is added just where
    // missing.
    if (info.isNull())
        info = appended(document, bookmark, QStringLiteral("info"));
    QDomElement metadata
        = childWhere(info, QStringLiteral("metadata"), QStringLiteral("owner"), kOwner);
    if (metadata.isNull()) {
        metadata = appended(document, info, QStringLiteral("metadata"));
        metadata.setAttribute(QStringLiteral("owner"), kOwner);
    }
    QDomElement applications = metadata.firstChildElement(QStringLiteral("bookmark:applications"));
    if (applications.isNull())
        applications = appended(document, metadata, QStringLiteral("bookmark:applications"));
    QDomElement application = childWhere(
        applications, QStringLiteral("bookmark:application"), QStringLiteral("name"), kApplication);
    if (application.isNull()) {
        application = appended(document, applications, QStringLiteral("bookmark:application"));
        application.setAttribute(QStringLiteral("name"), kApplication);
        application.setAttribute(QStringLiteral("exec"), kExec);
    }
    application.setAttribute(QStringLiteral("modified"), stamp);
    // A new record has no count, which reads as 0 and becomes 1; a stored 3 becomes 4.
    application.setAttribute(
        QStringLiteral("count"), application.attribute(QStringLiteral("count")).toInt() + 1);
    writeList(list, document);
}

void forget()
{
    const QString list = listPath();
    if (!QFile::exists(list))
        return;
    const std::optional<QDomDocument> document = readList(list);
    if (!document)
        return;
    QDomElement root = document->documentElement();
    bool changed = false;
    QDomElement bookmark = root.firstChildElement(QStringLiteral("bookmark"));
    while (!bookmark.isNull()) {
        // Taken before the bookmark can be removed, because a removed node no longer has siblings
        // to go on from.
        const QDomElement next = bookmark.nextSiblingElement(QStringLiteral("bookmark"));
        const Withdrawal withdrawal = withdrawFrom(bookmark);
        changed = changed || withdrawal.found;
        // A bookmark that never had our record stays, even if it names no program at all.
        if (withdrawal.found && !withdrawal.othersLeft)
            root.removeChild(bookmark);
        bookmark = next;
    }
    // With no record of ours found, the shared file is not rewritten.
    if (changed)
        writeList(list, *document);
}

} // namespace wendroft::DesktopRecentFiles
