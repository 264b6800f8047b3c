// The renderer's page: making it ready, running a request's script and capturing its box.
#include "Editor/Layout/DiagramRenderer.h"

#include "Appearance/Palette.h"
#include "Editor/Layout/RenderClock.h"
#include "Editor/Layout/RenderPage.h"
#include "Platform/Web/WebAssets.h"
#include "Support/Localization.h"
#include "Support/WorkCancellation.h"

#include <cmath>

namespace wendroft {
namespace {

// A side, right edge or bottom edge that reaches kMaxSide is refused, while an area equal to
// kMaxArea still passes: 4000 by 4000 is exactly 16,000,000.
constexpr qreal kMaxSide = 12'000;
constexpr qreal kMaxArea = 16'000'000;
constexpr qreal kGrowthMargin = 16;

// A missing key or a value of another type counts as 0. Checking the type first keeps a string
// such as "12" from being parsed as a number.
qreal number(const QVariantMap& result, const char* key)
{
    const QVariant value = result.value(QString::fromLatin1(key));
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return 0;
    }
}

// An empty string is still a value here, so an "error" entry that is present but empty ends the
// request as a failure in execute().
std::optional<QString> text(const QVariantMap& result, const char* key)
{
    const QVariant value = result.value(QString::fromLatin1(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// NaN sizes fail too, since each comparison with NaN is false. The left and top edges may be
// negative but must be finite.
bool acceptsBox(const QRectF& box)
{
    const qreal width = box.width();
    const qreal height = box.height();
    return width > 0 && height > 0 && width < kMaxSide && height < kMaxSide
        && width * height <= kMaxArea && std::isfinite(box.left()) && std::isfinite(box.top())
        && box.right() < kMaxSide && box.bottom() < kMaxSide;
}

// Holds everything the resolved colour is cached under, including the contrast setting, so a
// change of appearance or contrast finds another entry rather than an old string.
struct ColorKey
{
    QRgba64 light;
    QRgba64 dark;
    qreal contrast = 0;
    bool darkAppearance = false;
    bool increaseContrast = false;

    friend bool operator==(const ColorKey&, const ColorKey&) = default;
};

// Must cover no field that equality ignores, or equal keys could land in different buckets.
size_t qHash(const ColorKey& key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, quint64(key.light), quint64(key.dark), key.contrast, key.darkAppearance,
        key.increaseContrast);
}

} // namespace

QString DiagramRenderer::cssColor(const DynamicColor& color, bool dark)
{
    // Keyed by the colour's value: colour objects are made afresh by callers, and an address
    // can come back as another colour.
    static QHash<ColorKey, QString> cssColors;
    const ColorKey key { color.light().rgba64(), color.dark().rgba64(), color.contrast(), dark,
        increaseContrast() };
    if (const auto it = cssColors.constFind(key); it != cssColors.constEnd())
        return *it;
    const QColor srgb = color.resolved(dark).toRgb();
    // Turns a 0 to 1 channel into 0 to 255. Alpha stays a fraction with three decimals, so opaque
    // red becomes "rgba(255,0,0,1.000)".
    const auto component = [](float value) { return static_cast<int>(std::round(value * 255.0)); };
    const QString css = QString::asprintf("rgba(%d,%d,%d,%.3f)", component(srgb.redF()),
        component(srgb.greenF()), component(srgb.blueF()), srgb.alphaF());
    // Bounds the cache by emptying it whole: the insert that finds 65 entries clears them and
    // leaves one.
    if (cssColors.size() > 64)
        cssColors.clear();
    cssColors.insert(key, css);
    return css;
}

// Calls the completion before returning when the page is ready. Otherwise it is queued, and
// callers that arrive during one preparation share its outcome.
void DiagramRenderer::ensurePage(PageWaiter completion)
{
    if (m_pageReady) {
        completion({});
        return;
    }
    m_pageWaiters.push_back(std::move(completion));
    // A page being prepared or loaded flushes the whole list when it is done, so a second one must
    // not be started.
    if (m_page || m_creatingPage)
        return;
    m_creatingPage = true;
    QPointer<DiagramRenderer> self(this);
    m_pages->prepare([self](RenderPageFactory::Readiness readiness) {
        if (!self)
            return;
        self->m_creatingPage = false;
        // The waiters may have gone while the factory was preparing; without any, no page is made.
        if (self->m_page || self->m_pageWaiters.empty())
            return;
        if (!readiness) {
            // Never a page without the offline rules.
            self->flushPageWaiters(readiness);
            return;
        }
        self->createPage();
    });
}

void DiagramRenderer::flushPageWaiters(const RenderPageFactory::Readiness& readiness)
{
    // The list is taken out first, so a waiter that calls ensurePage() again adds to a new list
    // and not to the one being walked.
    const std::vector<PageWaiter> waiters = std::exchange(m_pageWaiters, {});
    for (const auto& waiter : waiters)
        waiter(readiness);
}

void DiagramRenderer::createPage()
{
    // release() hands ownership to m_page, whose deleter is a function pointer of its own type and
    // is kept by reset().
    m_page.reset(m_pages->make(kPageSize).release());
    RenderPage* page = m_page.get();
    // Connected before load() so that no signal is missed. Each handler carries its page, which
    // lets it tell a late signal of a replaced page from one of the current page.
    connect(page, &RenderPage::loadFinished, this,
        [this, page](bool ok) { pageLoadFinished(page, ok); });
    connect(page, &RenderPage::processEnded, this, [this, page] { pageProcessEnded(page); });
    page->load(WebAssets::previewURL());
}

// A finished load is not enough: the page counts as ready only once a probe has found its render
// functions.
void DiagramRenderer::pageLoadFinished(RenderPage* page, bool ok)
{
    if (page != m_page.get())
        return;
    if (!ok) {
        resetPage();
        flushPageWaiters(std::unexpected(L(QStringLiteral("diagram.error.page"))));
        return;
    }
    QPointer<DiagramRenderer> self(this);
    QPointer<RenderPage> probed(page);
    page->evaluate(QStringLiteral("typeof window.renderMath === 'function' && "
                                  "typeof window.renderMermaid === 'function'"),
        [self, probed](const QVariant& answer) {
            // The answer arrives later, and one from a replaced page must not mark its successor
            // ready.
            if (!self || !probed || probed.data() != self->m_page.get())
                return;
            self->m_pageReady = answer.typeId() == QMetaType::Bool && answer.toBool();
            if (self->m_pageReady)
                self->flushPageWaiters({});
            else
                self->flushPageWaiters(std::unexpected(L(QStringLiteral("diagram.error.page"))));
        });
}

// Losing an idle page only resets it. With a request running, the crash goes through
// retryOrFail().
void DiagramRenderer::pageProcessEnded(RenderPage* page)
{
    if (page != m_page.get())
        return;
    resetPage();
    if (m_running && m_current)
        retryOrFail(*m_current, L(QStringLiteral("diagram.error.crashed")));
}

// Needs a ready page. The generation ties both callbacks to this attempt, so an answer that comes
// after the attempt has ended is dropped.
void DiagramRenderer::execute(const Request& request, int generation)
{
    const QString color = request.color.value_or(cssColor(*Palette::textPrimary(), request.dark));
    // The source travels as a named argument instead of being pasted into the script, so quotes
    // and line breaks in it need no escaping.
    QVariantMap arguments { { QStringLiteral("source"), request.source },
        { QStringLiteral("dark"), request.dark }, { QStringLiteral("color"), color },
        { QStringLiteral("fontSize"), double(request.fontSize) } };
    QString script;
    switch (request.kind.kind()) {
    case Kind::Case::Math:
        arguments.insert(QStringLiteral("display"), request.kind.display());
        script
            = QStringLiteral("return await window.renderMath(source, display, color, fontSize);");
        break;
    case Kind::Case::Mermaid:
        // Replaces the size inserted above: a request with font size 20 still sends 16 to Mermaid.
        arguments.insert(QStringLiteral("fontSize"), 16);
        script
            = QStringLiteral("return await window.renderMermaid(source, dark, color, fontSize);");
        break;
    case Kind::Case::Drawio:
        script = QStringLiteral("return await window.renderDrawio(source, dark);");
        break;
    }

    QPointer<DiagramRenderer> self(this);
    cancelTimeout();
    // capture() starts no timer of its own, so these 20 seconds run on while the image is taken.
    const auto phase = m_clock->schedule(kPhaseTimeoutMs, [self, generation, request] {
        if (!self || !self->isAttempt(generation))
            return;
        // The script may still be running in this page, so the page is reset before the request
        // fails.
        self->resetPage();
        self->failWithKey(request, "diagram.error.timeout");
    });
    m_timeout = phase;
    m_page->callAsync(
        script, arguments, [self, generation, request, phase](RenderPage::ScriptResult result) {
            // A cancelled timer also marks the answer as too late, even if the generation still
            // matches.
            if (!self || !self->isAttempt(generation) || phase->isCancelled())
                return;
            if (!result) {
                self->finish(request, Output::failure(result.error()), 0);
                return;
            }
            if (result->typeId() != QMetaType::QVariantMap) {
                self->failWithKey(request, "diagram.error.noResult");
                return;
            }
            const QVariantMap values = result->toMap();
            if (const auto error = text(values, "error")) {
                self->finish(request, Output::failure(*error), 0);
                return;
            }
            self->capture(request, values, generation);
        });
}

// Turns the measured box into an image: checks it, enlarges the page if needed, captures, then
// puts the page back to its normal size.
void DiagramRenderer::capture(const Request& request, const QVariantMap& result, int generation)
{
    // Formulas get one unit more on each side: x 10 and width 50 become a box at 9 that is 52
    // wide.
    const qreal margin = request.kind.isMath() ? 1 : 0;
    const QRectF box = QRectF(number(result, "x") - margin, number(result, "y") - margin,
        number(result, "width") + 2 * margin, number(result, "height") + 2 * margin)
                           .normalized();
    if (!acceptsBox(box)) {
        failWithKey(request, "diagram.error.size");
        return;
    }
    // A right edge at 2390 asks for 2390 + 16 = 2406, which is more than the normal 2400 and makes
    // the page grow.
    const QSizeF needed(std::max(kPageSize.width(), std::ceil(box.right()) + kGrowthMargin),
        std::max(kPageSize.height(), std::ceil(box.bottom()) + kGrowthMargin));
    const QSizeF current = m_page->size();
    if (current.width() < needed.width() || current.height() < needed.height())
        m_page->resize(current.expandedTo(needed));

    Output output;
    output.markup = text(result, "svg");
    if (!output.markup)
        output.markup = text(result, "html");
    // The box starts one margin higher than the measured one, so the baseline moves down by it: 30
    // becomes 31 for a formula.
    output.baseline = margin + number(result, "baseline");
    output.size = box.size();

    QPointer<DiagramRenderer> self(this);
    m_page->capture(
        box, [self, generation, request, output](RenderPage::ImageResult image) mutable {
            if (!self || !self->isAttempt(generation))
                return;
            // Shrinks an enlarged page before finish(), so the next request starts from the normal
            // size.
            if (self->m_page) {
                const QSizeF size = self->m_page->size();
                if (size.width() > kPageSize.width() || size.height() > kPageSize.height())
                    self->m_page->resize(kPageSize);
            }
            if (!image) {
                self->finish(request, Output::failure(image.error()), 0);
                return;
            }
            if (image->isNull()) {
                self->failWithKey(request, "diagram.error.image");
                return;
            }
            output.image = *image;
            self->finish(request, output, image->sizeInBytes());
        });
}

} // namespace wendroft
