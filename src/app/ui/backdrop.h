#pragma once
// The dimmed background picture of the detail pages: the image covers the
// area at 45 % opacity, darkened from the left (where the text sits) and
// towards the bottom (where the content continues) into the page colour. A
// URL that is not "http" or an image that fails leaves the area empty.
#include "ui/net_image.h"

#include <QWidget>

class Backdrop final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal opacity = 0.45;

    explicit Backdrop(ImageCache* cache, const QString& url = {}, QWidget* parent = nullptr);
    ~Backdrop() override;

    void setUrl(const QString& url);
    [[nodiscard]] const QString& url() const { return _url; }
    // True while a picture shows under the gradients.
    [[nodiscard]] bool showsImage() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _url;
    ImageSlot _slot;
};
