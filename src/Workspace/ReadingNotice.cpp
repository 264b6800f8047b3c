/*
 * Works out from the decoded text of a tab's file whether the reading is in doubt, and words the
 * banner for it. Deciding on autosave, showing the banner and hiding it go through the same two
 * steps, picking the text and then ranking its doubts, so they agree with each other. The doubt
 * itself is not stored but worked out anew on each call; what stays is the user's agreement, a
 * flag on the tab.
 */
#include "Workspace/ReadingNotice.h"

#include "Document/FileSystem.h"
#include "Document/TextCodec.h"
#include "Support/Localization.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WindowHost.h"

#include <QPointer>

#include <optional>
#include <utility>

namespace wendroft {
namespace {

enum class Doubt { Guessed, Unreadable, NulCharacters };

// The text and format the tab's next save encodes against.
std::optional<DecodedText> basis(const MarkdownFile& file)
{
    if (std::optional<DecodedText> source = file.source())
        return source;
    if (const std::optional<MarkdownFile::Version> version = file.version())
        return version->decoded;
    return std::nullopt;
}

// Bytes nothing read come first, then NULs (binary, whatever the encoding), then a guess.
std::optional<Doubt> doubtAbout(const DecodedText& read)
{
    // The first match wins: a guessed Shift JIS text that holds a NUL gives NulCharacters, so its
    // button offers to save anyway instead of naming an encoding.
    if (read.format.origin == EncodingOrigin::Fallback)
        return Doubt::Unreadable;
    if (read.holdsNul)
        return Doubt::NulCharacters;
    if (read.format.origin == EncodingOrigin::Guessed)
        return Doubt::Guessed;
    return std::nullopt;
}

// Encodings go by their usual names, which are not translated.
QString encodingName(const QByteArray& encoding)
{
    static const std::pair<const char*, const char*> kNames[] = {
        { TextEncoding::kUtf16LE, "UTF-16 LE" },
        { TextEncoding::kUtf16BE, "UTF-16 BE" },
        { TextEncoding::kUtf32LE, "UTF-32 LE" },
        { TextEncoding::kUtf32BE, "UTF-32 BE" },
        { TextEncoding::kGb18030, "GB 18030" },
        { TextEncoding::kShiftJis, "Shift JIS" },
        { TextEncoding::kWindows1252, "Windows-1252" },
        { TextEncoding::kLatin1, "ISO Latin 1" },
    };
    for (const auto& [converter, name] : kNames) {
        // Compares the characters, not the pointers; an encoding missing from the table is shown
        // under its converter's own name.
        if (encoding == converter)
            return QString::fromLatin1(name);
    }
    return QString::fromLatin1(encoding);
}

QString noticeText(const DecodedText& read, Doubt doubt, const QString& name)
{
    switch (doubt) {
    case Doubt::Guessed:
        return L(QStringLiteral("notice.encodingGuessed"), false,
            { name, encodingName(read.format.encoding) });
    case Doubt::Unreadable:
        return L(QStringLiteral("notice.encodingUnknown"), false, name);
    case Doubt::NulCharacters:
        break;
    }
    return L(QStringLiteral("notice.nulCharacters"), false, name);
}

} // namespace

ReadingNotice::ReadingNotice(WindowHost& host, std::function<void(DocumentTab&)> accepted)
    : m_host(host)
    , m_accepted(std::move(accepted))
{ }

bool ReadingNotice::holdsAutosave(const DocumentTab& tab)
{
    if (!tab.file || tab.readingAccepted)
        return false;
    const std::optional<DecodedText> read = basis(*tab.file);
    // A doubt counts by being present, not by its value: Guessed is 0, yet an optional holding it
    // is true.
    return read && doubtAbout(*read);
}

// The notice names what is in doubt and offers to save anyway, in the encoding it names; its
// answer lets autosave go on for this reading of the file.
void ReadingNotice::show(DocumentTab& tab)
{
    const std::optional<DecodedText> read = tab.file ? basis(*tab.file) : std::nullopt;
    const std::optional<Doubt> doubt = read ? doubtAbout(*read) : std::nullopt;
    if (!doubt || tab.readingAccepted)
        return;
    const QPointer self(this);
    // The button can be pressed long after the banner went up, so the tab is held weakly and has
    // to be found again. The captured file ties the answer to this reading: once the tab holds
    // another file object, the press does nothing.
    const auto accept = [self, weak = std::weak_ptr(m_host.shared(tab)), file = tab.file] {
        const std::shared_ptr<DocumentTab> tab = weak.lock();
        if (!self || !tab || !self->m_host.shared(*tab) || tab->file != file)
            return;
        // Set before the callback runs, because holdsAutosave answers true until the flag is
        // there.
        tab->readingAccepted = true;
        tab->editorVC().hideBanner();
        self->m_accepted(*tab);
    };
    const QString button = *doubt == Doubt::Guessed
        ? L(QStringLiteral("notice.saveInEncoding"), false, encodingName(read->format.encoding))
        : L(QStringLiteral("notice.saveAnyway"));
    tab.editorVC().showBanner(
        noticeText(*read, *doubt, FileSystem::fileName(tab.file->url())), { { button, accept } });
}

void ReadingNotice::hide(DocumentTab& tab)
{
    if (!tab.residentEditor || !tab.file || !tab.editorVC().isBannerShown())
        return;
    const std::optional<DecodedText> read = basis(*tab.file);
    const std::optional<Doubt> doubt = read ? doubtAbout(*read) : std::nullopt;
    // The banner is recognised by its text alone, so one put up with another message stays.
    if (doubt
        && tab.editorVC().banner()->message()
            == noticeText(*read, *doubt, FileSystem::fileName(tab.file->url())))
        tab.editorVC().hideBanner();
}

} // namespace wendroft
