#pragma once

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QUrl>
#include <QVariant>

#include <expected>
#include <functional>
#include <memory>

namespace wendroft {

// The hidden page the diagram renderer drives: one load, scripts that may await, and rasterising
// a box of what the page drew. Main thread only. A page reports its load and the end of its web
// content process through signals; completions arrive on the main thread and may come after the
// page was stopped, so callers check that the attempt they belong to is still current.
class RenderPage : public QObject
{
    Q_OBJECT

public:
    using ScriptResult = std::expected<QVariant, QString>; // a thrown error's message
    using ImageResult = std::expected<QImage, QString>;

    using QObject::QObject;

    virtual void load(const QUrl& url) = 0;
    // A plain script whose value comes back as is (an invalid QVariant for errors).
    virtual void evaluate(const QString& script, std::function<void(const QVariant&)> done) = 0;
    // The body of an async function whose named arguments are the keys of arguments; its awaited
    // value comes back.
    virtual void callAsync(
        const QString& body, const QVariantMap& arguments, std::function<void(ScriptResult)> done)
        = 0;
    // What the page drew inside box (page coordinates, CSS pixels), as an image whose size in
    // device-independent pixels is the box's size.
    virtual void capture(const QRectF& box, std::function<void(ImageResult)> done) = 0;
    virtual QSizeF size() const = 0;
    virtual void resize(const QSizeF& size) = 0;
    // Stops loading and forgets the page's signals; the page is deleted afterwards.
    virtual void stop() = 0;

signals:
    void loadFinished(bool ok);
    void processEnded();
};

// Makes render pages. The offline rules keep every page offline; pages are made only where they
// hold.
class RenderPageFactory
{
public:
    using Readiness = std::expected<void, QString>; // else why no page can be made, for the user

    virtual ~RenderPageFactory() = default;
    // Calls back, on a later turn, once pages can be made. It may prepare what a page needs
    // first, so that make() costs little.
    virtual void prepare(std::function<void(Readiness)> done) = 0;
    virtual std::unique_ptr<RenderPage> make(const QSizeF& size) = 0;
};

} // namespace wendroft
