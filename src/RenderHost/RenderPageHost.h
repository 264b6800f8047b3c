#pragma once

#include "Editor/Layout/RenderPageMessage.h"
#include "RenderHost/WebRenderPage.h"

#include <QObject>
#include <QSocketNotifier>

#include <deque>
#include <memory>
#include <unordered_map>

namespace wendroft {

// The render helper's side: web pages made, driven and answered for as the program's messages
// say, read from one file descriptor and answered on another. Messages wait in order until the
// offline rules and the web engine are ready. The end of the input, or input that is not a
// message, quits the application.
class RenderPageHost final : public QObject
{
    Q_OBJECT

public:
    RenderPageHost(int input, int output);
    ~RenderPageHost() override;

    void start();

private:
    void readInput();
    void handle(const RenderPageMessage& message);
    void make(quint32 id, const QSizeF& size);
    void send(const RenderPageMessage& message);
    void quit(int status);

    int m_input;
    int m_output;
    QSocketNotifier m_notifier;
    RenderPageMessage::Reader m_reader;
    WebRenderPageFactory m_factory;
    std::unordered_map<quint32, std::unique_ptr<RenderPage>> m_pages;
    std::deque<RenderPageMessage> m_waiting;
    bool m_ready = false;
    bool m_quitting = false;
};

} // namespace wendroft
