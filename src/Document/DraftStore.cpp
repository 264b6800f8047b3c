#include "Document/DraftStore.h"

#include "Document/DraftJournal.h"
#include "Document/MarkdownFile.h"
#include "Document/OwnedCopies.h"
#include "Document/PlainUnits.h"
#include "Document/StagedFile.h"
#include "Support/Dispatch.h"
#include "Support/NativePath.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wendroft::DraftStore {

namespace {

// Drafts count their time from 2001-01-01 00:00:00 UTC: a stored format, never change it.
constexpr double kSecondsFrom1970To2001 = 978307200.0;
// A journal is folded into its draft once it holds more than this many edits (recovery applies
// each to the whole text) or more bytes than a quarter of the text's, and at least the minimum.
constexpr int kMaxJournalEdits = 256;
constexpr qint64 kMinJournalBytes = 256 * 1024;

// What the queue knows of a draft it wrote in this run: the journal it appends to, the length of
// the text the draft and its journal hold together and, when its store was not told its edits, the
// fingerprint of that text, for the next store to compare with. Touched on the drafts queue only.
struct Written
{
    QString token;
    std::optional<QString> file;
    std::optional<DraftJournal::Fingerprint> print;
    qint64 length = 0;
    int edits = 0;
    qint64 journalBytes = 0;
};

std::map<QUuid, Written>& written()
{
    static std::map<QUuid, Written> drafts;
    return drafts;
}

SerialQueue& queue()
{
    static SerialQueue drafts(QStringLiteral("wendroft.drafts"));
    return drafts;
}

QString folder()
{
    return FileSystem::applicationDataFolder() + QStringLiteral("/Drafts");
}

QString canonical(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString draftPath(const QUuid& id)
{
    return folder() + u'/' + canonical(id) + QStringLiteral(".json");
}

QString journalPath(const QString& draft)
{
    return draft.chopped(int(QLatin1StringView(".json").size())) + QStringLiteral(".edits");
}

QString journalPath(const QUuid& id)
{
    return journalPath(draftPath(id));
}

// The copy of the file a draft with the given journal token is made of. The name is made here,
// never read from a draft, so a draft file cannot point anywhere else.
QString baseName(const QUuid& id, const QString& token)
{
    return canonical(id) + u'.' + token + QStringLiteral(".base");
}

void removeBase(const QString& name)
{
    const QString path = folder() + u'/' + name;
    OwnedCopies::remove(path);
    QFile::remove(path);
}

// Deletes the copies of files that drafts of id were made of, but the one named keep.
void removeBases(const QUuid& id, const QString& keep = {})
{
    const auto names = FileSystem::listFolder(folder());
    if (!names)
        return;
    const QString prefix = canonical(id) + u'.';
    for (const QString& name : *names) {
        if (name.startsWith(prefix) && name.endsWith(QLatin1StringView(".base")) && name != keep)
            removeBase(name);
    }
}

// Only names the store gives its drafts: the temporaries of its writes hold drafts too.
bool isDraftFileName(const QString& name)
{
    const QLatin1StringView extension(".json");
    if (!name.endsWith(extension))
        return false;
    const QString id = name.chopped(extension.size());
    const QUuid uuid = QUuid::fromString(id);
    return !uuid.isNull() && canonical(uuid) == id;
}

// Whether a byte of UTF-8 goes into a JSON string escaped.
bool needsEscape(char c)
{
    return c == '"' || c == '\\' || uchar(c) < 0x20;
}

// One byte that needs escaping, written at `to`; returns where the next byte goes.
char* escapeOne(char c, char* to)
{
    static constexpr char kHex[] = "0123456789abcdef";
    *to++ = '\\';
    switch (c) {
    case '"':
    case '\\':
        *to++ = c;
        break;
    case '\n':
        *to++ = 'n';
        break;
    case '\t':
        *to++ = 't';
        break;
    default:
        to = std::copy_n("u00", 3, to);
        *to++ = kHex[uchar(c) >> 4];
        *to++ = kHex[uchar(c) & 0xf];
    }
    return to;
}

#if defined(__SSE2__)
// Which of the 8 units at `at` go into the JSON as one byte each, as they are: two mask bits per
// unit.
int plainIn8(const char16_t* at)
{
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i zero = _mm_setzero_si128();
    const __m128i ascii
        = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xff80))), zero);
    const __m128i control
        = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xffe0))), zero);
    const __m128i quote = _mm_cmpeq_epi16(units, _mm_set1_epi16(short(u'"')));
    const __m128i backslash = _mm_cmpeq_epi16(units, _mm_set1_epi16(short(u'\\')));
    const __m128i escaped = _mm_or_si128(control, _mm_or_si128(quote, backslash));
    return _mm_movemask_epi8(_mm_andnot_si128(escaped, ascii));
}
#endif

// The UTF-8 of the character that starts at `at`, written at `to`; `at` moves past it. A lone
// surrogate is encoded as QString::toUtf8 encodes it.
char* encodeOne(const char16_t*& at, const char16_t* end, char* to)
{
    const char16_t unit = *at++;
    if (unit < 0x80) {
        if (needsEscape(char(unit)))
            return escapeOne(char(unit), to);
        *to++ = char(unit);
    } else if (unit < 0x800) {
        *to++ = char(0xc0 | (unit >> 6));
        *to++ = char(0x80 | (unit & 0x3f));
    } else if (!QChar::isSurrogate(unit)) {
        *to++ = char(0xe0 | (unit >> 12));
        *to++ = char(0x80 | ((unit >> 6) & 0x3f));
        *to++ = char(0x80 | (unit & 0x3f));
    } else if (QChar::isHighSurrogate(unit) && at != end && QChar::isLowSurrogate(*at)) {
        const char32_t point = QChar::surrogateToUcs4(unit, *at++);
        *to++ = char(0xf0 | (point >> 18));
        *to++ = char(0x80 | ((point >> 12) & 0x3f));
        *to++ = char(0x80 | ((point >> 6) & 0x3f));
        *to++ = char(0x80 | (point & 0x3f));
    } else {
        const QByteArray lone = QStringView(&unit, 1).toUtf8();
        to = std::copy_n(lone.constData(), lone.size(), to);
    }
    return to;
}

// A piece of the text as the inside of a JSON string, encoded and escaped in one pass, in out (its
// room kept from piece to piece). A long text is mostly runs of characters that go in as single
// bytes: they are found and narrowed 8 at a time.
void escapeJson(QStringView piece, QByteArray& out)
{
    constexpr qsizetype kLongestPerUnit = 6; // \u00XX
    constexpr qsizetype kBlock = 8;
    out.resize(piece.size() * kLongestPerUnit + 2 * kBlock);
    char* to = out.data();
    const char16_t* at = piece.utf16();
    const char16_t* const end = at + piece.size();
    while (at != end) {
#if defined(__SSE2__)
        if (end - at >= kBlock) {
            if (copyPlainUnits(at, to, plainIn8(at)))
                continue;
        }
#endif
        to = encodeOne(at, end, to);
    }
    out.truncate(to - out.constData());
}

// The fields of a draft but its text.
QJsonObject fields(const Draft& draft, const QString& journal)
{
    QJsonObject object;
    object.insert(QStringLiteral("id"), canonical(draft.id));
    if (draft.file)
        object.insert(
            QStringLiteral("file"), NativePath::url(*draft.file).toString(QUrl::FullyEncoded));
    object.insert(QStringLiteral("journal"), journal);
    object.insert(QStringLiteral("updated"),
        double(draft.updated.toMSecsSinceEpoch()) / 1000.0 - kSecondsFrom1970To2001);
    return object;
}

// The draft's JSON up to the opening quote of its text, which goes last.
QByteArray encodedHead(const Draft& draft, const QString& journal)
{
    QByteArray json = QJsonDocument(fields(draft, journal)).toJson(QJsonDocument::Compact);
    json.chop(1); // the closing brace
    json += ",\"text\":\"";
    return json;
}

// The draft (its text given apart) as JSON through a temporary put in its place, its text escaped
// and written piece by piece: a long document is never held encoded whole beside the text.
std::expected<void, SystemError> writeDraft(
    const Draft& draft, const TextPieces& text, const QString& journal)
{
    constexpr qsizetype kPiece = 64 * 1024;
    StagedFile::removeLeftovers(folder());
    auto staged = StagedFile::write(folder(), QByteArray(), 0600);
    if (!staged)
        return std::unexpected(staged.error());
    if (auto head = staged->append(encodedHead(draft, journal)); !head)
        return head;
    std::expected<void, SystemError> appended;
    QByteArray escaped;
    text.readUnsplit(kPiece, [&](QStringView piece) {
        escapeJson(piece, escaped);
        appended = staged->append(escaped);
        return appended.has_value();
    });
    if (!appended)
        return appended;
    if (auto tail = staged->append("\"}"); !tail)
        return tail;
    if (auto flushed = staged->flush(); !flushed)
        return flushed;
    return staged->replace(draftPath(draft.id));
}

// A draft as its file holds it: its text whole, or the copy of its file it is made of and the
// edits since.
struct Decoded
{
    Draft draft;
    QString journal; // the token of its journal, empty for a draft written without one
    std::optional<QJsonObject> base;
    QJsonArray edits;
};

std::optional<Decoded> decoded(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue file = object.value(QStringLiteral("file"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    const QJsonValue updated = object.value(QStringLiteral("updated"));
    const QJsonValue base = object.value(QStringLiteral("base"));
    if (!id.isString() || !updated.isDouble() || !(text.isString() || base.isObject()))
        return std::nullopt;
    const QString idText = id.toString();
    const QUuid uuid = QUuid::fromString(idText);
    if (idText.size() != 36 || uuid.isNull())
        return std::nullopt;

    Draft draft { uuid, std::nullopt, text.toString(), {} };
    if (!file.isUndefined() && !file.isNull()) {
        const QUrl url(file.toString(), QUrl::StrictMode);
        if (!file.isString() || !url.isValid() || !url.isLocalFile())
            return std::nullopt;
        draft.file = NativePath::fromUrl(url);
    }
    const double since1970 = updated.toDouble() + kSecondsFrom1970To2001;
    draft.updated
        = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(since1970 * 1000.0)), Qt::UTC);
    Decoded result { std::move(draft), object.value(QStringLiteral("journal")).toString(),
        std::nullopt, object.value(QStringLiteral("edits")).toArray() };
    if (!text.isString()) {
        if (result.journal.isEmpty())
            return std::nullopt;
        result.base = base.toObject();
    }
    return result;
}

// The text a draft made of a copy of its file was loaded as: the copy's, or the file's while it
// still holds the same bytes; then the edits made before the draft was written.
bool rebuildText(Decoded& draft)
{
    const QByteArray digest
        = QByteArray::fromHex(draft.base->value(QStringLiteral("digest")).toString().toLatin1());
    const qint64 length = draft.base->value(QStringLiteral("length")).toInteger(-1);
    QStringList candidates { folder() + u'/' + baseName(draft.draft.id, draft.journal) };
    if (draft.draft.file)
        candidates.append(*draft.draft.file);
    std::optional<QString> text;
    for (const QString& path : candidates) {
        const auto file = MarkdownFile::read(path);
        if (!file)
            continue;
        const std::optional<MarkdownFile::Version> version = (*file)->version();
        if (version && version->digest == digest && version->decoded
            && version->decoded->text.size() == length) {
            text = version->decoded->text;
            break;
        }
    }
    if (!text || digest.isEmpty())
        return false;
    for (const QJsonValue& value : std::as_const(draft.edits)) {
        const std::optional<DraftJournal::Edit> edit = DraftJournal::fromObject(value.toObject());
        if (!edit || !DraftJournal::apply(*edit, *text))
            return false;
    }
    draft.draft.text = std::move(*text);
    return true;
}

// The journal goes first: a draft left alone by a kill in between is whole, while a journal
// left alone would take in edits for a draft that is gone. The copy a draft is made of goes
// after the draft; one a kill leaves alone goes at the next listing.
void removeFiles(const QUuid& id)
{
    QFile::remove(journalPath(id));
    QFile::remove(draftPath(id));
    removeBases(id);
}

// The draft with the edits of its journal applied; false when its journal says that everything
// was saved since.
bool applyJournal(Draft& draft, const QString& token, const QString& path)
{
    if (token.isEmpty())
        return true;
    const QString journal = journalPath(path);
    const auto data = FileSystem::readFile(journal);
    if (!data)
        return true;
    QString text = draft.text;
    const std::optional<DraftJournal::Replayed> replayed = DraftJournal::replay(*data, token, text);
    if (!replayed)
        return true;
    if (replayed->endsSaved)
        return false;
    if (replayed->edits > 0) {
        draft.text = std::move(text);
        draft.updated = std::max(draft.updated, QFileInfo(journal).lastModified().toUTC());
    }
    return true;
}

// False when the draft holds nothing that its file does not.
bool isStillNeeded(const Draft& draft)
{
    if (!draft.file)
        return true;
    const auto file = MarkdownFile::read(*draft.file);
    if (!file)
        return true;
    const std::optional<MarkdownFile::Version> version = (*file)->version();
    const QString onDisk = version && version->decoded ? version->decoded->text : QString();
    return onDisk != draft.text;
}

QList<Draft> listPending()
{
    StagedFile::removeLeftovers(folder());
    const auto names = FileSystem::listFolder(folder());
    if (!names)
        return {};
    QList<Draft> drafts;
    QStringList bases;
    for (const QString& name : *names) {
        if (!isDraftFileName(name))
            continue;
        const QString path = folder() + u'/' + name;
        const auto data = FileSystem::readFile(path);
        if (!data)
            continue;
        std::optional<Decoded> draft = decoded(*data);
        if (!draft)
            continue;
        if (draft->base) {
            bases.append(baseName(draft->draft.id, draft->journal));
            if (!rebuildText(*draft))
                continue;
        }
        if (applyJournal(draft->draft, draft->journal, path) && isStillNeeded(draft->draft)) {
            drafts.append(std::move(draft->draft));
        } else {
            written().erase(draft->draft.id);
            removeFiles(draft->draft.id);
        }
    }
    // Copies no draft is made of: left by a kill while a draft was written or removed.
    for (const QString& name : *names) {
        if (name.endsWith(QLatin1StringView(".base")) && !bases.contains(name))
            removeBase(name);
    }
    std::stable_sort(drafts.begin(), drafts.end(),
        [](const Draft& a, const Draft& b) { return a.updated < b.updated; });
    return drafts;
}

bool appendToJournal(const QUuid& id, const QByteArray& record)
{
    QFile journal(journalPath(id));
    return journal.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly)
        && journal.write(record) == record.size() && journal.flush();
}

// The draft of id as written in this run, when its journal can take more edits for file.
Written* following(const QUuid& id, const std::optional<QString>& file)
{
    const auto found = written().find(id);
    if (found == written().end() || found->second.file != file)
        return nullptr;
    return &found->second;
}

// Appends edits to the draft's journal in one write; false when the draft is to be written whole
// instead (a journal grown long, or an edit that does not fit the text or splits a character).
bool appendEdits(const QUuid& id, Written& draft, const std::vector<DraftJournal::Edit>& edits)
{
    QByteArray records;
    qint64 length = draft.length;
    int count = draft.edits;
    for (const DraftJournal::Edit& edit : edits) {
        if (edit.isEmpty())
            continue;
        if (edit.location < 0 || edit.removedLength < 0
            || edit.location + qint64(edit.removedLength) > length
            || !QStringView(edit.text).isValidUtf16())
            return false;
        records += DraftJournal::record(edit);
        length += edit.text.size() - edit.removedLength;
        ++count;
    }
    if (records.isEmpty())
        return true;
    const qint64 bytes = draft.journalBytes + records.size();
    if (count > kMaxJournalEdits || bytes > std::max(kMinJournalBytes, length / 2)
        || !appendToJournal(id, records))
        return false;
    draft.length = length;
    draft.edits = count;
    draft.journalBytes = bytes;
    return true;
}

// The draft whole, with a new journal: a journal left from before names another token, so a
// draft written whole never takes in edits of an older one. The text's print, when given, is kept
// for the next store to compare with.
std::optional<SystemError> writeWhole(
    const Draft& draft, const TextPieces& text, std::optional<DraftJournal::Fingerprint> print)
{
    written().erase(draft.id);
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (auto stored = writeDraft(draft, text, token); !stored)
        return stored.error();
    if (auto started
        = FileSystem::writeAtomically(journalPath(draft.id), DraftJournal::header(token), 0600);
        !started)
        return std::nullopt; // the draft holds the text; the next store writes it whole again
    const qint64 length = text.size();
    written()[draft.id] = Written { token, draft.file, std::move(print), length, 0, 0 };
    removeBases(draft.id);
    return std::nullopt;
}

// A copy of base's file in the drafts folder, put there only while the file holds what was read:
// its stamp before and after the copy is the one of that reading, as any write since would have
// moved its change time. The kernel copies the bytes.
bool copyBase(const Base& base, const QString& name)
{
    const QString target = FileSystem::resolveSymlinks(base.path);
    const auto unchanged = [&] {
        const auto now = MarkdownFile::stamp(target);
        return now && *now && **now == base.stamp;
    };
    if (!unchanged())
        return false;
    auto staged = StagedFile::write(folder(), QByteArray(), 0600);
    if (!staged || !staged->appendCopyOf(target) || !staged->flush())
        return false;
    const auto copied = staged->status();
    if (!copied || qint64(copied->st_size) != base.stamp.size || !unchanged())
        return false;
    return staged->replace(folder() + u'/' + name).has_value();
}

// The draft as a copy of base's file and the edits since the text was loaded from it, with a new
// journal. False, with nothing changed, when the draft is to be written whole instead: the file
// changed since, the edits do not fit the loaded text or are many, or a write failed.
bool writeBased(const Draft& draft, const Base& base, const std::vector<DraftJournal::Edit>& edits,
    qint64 length)
{
    qint64 loaded = length;
    for (const DraftJournal::Edit& edit : edits)
        loaded -= edit.text.size() - edit.removedLength;
    QJsonArray records;
    qint64 running = loaded;
    for (const DraftJournal::Edit& edit : edits) {
        if (edit.isEmpty())
            continue;
        if (edit.location < 0 || edit.removedLength < 0
            || edit.location + qint64(edit.removedLength) > running
            || !QStringView(edit.text).isValidUtf16())
            return false;
        running += edit.text.size() - edit.removedLength;
        records.append(DraftJournal::toObject(edit));
    }
    const qint64 bytes = QJsonDocument(records).toJson(QJsonDocument::Compact).size();
    if (running != length || loaded < 0 || records.size() > kMaxJournalEdits
        || bytes > std::max(kMinJournalBytes, length / 2))
        return false;

    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString name = baseName(draft.id, token);
    if (!copyBase(base, name))
        return false;
    QJsonObject object = fields(draft, token);
    object.insert(QStringLiteral("base"),
        QJsonObject { { QStringLiteral("digest"), QString::fromLatin1(base.digest.toHex()) },
            { QStringLiteral("length"), loaded } });
    object.insert(QStringLiteral("edits"), records);
    if (!FileSystem::writeAtomically(
            draftPath(draft.id), QJsonDocument(object).toJson(QJsonDocument::Compact), 0600)) {
        QFile::remove(folder() + u'/' + name);
        return false;
    }
    written().erase(draft.id);
    removeBases(draft.id, name);
    OwnedCopies::add(base.digest, folder() + u'/' + name);
    if (!FileSystem::writeAtomically(journalPath(draft.id), DraftJournal::header(token), 0600))
        return true; // the draft holds the text; the next store writes it whole
    written()[draft.id]
        = Written { token, draft.file, std::nullopt, length, int(records.size()), bytes };
    return true;
}

// Runs store on the drafts queue once the folder is there, and posts its outcome.
void queueStore(std::function<std::optional<SystemError>()> store, StoreCompletion completion)
{
    queue().async([store = std::move(store), completion = std::move(completion)] {
        std::optional<SystemError> error;
        if (auto made = FileSystem::makeFolders(folder(), 0700); !made)
            error = made.error();
        else
            error = store();
        if (completion)
            runOnMain([completion, error] { completion(error); });
    });
}

} // namespace

void store(const QUuid& id, const std::optional<QString>& file, std::function<QString()> render,
    StoreCompletion completion)
{
    store(
        id, file, [render = std::move(render)] { return TextPieces(render()); },
        std::move(completion));
}

void store(const QUuid& id, const std::optional<QString>& file, std::function<TextPieces()> render,
    StoreCompletion completion)
{
    queueStore(
        [id, file, render = std::move(render)] {
            const TextPieces text = render();
            DraftJournal::Fingerprint print = DraftJournal::fingerprint(text);
            if (Written* draft = following(id, file); draft && draft->print) {
                const DraftJournal::Edit edit
                    = DraftJournal::difference(*draft->print, print, text);
                if (appendEdits(id, *draft, { edit })) {
                    draft->print = std::move(print);
                    return std::optional<SystemError>();
                }
            }
            return writeWhole(
                Draft { id, file, {}, QDateTime::currentDateTimeUtc() }, text, std::move(print));
        },
        std::move(completion));
}

void store(const QUuid& id, const std::optional<QString>& file, std::function<QString()> render,
    std::optional<std::vector<DraftJournal::Edit>> edits, StoreCompletion completion)
{
    store(
        id, file, [render = std::move(render)] { return TextPieces(render()); }, std::move(edits),
        std::move(completion));
}

void store(const QUuid& id, const std::optional<QString>& file, std::function<TextPieces()> render,
    std::optional<std::vector<DraftJournal::Edit>> edits, StoreCompletion completion)
{
    queueStore(
        [id, file, render = std::move(render), edits = std::move(edits)] {
            if (Written* draft = following(id, file);
                draft && edits && appendEdits(id, *draft, *edits)) {
                draft->print.reset();
                return std::optional<SystemError>();
            }
            return writeWhole(
                Draft { id, file, {}, QDateTime::currentDateTimeUtc() }, render(), std::nullopt);
        },
        std::move(completion));
}

void store(const QUuid& id, const std::optional<QString>& file, std::function<TextPieces()> render,
    std::vector<DraftJournal::Edit> editsSinceLoad, Base base, StoreCompletion completion)
{
    queueStore(
        [id, file, render = std::move(render), edits = std::move(editsSinceLoad),
            base = std::move(base)] {
            const Draft draft { id, file, {}, QDateTime::currentDateTimeUtc() };
            const TextPieces text = render();
            if (writeBased(draft, base, edits, text.size()))
                return std::optional<SystemError>();
            return writeWhole(draft, text, std::nullopt);
        },
        std::move(completion));
}

void pending(std::function<void(QList<Draft>)> completion)
{
    queue().async([completion = std::move(completion)] {
        runOnMain([completion, drafts = listPending()] { completion(drafts); });
    });
}

void remove(const QUuid& id)
{
    queue().async([id] {
        written().erase(id);
        removeFiles(id);
    });
}

void markSaved(const QUuid& id)
{
    queue().async([id] {
        if (written().contains(id) && appendToJournal(id, DraftJournal::savedRecord()))
            return;
        written().erase(id);
        removeFiles(id);
    });
}

void flush(std::function<void()> completion)
{
    queue().async([completion = std::move(completion)] { runOnMain(completion); });
}

} // namespace wendroft::DraftStore
