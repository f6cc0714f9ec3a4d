#pragma once
// Network images on screen. NetImage shows a URL ("http" or "https" only;
// anything else shows its placeholder without a request) with a fit and a
// decode width, keeps the previous picture while a new URL loads, and shows
// the placeholder until the first picture and whenever loading fails.
//
// ImageSlot is that logic for any painted element (a card, a logo), and
// paintImage draws what the cache delivers.
#include "core/image_cache.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QPainter;

using PlaceholderPainter = std::function<void(QPainter&, const QRectF&)>;

// The default placeholder: a surface box with a movie icon in the line colour.
void paintImagePlaceholder(QPainter& painter, const QRectF& box, qreal radius = 0);

// Draws an image from the cache into box. A picture made for exactly this box
// is copied as it is; any other (a previous URL, another size) is scaled to
// the fit and clipped to the corner radius.
void paintImage(QPainter& painter, const QRectF& box, const QImage& image, ImageSpec::Fit fit, qreal radius);

// The ImageSpec the cache fills for a box of logical size on a device of that ratio.
[[nodiscard]] ImageSpec imageSpecFor(const QString& url, int decodeWidth, const QSizeF& box, qreal dpr,
                                     ImageSpec::Fit fit, qreal radius);

class ImageSlot {
public:
    // arrived runs when a picture arrives or a load fails, never from inside show().
    ImageSlot(ImageCache* cache, std::function<void()> arrived);
    ImageSlot(const ImageSlot&) = delete;
    ImageSlot& operator=(const ImageSlot&) = delete;

    // Call before painting: asks for the picture when the request changed.
    void show(const ImageSpec& spec);
    // The picture to paint; null means the placeholder.
    [[nodiscard]] const QImage& image() const { return _image; }
    // Lets go of the picture and of any request.
    void clear();

private:
    ImageCache* _cache;
    std::function<void()> _arrived;
    ImageSpec _spec;
    bool _asked = false;
    QImage _image;
    ImageTicket _ticket;
};

class NetImage final : public QWidget {
    Q_OBJECT
public:
    NetImage(ImageCache* cache, const QString& url = {}, QWidget* parent = nullptr);
    ~NetImage() override;

    void setUrl(const QString& url);
    void setFit(ImageSpec::Fit fit);
    // 0: decode at full size.
    void setDecodeWidth(int pixels);
    void setCornerRadius(qreal radius);
    // Replaces the default placeholder.
    void setPlaceholder(PlaceholderPainter painter);

    [[nodiscard]] QString url() const { return _url; }
    // True while a picture (possibly the previous URL's) is shown.
    [[nodiscard]] bool showsImage() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _url;
    ImageSpec::Fit _fit = ImageSpec::Fit::Cover;
    int _decodeWidth = 0;
    qreal _radius = 0;
    PlaceholderPainter _placeholder;
    ImageSlot _slot;
};
