#include "Platform/Text/AttributedString.h"

#include "Platform/Text/GapText.h"
#include "Platform/Text/LongParagraphCache.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <atomic>
#include <vector>

namespace wendroft {

// Invariants: runs cover the text exactly, none is empty, no two neighbours hold equal attributes,
// and startOf(i) is the offset of runs[i]. An edit moves the starts of all later runs; that move
// is kept as one pending shift and carried out only between the places of two edits, so typing
// costs the runs it touches, not those after it; the characters keep a gap at the place of
// typing for the same reason. Const members write nothing but atomics (the entries of the
// paragraph cache, the last run found) and the gap of unshared text (shared text has none), so
// shared data may be read from several threads at once.
class AttributedStringData : public QSharedData
{
public:
    using Run = AttributeRun;

    GapText text;
    QList<Run> runs;
    LongParagraphCache paragraphs;

    int startOf(int run) const { return starts[std::size_t(run)] + (run >= shiftFrom ? shift : 0); }
    int runEnd(int run) const { return startOf(run) + runs[run].length; }
    // The run holding index, which must lie in [0, text.size()). Readers mostly walk the text
    // forward, so the runs just after the last one found are tried before a search.
    int runAt(int index) const
    {
        const int count = int(starts.size());
        const int hint = lastFound.run.load(std::memory_order_relaxed);
        if (hint < count && startOf(hint) <= index) {
            for (int run = hint, end = std::min(count, hint + kRunsTried); run < end; ++run) {
                if (run + 1 == count || index < startOf(run + 1)) {
                    lastFound.run.store(run, std::memory_order_relaxed);
                    return run;
                }
            }
        }
        const int found = searchRun(index);
        lastFound.run.store(found, std::memory_order_relaxed);
        return found;
    }
    TextRange runRange(int run) const { return { startOf(run), runs[run].length }; }

    // Makes offset a run boundary and answers the index of the run starting there (runs.size() at
    // the end of the text).
    int split(int offset)
    {
        if (offset >= totalLength())
            return int(runs.size());
        const int run = runAt(offset);
        if (startOf(run) == offset)
            return run;
        Run tail { runEnd(run) - offset, runs[run].attributes };
        runs[run].length = offset - startOf(run);
        runs.insert(run + 1, std::move(tail));
        insertStarts(run + 1, 1);
        starts[std::size_t(run) + 1] = offset;
        return run + 1;
    }

    // Merges equal neighbours and drops empty runs among runs [first - 1, last], whose lengths
    // changed by delta in all, then brings the starts up to date.
    void normalize(int first, int last, int delta = 0)
    {
        const int from = std::max(0, first - 1);
        const int to = std::min(int(runs.size()), last + 1);
        int out = from;
        for (int in = from; in < to; ++in) {
            if (runs[in].length == 0)
                continue;
            if (out > from && runs[out - 1].attributes == runs[in].attributes)
                runs[out - 1].length += runs[in].length;
            else if (out != in)
                runs[out++] = std::move(runs[in]);
            else
                ++out;
        }
        // The window holds an untouched run on each side of the change (when there is one), so
        // nothing outside it can have become equal to a neighbour.
        runs.remove(out, to - out);
        settleShiftBefore(to);
        starts.erase(starts.begin() + out, starts.begin() + to);
        if (shiftFrom >= to)
            shiftFrom -= to - out;
        const QList<Run>& constRuns = runs; // reads without the detach check of each access
        int offset = from > 0 ? starts[std::size_t(from) - 1] + constRuns[from - 1].length : 0;
        for (int i = from; i < out; ++i) {
            starts[std::size_t(i)] = offset;
            offset += constRuns[i].length;
        }
        shiftStarts(out, delta);
    }

    void rebuildStarts()
    {
        starts.resize(std::size_t(runs.size()));
        shift = 0;
        shiftFrom = 0;
        const QList<Run>& constRuns = runs;
        int offset = 0;
        for (qsizetype i = 0; i < constRuns.size(); ++i) {
            starts[std::size_t(i)] = offset;
            offset += constRuns[i].length;
        }
    }

    int totalLength() const { return runs.empty() ? 0 : runEnd(int(runs.size()) - 1); }

    void replace(TextRange range, QStringView newText, const QList<Run>& newRuns)
    {
        replaceText(range, newText);
        if (!resizeRunInPlace(range, newRuns))
            replaceRuns(range, newRuns);
    }

    // The runs of range become newRuns, which cover as many characters.
    void replaceRuns(TextRange range, const QList<Run>& newRuns)
    {
        const int first = split(range.location);
        const int last = split(range.end());
        // Resize the gap in one move, then fill it.
        const qsizetype grow = newRuns.size() - (last - first);
        if (grow > 0) {
            reserveRuns(runs.size() + grow);
            runs.insert(last, grow, Run {});
            insertStarts(last, int(grow));
        } else if (grow < 0) {
            runs.remove(first, -grow);
            eraseStarts(first, int(-grow));
        }
        std::copy(newRuns.begin(), newRuns.end(), runs.begin() + first);
        int newLength = 0;
        for (const Run& run : newRuns)
            newLength += run.length;
        normalize(first, first + int(newRuns.size()), newLength - range.length);
    }

    void replaceText(TextRange range, QStringView newText)
    {
        paragraphs.willReplace(text, range, newText);
        text.replace(range, newText);
    }

    // Typing: an edit inside one run that brings that run's own attributes (or none) only changes
    // the run's length. Answers false when the runs need splitting or merging.
    bool resizeRunInPlace(TextRange range, const QList<Run>& newRuns)
    {
        if (runs.isEmpty() || newRuns.size() > 1)
            return false;
        const int at = range.isEmpty() && range.location > 0 ? range.location - 1 : range.location;
        const int run = runAt(std::min(at, totalLength() - 1));
        const QList<Run>& constRuns = runs;
        const int newLength
            = constRuns[run].length - range.length + (newRuns.isEmpty() ? 0 : newRuns[0].length);
        if (range.location < startOf(run) || range.end() > runEnd(run) || newLength == 0
            || (!newRuns.isEmpty() && newRuns[0].attributes != constRuns[run].attributes))
            return false;
        shiftStarts(run + 1, newLength - constRuns[run].length);
        runs[run].length = newLength;
        return true;
    }

    template <typename Change> void changeAttributes(TextRange range, Change change)
    {
        if (range.isEmpty())
            return;
        const int first = split(range.location);
        const int last = split(range.end());
        for (int run = first; run < last; ++run)
            change(runs[run].attributes);
        normalize(first, last);
    }

private:
    static constexpr int kRunsTried = 8;
    // The run the last lookup found; atomic, as shared data may be read from several threads.
    struct FoundRun
    {
        FoundRun() = default;
        FoundRun(const FoundRun&) { }
        FoundRun& operator=(const FoundRun&) { return *this; }
        std::atomic<int> run { 0 };
    };

    int searchRun(int index) const
    {
        const auto shifted = starts.begin() + std::min<std::ptrdiff_t>(shiftFrom, starts.size());
        if (shifted != starts.end() && *shifted + shift <= index)
            return int(std::upper_bound(shifted, starts.end(), index - shift) - starts.begin()) - 1;
        return int(std::upper_bound(starts.begin(), shifted, index) - starts.begin()) - 1;
    }

    // The offsets of the runs; from run shiftFrom on, each less shift.
    std::vector<int> starts;
    int shiftFrom = 0;
    int shift = 0;
    mutable FoundRun lastFound;

    // Room for size runs and their starts. A long text restyled piece by piece gains runs at
    // every step: an eighth more than needed keeps the copies few, where the lists' own growth
    // (or the copy of runs shared with another string) would add as much again to a list of
    // many megabytes.
    void reserveRuns(qsizetype size)
    {
        if (runs.isDetached() && size <= runs.capacity() && std::size_t(size) <= starts.capacity())
            return;
        const qsizetype room = size + size / 8;
        // Each list grows only when it is short: a grown list is copied, and a document's runs
        // take megabytes.
        if (runs.isDetached()) {
            if (size > runs.capacity())
                runs.reserve(room);
        } else {
            QList<Run> copy;
            copy.reserve(room);
            copy.append(std::as_const(runs));
            runs.swap(copy);
        }
        if (std::size_t(size) > starts.capacity())
            starts.reserve(std::size_t(room));
    }

    // Carries the pending shift out on the starts before run, leaving it to those from run on.
    void settleShiftBefore(int run)
    {
        if (shift == 0 || shiftFrom >= run) {
            shiftFrom = std::max(shiftFrom, run);
            return;
        }
        for (int i = shiftFrom; i < run; ++i)
            starts[std::size_t(i)] += shift;
        shiftFrom = run;
    }

    // Moves the starts of the runs from run on by delta.
    void shiftStarts(int run, int delta)
    {
        if (delta == 0)
            return;
        if (shift == 0 || shiftFrom >= int(starts.size())) {
            shiftFrom = run;
            shift = 0;
        } else if (run >= shiftFrom) {
            settleShiftBefore(run);
        } else {
            for (int i = run; i < shiftFrom; ++i)
                starts[std::size_t(i)] += delta;
        }
        shift += delta;
    }

    // Room for count starts at run, to be filled in by the caller; those before run are settled.
    void insertStarts(int run, int count)
    {
        settleShiftBefore(run);
        starts.insert(starts.begin() + run, std::size_t(count), 0);
        shiftFrom += count;
    }

    void eraseStarts(int run, int count)
    {
        settleShiftBefore(run + count);
        starts.erase(starts.begin() + run, starts.begin() + run + count);
        shiftFrom -= count;
    }
};

namespace {

// The characters on either side of an index that a very long paragraph's grapheme clusters are
// looked for in.
constexpr int kClusterContext = 16 * 1024;

const QSharedDataPointer<AttributedStringData>& sharedEmpty()
{
    static const QSharedDataPointer<AttributedStringData> empty(new AttributedStringData);
    return empty;
}

// Out-of-bounds ranges are a caller's mistake; clipping them keeps the runs consistent.
TextRange clipped(TextRange range, int length)
{
    Q_ASSERT(range == range.clamped(length));
    return range.clamped(length);
}

// Where the paragraph holding index starts: after the last break before it.
int scanParagraphStart(const GapText& text, int index)
{
    for (int i = index - 1; i >= 0; --i) {
        const char16_t c = text.at(i).unicode();
        if (c > u'\r' && c != u'\u2029')
            continue;
        if (isParagraphTerminator(c)
            && (c != u'\r' || i + 1 >= text.size() || text.at(i + 1) != u'\n'))
            return i + 1;
    }
    return 0;
}

// Where the paragraph holding index ends, after its terminator.
int scanParagraphEnd(const GapText& text, int index)
{
    const int size = text.size();
    for (int i = index; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c > u'\r' && c != u'\u2029')
            continue;
        if (isParagraphTerminator(c) && (c != u'\r' || i + 1 >= size || text.at(i + 1) != u'\n'))
            return i + 1;
    }
    return size;
}

// The data of other, in one piece so that it may be shared.
const QSharedDataPointer<AttributedStringData>& shareable(
    const QSharedDataPointer<AttributedStringData>& data)
{
    data->text.close();
    return data;
}

} // namespace

AttributedString::AttributedString()
    : d(sharedEmpty())
{ }

AttributedString::AttributedString(const QString& text, const Attributes& attributes)
    : AttributedString()
{
    if (!text.isEmpty())
        d->replace({ 0, 0 }, text, { AttributedStringData::Run { int(text.size()), attributes } });
}

AttributedString AttributedString::fromRuns(QString text, QList<AttributeRun> runs)
{
    AttributedString result;
    if (text.isEmpty())
        return result;
    result.d->text = GapText(text);
    result.d->runs = std::move(runs);
    result.d->rebuildStarts();
    Q_ASSERT(result.d->totalLength() == result.length());
    return result;
}

const QList<AttributeRun>& AttributedString::runs() const
{
    return d->runs;
}

AttributedString::AttributedString(const AttributedString& other)
    : d(shareable(other.d))
{ }

AttributedString& AttributedString::operator=(const AttributedString& other)
{
    d = shareable(other.d);
    return *this;
}

// A moved-from string is empty, not invalid.
AttributedString::AttributedString(AttributedString&& other) noexcept
    : d(sharedEmpty())
{
    d.swap(other.d);
}

AttributedString& AttributedString::operator=(AttributedString&& other) noexcept
{
    d.swap(other.d);
    return *this;
}

AttributedString::~AttributedString() = default;

const QString& AttributedString::string() const
{
    return d->text.string();
}

QStringView AttributedString::string(TextRange range) const
{
    return d->text.view(clipped(range, length()));
}

QString AttributedString::substring(TextRange range) const
{
    return d->text.mid(clipped(range, length()));
}

GapText AttributedString::characters() const
{
    return d->text;
}

bool AttributedString::read(TextRange range, GapText::Take take) const
{
    return d->text.read(clipped(range, length()), take);
}

bool AttributedString::startsRightToLeft(TextRange range) const
{
    bool rightToLeft = false;
    int isolates = 0;
    // True once character decides the direction.
    const auto decides = [&](char32_t character) {
        // A lone surrogate weighs nothing: QStringView reads it as the replacement character.
        if (QChar::isSurrogate(character))
            return false;
        switch (QChar::direction(character)) {
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
            ++isolates;
            break;
        case QChar::DirPDI:
            isolates = std::max(0, isolates - 1);
            break;
        case QChar::DirL:
            return isolates == 0;
        case QChar::DirR:
        case QChar::DirAL:
            rightToLeft = isolates == 0;
            return rightToLeft;
        default:
            break;
        }
        return false;
    };
    // A pair split between two pieces: its first half waits for the next piece.
    QChar waiting;
    read(range, [&](QStringView piece) {
        qsizetype i = 0;
        if (!waiting.isNull()) {
            if (!piece.isEmpty() && piece[0].isLowSurrogate()) {
                if (decides(QChar::surrogateToUcs4(waiting, piece[0])))
                    return false;
                i = 1;
            }
            waiting = QChar();
        }
        for (; i < piece.size(); ++i) {
            char32_t character = piece[i].unicode();
            if (piece[i].isHighSurrogate()) {
                if (i + 1 == piece.size()) {
                    waiting = piece[i];
                    break;
                }
                if (piece[i + 1].isLowSurrogate())
                    character = QChar::surrogateToUcs4(piece[i], piece[i + 1]);
            }
            if (decides(character))
                return false;
            if (character > 0xffff)
                ++i;
        }
        return true;
    });
    return rightToLeft;
}

QChar AttributedString::characterAt(int index) const
{
    Q_ASSERT(index >= 0 && index < length());
    return d->text.at(std::clamp(index, 0, std::max(0, length() - 1)));
}

int AttributedString::length() const
{
    return d->text.size();
}

Attributes AttributedString::attributes(int index, TextRange* effectiveRange) const
{
    Q_ASSERT(index >= 0 && index < length());
    if (index < 0 || index >= length()) {
        if (effectiveRange)
            *effectiveRange = { std::clamp(index, 0, length()), 0 };
        return {};
    }
    const int run = d->runAt(index);
    if (effectiveRange)
        *effectiveRange = d->runRange(run);
    return d->runs[run].attributes;
}

std::optional<AttributeValue> AttributedString::attribute(
    const QString& key, int index, TextRange* effectiveRange) const
{
    Q_ASSERT(index >= 0 && index < length());
    if (index < 0 || index >= length()) {
        if (effectiveRange)
            *effectiveRange = { std::clamp(index, 0, length()), 0 };
        return std::nullopt;
    }
    const int run = d->runAt(index);
    if (effectiveRange)
        *effectiveRange = d->runRange(run);
    const AttributeValue* value = d->runs[run].attributes.held(key);
    return value ? std::optional<AttributeValue>(*value) : std::nullopt;
}

std::optional<AttributeValue> AttributedString::attribute(
    const QString& key, int index, TextRange* longestEffectiveRange, TextRange limit) const
{
    limit = clipped(limit, length());
    Q_ASSERT(limit.contains(index));
    const std::optional<AttributeValue> value = attribute(key, index, nullptr);
    if (!longestEffectiveRange || !limit.contains(index))
        return value;
    const auto sameValue = [&](int run) {
        const AttributeValue* held = d->runs[run].attributes.held(key);
        return value ? held && *held == *value : !held;
    };
    const int run = d->runAt(index);
    int first = run;
    while (first > 0 && d->startOf(first) > limit.location && sameValue(first - 1))
        --first;
    int last = run;
    while (last + 1 < int(d->runs.size()) && d->runEnd(last) < limit.end() && sameValue(last + 1))
        ++last;
    const TextRange found { d->startOf(first), d->runEnd(last) - d->startOf(first) };
    *longestEffectiveRange = found.intersection(limit);
    return value;
}

void AttributedString::enumerateAttribute(const QString& key, TextRange range,
    FunctionRef<void(const std::optional<AttributeValue>&, TextRange, bool& stop)> fn) const
{
    range = clipped(range, length());
    if (range.isEmpty())
        return;
    // One walk over the runs, each stretch of one value handed on whole: a text of many blocks
    // is not searched once per block.
    const auto valueOf = [&](int run) { return d->runs[run].attributes.held(key); };
    const int runs = int(d->runs.size());
    bool stop = false;
    for (int run = d->runAt(range.location); run < runs && !stop;) {
        if (d->startOf(run) >= range.end())
            break;
        const AttributeValue* value = valueOf(run);
        int last = run;
        for (; last + 1 < runs && d->startOf(last + 1) < range.end(); ++last) {
            const AttributeValue* next = valueOf(last + 1);
            if (value ? !next || !(*next == *value) : next != nullptr)
                break;
        }
        const TextRange found { d->startOf(run), d->runEnd(last) - d->startOf(run) };
        fn(value ? std::optional(*value) : std::nullopt, found.intersection(range), stop);
        run = last + 1;
    }
}

void AttributedString::enumerateAttributes(
    TextRange range, FunctionRef<void(const Attributes&, TextRange, bool& stop)> fn) const
{
    range = clipped(range, length());
    if (range.isEmpty())
        return;
    bool stop = false;
    for (int run = d->runAt(range.location); run < int(d->runs.size()) && !stop; ++run) {
        if (d->startOf(run) >= range.end())
            break;
        fn(d->runs[run].attributes, d->runRange(run).intersection(range), stop);
    }
}

AttributedString AttributedString::attributedSubstring(TextRange range) const
{
    range = clipped(range, length());
    AttributedString result;
    if (range.isEmpty())
        return result;
    QList<AttributedStringData::Run> runs;
    enumerateAttributes(range, [&](const Attributes& attributes, TextRange part, bool&) {
        runs.push_back({ part.length, attributes });
    });
    result.d->replace({ 0, 0 }, d->text.view(range), runs);
    return result;
}

void AttributedString::replaceCharacters(TextRange range, const QString& text)
{
    range = clipped(range, length());
    QList<AttributedStringData::Run> runs;
    if (!text.isEmpty()) {
        Attributes attributes;
        if (!range.isEmpty())
            attributes = this->attributes(range.location);
        else if (range.location > 0)
            attributes = this->attributes(range.location - 1);
        else if (length() > 0)
            attributes = this->attributes(0);
        runs.push_back({ int(text.size()), attributes });
    }
    d->replace(range, text, runs);
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString& text)
{
    range = clipped(range, length());
    // The whole text replaced: share the other's data instead of copying it.
    if (range.location == 0 && range.length == length()) {
        d = shareable(text.d);
        return;
    }
    // Copy first: text may be this very string.
    const AttributedString source = text;
    d->replace(range, source.d->text.view({ 0, source.length() }), source.d->runs);
}

void AttributedString::insert(const AttributedString& text, int index)
{
    replaceCharacters({ index, 0 }, text);
}

void AttributedString::append(const AttributedString& text)
{
    replaceCharacters({ length(), 0 }, text);
}

void AttributedString::deleteCharacters(TextRange range)
{
    replaceCharacters(range, QString());
}

void AttributedString::setAttributes(const Attributes& attributes, TextRange range)
{
    range = clipped(range, length());
    d->changeAttributes(range, [&](Attributes& run) { run = attributes; });
}

void AttributedString::setAttributes(const AttributedString& source, int location)
{
    const TextRange range = clipped({ location, source.length() }, length());
    Q_ASSERT(d->text.view(range) == source.string());
    if (range.isEmpty() || range.length != source.length())
        return;
    // Every run replaced: the source holds this very text, so its data can be shared.
    if (range.length == length() && source.string() == string()) {
        d = shareable(source.d);
        return;
    }
    // Copy first: source may be this very string.
    const AttributedString copy = source;
    d->replaceRuns(range, copy.d->runs);
}

void AttributedString::setAttributeRuns(int location, QList<AttributeRun> runs)
{
    int covered = 0;
    for (const AttributeRun& run : runs)
        covered += run.length;
    const TextRange range = clipped({ location, covered }, length());
    if (range.isEmpty() || range.length != covered)
        return;
    // Every run replaced: the new runs share the characters as they are.
    if (range.length == length()) {
        *this = fromRuns(string(), std::move(runs));
        return;
    }
    d->replaceRuns(range, runs);
}

void AttributedString::addAttribute(
    const QString& key, const AttributeValue& value, TextRange range)
{
    range = clipped(range, length());
    d->changeAttributes(range, [&](Attributes& run) { run.insert(key, value); });
}

void AttributedString::addAttributes(const Attributes& attributes, TextRange range)
{
    range = clipped(range, length());
    d->changeAttributes(range, [&](Attributes& run) { run.insert(attributes); });
}

void AttributedString::removeAttribute(const QString& key, TextRange range)
{
    range = clipped(range, length());
    d->changeAttributes(range, [&](Attributes& run) { run.remove(key); });
}

void AttributedString::adoptCharacters(QString characters)
{
    d->text.adopt(std::move(characters));
}

AttributedString AttributedString::copyForAnotherThread() const
{
    AttributedString copy = *this;
    copy.d.detach();
    return copy;
}

QList<AttributeRun> AttributedString::takeOwnRuns()
{
    if (std::as_const(d)->runs.isDetached())
        return {};
    QList<AttributeRun> shared = std::as_const(d)->runs;
    QList<AttributeRun> own;
    own.reserve(shared.size());
    own.append(std::as_const(shared));
    d->runs.swap(own);
    return shared;
}

GapText::Narrowing AttributedString::narrowCharacters()
{
    return d->text.narrow();
}

QString AttributedString::privateCharacters(QStringView text)
{
    return GapText::privateBuffer(text);
}

TextRange AttributedString::paragraphRange(TextRange range) const
{
    range = clipped(range, length());
    const GapText& text = d->text;
    const LongParagraphCache& cache = d->paragraphs;
    const auto knownStart = cache.startAt(text, range.location);
    const int start = knownStart ? *knownStart : scanParagraphStart(text, range.location);
    const int last = range.isEmpty() ? range.location : range.end() - 1;
    if (const auto knownEnd = cache.endAt(last))
        return { start, *knownEnd - start };
    // The first paragraph's end is the result's when range lies in that paragraph alone.
    const int firstEnd = scanParagraphEnd(text, range.location);
    if (firstEnd > last || firstEnd == text.size()) {
        cache.remember({ start, firstEnd - start });
        return { start, firstEnd - start };
    }
    const int end = scanParagraphEnd(text, last);
    return { start, end - start };
}

TextRange AttributedString::composedCharacterRange(int index) const
{
    Q_ASSERT(index >= 0 && index < length());
    if (index < 0 || index >= length())
        return { std::clamp(index, 0, length()), 0 };
    // Clusters never cross a paragraph end (CRLF is one cluster and one terminator), so looking
    // at one paragraph is enough; in a very long one, at a stretch around index far longer than
    // any cluster, copied out: the whole would be read at each step of the caret, and joined.
    TextRange around = paragraphRange({ index, 0 });
    if (around.length > 2 * kClusterContext) {
        const int from = std::max(around.location, index - kClusterContext);
        around = TextRange { from, std::min(around.end(), index + kClusterContext) - from };
    }
    const QString characters = substring(around);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, characters);
    finder.setPosition(index - around.location);
    const qsizetype start = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
    finder.setPosition(start);
    const qsizetype end = finder.toNextBoundary();
    return { around.location + int(start), int(end - start) };
}

bool operator==(const AttributedString& a, const AttributedString& b)
{
    if (a.d == b.d)
        return true;
    if (a.d->text.string() != b.d->text.string() || a.d->runs.size() != b.d->runs.size())
        return false;
    // Merged runs are canonical: equal strings have the same run boundaries.
    return std::equal(a.d->runs.begin(), a.d->runs.end(), b.d->runs.begin(),
        [](const AttributedStringData::Run& x, const AttributedStringData::Run& y) {
            return x.length == y.length && x.attributes == y.attributes;
        });
}

} // namespace wendroft
