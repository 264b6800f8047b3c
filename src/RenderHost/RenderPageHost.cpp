/*
 * Runs a message loop between a pair of file descriptors and a set of web pages. Bytes from the
 * input are cut into messages, which are handled at once or queued until the page factory is
 * ready. Each message names its page by number, and those that expect a result also carry a call
 * number, which goes back with the answer. Answers leave through one blocking write loop, and
 * failures on either side end in one quit path that stops both reading and sending.
 */
#include "RenderHost/RenderPageHost.h"

#include "Platform/Web/OfflineGuard.h"

#include <QCoreApplication>

#include <cerrno>
#include <unistd.h>

namespace wendroft {

using Type = RenderPageMessage::Type;

namespace {

// The most taken in one turn, not a limit on a message: the notifier fires again while input
// remains, and the reader keeps an unfinished message.
constexpr qsizetype kReadBytes = 64 * 1024;
constexpr qsizetype kMaxPages = 64;

} // namespace

RenderPageHost::RenderPageHost(int input, int output)
    : m_input(input)
    , m_output(output)
    , m_notifier(input, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &RenderPageHost::readInput);
}

RenderPageHost::~RenderPageHost()
{
    // Pages go before the web engine, which ends with the application.
    m_pages.clear();
}

void RenderPageHost::start()
{
    // start() must be called for any message to be handled, since m_ready is set only here. The
    // exit status tells the cases apart: 0 when the other side is gone, 1 when pages cannot be
    // made, 2 for unreadable input.
    m_factory.prepare([this](RenderPageFactory::Readiness readiness) {
        if (!readiness) {
            qWarning("The render helper cannot make pages: %s", qPrintable(readiness.error()));
            quit(1);
            return;
        }
        m_ready = true;
        // The queue is emptied before the first message is handled, and the loop owns what it
        // walks through.
        for (const RenderPageMessage& message : std::exchange(m_waiting, {}))
            handle(message);
    });
}

void RenderPageHost::readInput()
{
    QByteArray bytes(kReadBytes, Qt::Uninitialized);
    const ssize_t read = ::read(m_input, bytes.data(), bytes.size());
    // Interrupted, or nothing there after all: not the end of the input, so wait for the next
    // activation.
    if (read < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (read <= 0) {
        quit(0); // the program is done with us
        return;
    }
    bytes.truncate(read);
    m_reader.append(bytes);
    // One read may hold several messages, or only part of one. handle() can quit when an answer
    // cannot be written, so the flag is checked before each.
    while (!m_quitting) {
        const auto body = m_reader.next();
        if (!body) {
            qWarning("The render helper got %s; it ends.", qPrintable(body.error()));
            quit(2);
            return;
        }
        // No whole message yet; the rest comes with a later read.
        if (!*body)
            return;
        std::optional<RenderPageMessage> message = RenderPageMessage::parse(**body);
        if (!message) {
            qWarning("The render helper got a malformed message; it ends.");
            quit(2);
            return;
        }
        if (m_ready)
            handle(*message);
        else
            m_waiting.push_back(std::move(*message));
    }
}

void RenderPageHost::handle(const RenderPageMessage& message)
{
    if (message.type == Type::Make) {
        make(message.page, message.box.size());
        return;
    }
    const auto found = m_pages.find(message.page);
    if (found == m_pages.end())
        return; // dropped, or never made
    RenderPage* page = found->second.get();
    // Copied, because the callbacks below can run after the message is gone.
    const quint32 id = message.page;
    const quint32 call = message.call;
    switch (message.type) {
    case Type::Load: {
        const QUrl url(message.text);
        if (OfflineRules::allows(url)) {
            page->load(url);
        } else {
            // Refused without asking the page, but answered like a load that failed, so the
            // program need not wait. For an allowed address the answer comes from the signal
            // connected in make().
            send({ .type = Type::LoadFinished, .page = id, .ok = false });
        }
        break;
    }
    case Type::Evaluate:
        page->evaluate(message.text, [this, id, call](const QVariant& value) {
            send({ .type = Type::Evaluated, .page = id, .call = call, .value = value });
        });
        break;
    case Type::CallAsync:
        page->callAsync(
            message.text, message.value.toMap(), [this, id, call](RenderPage::ScriptResult result) {
                if (result)
                    send({ .type = Type::Called,
                        .page = id,
                        .call = call,
                        .ok = true,
                        .value = *result });
                else
                    send(
                        { .type = Type::Called, .page = id, .call = call, .text = result.error() });
            });
        break;
    case Type::Capture:
        page->capture(message.box, [this, id, call](RenderPage::ImageResult result) {
            if (result)
                send({ .type = Type::Captured,
                    .page = id,
                    .call = call,
                    .ok = true,
                    .image = *result });
            else
                send({ .type = Type::Captured, .page = id, .call = call, .text = result.error() });
        });
        break;
    case Type::Resize:
        page->resize(message.box.size());
        break;
    case Type::Stop:
        page->stop();
        break;
    case Type::Drop:
        // Not from inside the page's own callbacks: it may still be in one.
        found->second.release()->deleteLater();
        m_pages.erase(found);
        break;
    default:
        break; // the helper's own kinds mean nothing coming in
    }
}

void RenderPageHost::make(quint32 id, const QSizeF& size)
{
    // Written so that a NaN side fails too, since every comparison with NaN is false.
    const bool sane = size.width() > 0 && size.height() > 0 && size.width() <= 16'384
        && size.height() <= 16'384;
    // With 64 pages alive the next one is refused until a Drop makes room. A page that is made
    // gets no answer of its own; a refusal is reported as a failed load.
    if (m_pages.contains(id) || !sane || qsizetype(m_pages.size()) >= kMaxPages) {
        send({ .type = Type::LoadFinished, .page = id, .ok = false });
        return;
    }
    std::unique_ptr<RenderPage> page = m_factory.make(size);
    connect(page.get(), &RenderPage::loadFinished, this,
        [this, id](bool ok) { send({ .type = Type::LoadFinished, .page = id, .ok = ok }); });
    connect(page.get(), &RenderPage::processEnded, this,
        [this, id] { send({ .type = Type::ProcessEnded, .page = id }); });
    m_pages.emplace(id, std::move(page));
}

void RenderPageHost::send(const RenderPageMessage& message)
{
    if (m_quitting)
        return;
    const QByteArray frame = message.frame();
    qsizetype written = 0;
    // A pipe may take only part of a frame. If 65,536 of 100,000 bytes go first, the next write
    // starts at offset 65,536 with 34,464 left; stopping there would cut the frame short for the
    // reader.
    while (written < frame.size()) {
        const ssize_t count
            = ::write(m_output, frame.constData() + written, frame.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            quit(0); // nobody listens any more
            return;
        }
        written += count;
    }
}

void RenderPageHost::quit(int status)
{
    // exit() only asks the event loop to return, so code already running goes on; the flag keeps
    // it from reading or sending more.
    m_quitting = true;
    m_notifier.setEnabled(false);
    QCoreApplication::exit(status);
}

} // namespace wendroft
