/*
 * Turns page calls into messages to the helper and routes the helper's answers back to the waiting
 * completions or to the page's signals. The constructor registers the page and sends Make first,
 * so later messages refer to a page the helper has been told of. Evaluations, async calls and
 * captures each wait in their own table under a call number until receive takes them out. The
 * factory obtains the helper and makes pages even when that fails.
 */
#include "Editor/Layout/ProcessRenderPage.h"

#include "Editor/Layout/RenderPageMessage.h"
#include "Editor/Layout/RenderPageProcess.h"
#include "Support/Dispatch.h"

namespace wendroft {

using Type = RenderPageMessage::Type;

ProcessRenderPage::ProcessRenderPage(RenderPageProcess* helper, const QSizeF& size)
    : m_helper(helper)
    , m_size(size)
{
    if (!m_helper)
        return;
    // The id must be assigned before the first send, which stamps it on every message.
    m_id = m_helper->add(this);
    send({ .type = Type::Make, .box = QRectF(QPointF(), size) });
}

ProcessRenderPage::~ProcessRenderPage()
{
    if (m_helper)
        m_helper->remove(m_id);
}

void ProcessRenderPage::send(RenderPageMessage message)
{
    message.page = m_id;
    m_helper->send(message);
}

void ProcessRenderPage::load(const QUrl& url)
{
    if (!m_helper) {
        // Told on a later turn, as a page with a helper would tell it.
        runOnMain([self = QPointer(this)] {
            if (self && !self->m_stopped)
                emit self->processEnded();
        });
        return;
    }
    send({ .type = Type::Load, .text = url.toString() });
}

void ProcessRenderPage::evaluate(const QString& script, std::function<void(const QVariant&)> done)
{
    // Without a helper the completion is dropped without being called; the same holds for
    // callAsync and capture.
    if (!m_helper)
        return;
    // One counter numbers all three kinds of call, so a number is not shared between the tables.
    const quint32 call = nextCall();
    m_evaluations.insert(call, std::move(done));
    send({ .type = Type::Evaluate, .call = call, .text = script });
}

void ProcessRenderPage::callAsync(
    const QString& body, const QVariantMap& arguments, std::function<void(ScriptResult)> done)
{
    if (!m_helper)
        return;
    const quint32 call = nextCall();
    m_calls.insert(call, std::move(done));
    send({ .type = Type::CallAsync, .call = call, .text = body, .value = arguments });
}

void ProcessRenderPage::capture(const QRectF& box, std::function<void(ImageResult)> done)
{
    if (!m_helper)
        return;
    const quint32 call = nextCall();
    m_captures.insert(call, std::move(done));
    send({ .type = Type::Capture, .call = call, .box = box });
}

void ProcessRenderPage::resize(const QSizeF& size)
{
    m_size = size;
    if (m_helper)
        send({ .type = Type::Resize, .box = QRectF(QPointF(), size) });
}

void ProcessRenderPage::stop()
{
    // Silences only the signals: answers to calls already sent still reach their completions.
    m_stopped = true;
    if (m_helper)
        send({ .type = Type::Stop });
}

void ProcessRenderPage::receive(const RenderPageMessage& message)
{
    switch (message.type) {
    case Type::LoadFinished:
        if (!m_stopped)
            emit loadFinished(message.ok);
        break;
    case Type::ProcessEnded:
        if (!m_stopped)
            emit processEnded();
        break;
    case Type::Evaluated:
        // Taking the entry out lets a completion run at most once. An unknown number yields an
        // empty function, which is skipped.
        if (const auto done = m_evaluations.take(message.call))
            done(message.value);
        break;
    case Type::Called:
        if (const auto done = m_calls.take(message.call)) {
            if (message.ok)
                done(message.value);
            else
                done(std::unexpected(message.text));
        }
        break;
    case Type::Captured:
        if (const auto done = m_captures.take(message.call)) {
            if (message.ok)
                done(message.image);
            else
                done(std::unexpected(message.text));
        }
        break;
    default:
        break; // the program's own kinds mean nothing coming back
    }
}

void ProcessRenderPage::helperEnded()
{
    // Cleared before the signal, so a slot that calls back into the page sends nothing. Pending
    // completions are discarded uncalled; processEnded is the only notice.
    m_helper = nullptr;
    m_evaluations.clear();
    m_calls.clear();
    m_captures.clear();
    if (!m_stopped)
        emit processEnded();
}

ProcessRenderPageFactory::ProcessRenderPageFactory(QStringList places)
    : m_places(std::move(places))
{ }

void ProcessRenderPageFactory::prepare(std::function<void(Readiness)> done)
{
    // Starting the helper waits for nothing; the answer comes on a later turn like the web
    // engine's own.
    Readiness readiness;
    // Only the error is kept; make obtains the helper again for each page.
    if (const auto helper = RenderPageProcess::obtain(m_places); !helper)
        readiness = std::unexpected(helper.error());
    runOnMain([done = std::move(done), readiness] { done(readiness); });
}

std::unique_ptr<RenderPage> ProcessRenderPageFactory::make(const QSizeF& size)
{
    const auto helper = RenderPageProcess::obtain(m_places);
    // A failed start still gives a page, with a null helper, whose load reports the failure
    // through processEnded.
    return std::make_unique<ProcessRenderPage>(helper ? *helper : nullptr, size);
}

} // namespace wendroft
