// Every shared component in each of its states on the brand background, with
// images served by an in-process fake line.
//   gallery [--screenshot FILE]
// With --screenshot the window grows to show everything, waits for the
// images, writes the PNG and exits.
#include "core/http.h"
#include "core/image_cache.h"
#include "fakeline.h"
#include "ui/brand_theme.h"
#include "ui/cards.h"
#include "ui/category_list.h"
#include "ui/common.h"
#include "ui/hrow.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/poster_grid.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Set in main once the server runs. It must be filled before the sections are built, because they
// put it in front of their image paths.
QString base;

QString poster(int id)
{
    return base + QStringLiteral("/img/poster/%1.png").arg(id);
}

QString logo(int id)
{
    return base + QStringLiteral("/img/logo/%1.png").arg(id);
}

// The label may start without a parent; the layout it is added to gives it one. With word wrap on,
// its height depends on the width the caller or layout allows.
QLabel* caption(const QString& text, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setFont(brandFont(11));
    label->setStyleSheet(QStringLiteral("color: #9FB0D0;"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

// A card drawn by its paint function at a fixed highlight, as a grid would draw it.
class PosterSpecimen final : public QWidget {
public:
    // The slot gets update() as its callback, so a call from it leads to a new paintEvent, which
    // asks the slot for its image again. The margin of 22 on each side leaves room for painting
    // outside the card: a width of 140 gives a widget 184 wide. The height is rounded up so that a
    // fraction of a pixel isn't cut off.
    PosterSpecimen(ImageCache* cache, PosterData data, qreal width, qreal highlight)
        : _data(std::move(data)), _width(width), _highlight(highlight), _slot(cache, [this] { update(); })
    {
        setFixedSize(qRound(width) + 2 * pad, qCeil(PosterCard::heightFor(width)) + 2 * pad);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The image is requested while painting because the pixel ratio belongs to the screen the
        // widget is on. A specimen that is never painted therefore never asks for its image. While
        // the slot has none, paint receives a null pointer.
        _slot.show(PosterCard::imageSpec(_data.imageUrl, _width, devicePixelRatioF()));
        const QImage& image = _slot.image();
        PosterCard::paint(p, QRectF(pad, pad, _width, PosterCard::heightFor(_width)), _data, _highlight,
                          image.isNull() ? nullptr : &image);
    }

private:
    static constexpr int pad = 22;
    PosterData _data;
    qreal _width;
    qreal _highlight;
    ImageSlot _slot;
};

class ArrowSpecimen final : public QWidget {
public:
    ArrowSpecimen(char16_t icon, qreal diameter, qreal highlight) : _icon(icon), _d(diameter), _h(highlight)
    {
        // The 48 extra pixels are the offset of 24 used in paintEvent, on both sides: a diameter
        // of 38 gives a widget of 86. Change the two together.
        setFixedSize(qCeil(diameter) + 48, qCeil(diameter) + 48);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        RowArrow::paint(p, QRectF(24, 24, _d, _d), _icon, _h);
    }

private:
    char16_t _icon;
    qreal _d, _h;
};

class Swatch final : public QWidget {
public:
    // The height holds the colour box (40), a gap of 4 and two text lines of 14, which makes 72
    // and leaves 2 spare.
    explicit Swatch(const QString& text) : _text(text) { setFixedSize(150, 74); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A checkerboard shows what the alpha lets through.
        const QRectF box(0, 0, width(), 40);
        // The clip applies to the box alone. Without the restore below, the two text lines, which
        // start at y 44, would be clipped away.
        p.save();
        p.setClipRect(box);
        // Squares alternate by the parity of their column plus row: (0,0) gives 0 and is dark,
        // (10,0) gives 1 and is light, (10,10) gives 2 and is dark again.
        for (int y = 0; y < 40; y += 10)
            for (int x = 0; x < width(); x += 10)
                p.fillRect(x, y, 10, 10, ((x + y) / 10) % 2 ? QColor(60, 70, 95) : QColor(35, 42, 62));
        // Painted over the squares with normal blending, so they show through in proportion to the
        // colour's transparency.
        p.fillRect(box, hexColor(_text));
        p.restore();
        p.setPen(Brand::color(Brand::text));
        p.setFont(brandFont(12, QFont::DemiBold));
        // The quotes make leading and trailing spaces in the input visible, as in " #E53935 ".
        p.drawText(QRectF(0, 44, width(), 14), Qt::AlignLeft, QStringLiteral("\"%1\"").arg(_text));
        p.setPen(Brand::color(Brand::muted));
        p.setFont(brandFont(11));
        // rgba() puts alpha first, then red, green and blue; padding to eight digits keeps a zero
        // alpha visible. Opaque red reads 0xFFFF0000. The prefix is added separately so that
        // toUpper() doesn't turn its x into a capital.
        p.drawText(QRectF(0, 58, width(), 14), Qt::AlignLeft,
                   QStringLiteral("0x") +
                       QStringLiteral("%1").arg(hexColor(_text).rgba(), 8, 16, QLatin1Char('0')).toUpper());
    }

private:
    QString _text;
};

// Stacks the content above its caption and returns a widget without a parent, which the row it is
// added to takes over.
QWidget* column(QWidget* content, const QString& text)
{
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(content, 0, Qt::AlignHCenter);
    auto* label = caption(text);
    // Reads the content's current width, so callers must size it before calling column. A small
    // arrow of 86 gets a caption of 120, while a poster specimen of 184 gets one of 184.
    label->setFixedWidth(qMax(content->width(), 120));
    v->addWidget(label, 0, Qt::AlignHCenter);
    v->addStretch();
    return w;
}

// The page layout takes ownership of the row, and widgets added to the row become children of the
// page's widget.
QHBoxLayout* strip(QVBoxLayout* page)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->setContentsMargins(4, 0, 4, 0);
    page->addLayout(row);
    return row;
}

void posterSection(QVBoxLayout* page, ImageCache* cache)
{
    page->addWidget(new SectionTitle(QStringLiteral("Tarjetas de póster")));
    auto* row = strip(page);
    const qreal w = 140;
    struct Case {
        PosterData data;
        qreal highlight;
        const char* text;
    };
    // The cases cover ordinary values and awkward ones: ratings that are missing, negative or not
    // numbers, and progress below 0 or above 1. An empty progress means there is none, which is
    // not the same as 0. The captions state the expected result, so they need changing along with
    // the data or the card's rounding.
    const Case cases[] = {
        {{QStringLiteral("Las crónicas del río"), poster(100001), QStringLiteral("7.456"), {}, false},
         0,
         "Calificación 7.456 → 7.5"},
        {{QStringLiteral("Noche de estrellas"), poster(100002), QStringLiteral("8.1"), {}, true},
         1,
         "Resaltada (foco o puntero)"},
        {{QStringLiteral("Amanecer en la sierra"), poster(100003), QStringLiteral("10"), 0.35, false},
         0.5,
         "A mitad del cambio · 10 · progreso 0.35"},
        {{QStringLiteral("El último tren a Valparaíso"), poster(100004), QStringLiteral("12.7"), 0.7, true},
         0,
         "12.7 → 13 · favorita · progreso 0.7"},
        {{QStringLiteral("Cielo rojo"), poster(100005), {}, 1.4, false}, 0, "Sin calificación · progreso 1.4"},
        {{QStringLiteral("Sombras"), poster(100006), QStringLiteral("abc"), -0.2, false},
         0,
         "Calificación abc · progreso −0.2"},
        {{QStringLiteral("Sin imagen todavía"), QString(), QStringLiteral("6.2"), {}, false}, 0, "Sin URL de imagen"},
        {{QStringLiteral("Imagen que no carga"),
          base + QStringLiteral("/img/missing/1.png"),
          QStringLiteral("0"),
          {},
          true},
         0,
         "La imagen falla · calificación 0"},
        {{QStringLiteral("La increíble y verdaderamente interminable historia de un título larguísimo (2019) [4K]"),
          poster(100009),
          QStringLiteral("-3"),
          {},
          false},
         0,
         "Título largo · calificación −3"},
        {{QString(), poster(100010), QStringLiteral("5"), {}, false}, 0, "Sin título"},
    };
    for (const Case& c : cases)
        row->addWidget(column(new PosterSpecimen(cache, c.data, w, c.highlight), QString::fromUtf8(c.text)));
    row->addStretch();

    page->addWidget(new SectionTitle(QStringLiteral("Fila de pósteres"), QStringLiteral("Ver todas")));
    auto* hrow = new HRow(HRow::posterRow(), 24, [cache](int i) -> QWidget* {
        // The data follows from the index, so each run shows the same row. Index 3 gives title
        // number 4, poster 100103, rating 5 + 3 × 1.1 = 8.3, progress 0.2 + 0.3 = 0.5 and no
        // favourite mark. Ratings run from 5 to 9.4 and progress, where present, from 0.2 to 0.8.
        PosterData d{QStringLiteral("Estreno número %1").arg(i + 1), poster(100100 + i),
                     QString::number(5 + (i % 5) * 1.1),
                     i % 3 == 0 ? std::optional<qreal>(0.2 + 0.1 * (i % 7)) : std::nullopt, i % 4 == 1};
        auto* card = new PosterCard(cache, d, 160);
        QObject::connect(card, &Hoverable::tapped, card, [] {});
        return card;
    });
    page->addWidget(hrow);
    // The second card as the pointer over it leaves it: lifted over its neighbours.
    QTimer::singleShot(0, hrow, [hrow] {
        hrow->scrollTo(120);
        QWidget* card = hrow->item(2);
        // QEnterEvent wants the same point in card, window and screen coordinates. sendEvent
        // delivers it before returning and doesn't take ownership, so an event on the stack is
        // fine.
        QEnterEvent enter(QPointF(80, 100), card->mapTo(card->window(), QPointF(80, 100)),
                          card->mapToGlobal(QPointF(80, 100)));
        QApplication::sendEvent(card, &enter);
    });
}

void logoSection(QVBoxLayout* page, ImageCache* cache)
{
    page->addWidget(new SectionTitle(QStringLiteral("Logos de canal")));
    auto* row = strip(page);
    struct Case {
        QString url;
        QString name;
        qreal size;
        const char* text;
    };
    // Three groups: logos that load, at three sizes; entries without a URL, where the name has to
    // supply the initials, down to a name of blanks; and URLs that give no picture. The relative
    // one lacks base on purpose of the case, while the missing one is a full URL.
    const Case cases[] = {
        {logo(1001), QStringLiteral("Canal Uno"), 84, "Logo (84)"},
        {logo(1002), QStringLiteral("Deportes HD"), 84, "Logo ancho, contenido (84)"},
        {logo(1004), QStringLiteral("Noticias 24"), 56, "Logo (56)"},
        {logo(1005), QStringLiteral("Cine Clásico"), 42, "Logo (42)"},
        {QString(), QStringLiteral("canal uno deportes"), 84, "\"canal uno deportes\" → CU"},
        {QString(), QStringLiteral("espn"), 56, "\"espn\" → E"},
        {QStringLiteral("/img/logo/7.png"), QStringLiteral("Telefe Internacional"), 56, "URL relativa: iniciales"},
        {base + QStringLiteral("/img/missing/2.png"), QStringLiteral("Falla Total"), 56, "La imagen falla"},
        {QString(), QStringLiteral("   "), 56, "Nombre en blanco → ?"},
    };
    for (const Case& c : cases)
        row->addWidget(column(new ChannelLogo(cache, c.url, c.name, c.size), QString::fromUtf8(c.text)));
    row->addStretch();
}

void imageSection(QVBoxLayout* page, ImageCache* cache)
{
    page->addWidget(new SectionTitle(QStringLiteral("Imágenes de red")));
    auto* row = strip(page);
    // The size is fixed before column is called, because column takes the caption's width from it.
    auto add = [&](NetImage* image, QSize size, const char* text) {
        image->setFixedSize(size);
        row->addWidget(column(image, QString::fromUtf8(text)));
    };
    auto* cover = new NetImage(cache, base + QStringLiteral("/img/backdrop/100001.png"));
    cover->setCornerRadius(12);
    // Twice the widget's width of 220, so the picture keeps enough pixels on a screen with a scale
    // factor of 2. The round image below does the same with 248 for 124.
    cover->setDecodeWidth(440);
    add(cover, QSize(220, 124), "Cubrir (fondo 16:9)");
    auto* fitted = new NetImage(cache, logo(1002));
    fitted->setFit(ImageSpec::Fit::Contain);
    fitted->setCornerRadius(12);
    // The radius of 12 is passed again here because this painter draws the placeholder itself;
    // keep it equal to the corner radius above.
    fitted->setPlaceholder([](QPainter& p, const QRectF& box) { paintImagePlaceholder(p, box, 12); });
    add(fitted, QSize(124, 124), "Contener");
    auto* round = new NetImage(cache, poster(100020));
    // Half of the side of 124, which turns the square into a circle. A different size needs a
    // different radius.
    round->setCornerRadius(62);
    round->setDecodeWidth(248);
    add(round, QSize(124, 124), "Recorte circular");
    auto* none = new NetImage(cache, QStringLiteral("ftp://ejemplo/imagen.png"));
    none->setCornerRadius(12);
    add(none, QSize(124, 124), "Otro esquema: marcador");
    auto* failing = new NetImage(cache, base + QStringLiteral("/img/missing/3.png"));
    failing->setCornerRadius(12);
    add(failing, QSize(124, 124), "Falla: marcador");
    row->addStretch();
}

void smallPiecesSection(QVBoxLayout* page)
{
    page->addWidget(new SectionTitle(QStringLiteral("Progreso, títulos y vacío")));
    auto* row = strip(page);
    auto* bars = new QWidget;
    auto* grid = new QGridLayout(bars);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    // The ends lie outside 0 to 1 to show how the strip treats such values, and 0.02 shows a
    // barely started one.
    const qreal values[] = {-0.2, 0, 0.02, 0.35, 0.7, 1, 1.4};
    int r = 0;
    for (qreal v : values) {
        auto* stripWidget = new ProgressStrip(v);
        stripWidget->setFixedWidth(220);
        grid->addWidget(caption(QString::number(v)), r, 0);
        // r goes up here, after the caption has used it, so both land in the same row: -0.2 in row
        // 0 and 1.4 in row 6. Swapping the two calls would put them in different rows.
        grid->addWidget(stripWidget, r++, 1);
    }
    row->addWidget(bars, 0, Qt::AlignTop);

    auto* titles = new QWidget;
    // The fixed width makes the long third title run out of room beside its link.
    titles->setFixedWidth(520);
    auto* v = new QVBoxLayout(titles);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new SectionTitle(QStringLiteral("Seguir viendo")));
    v->addWidget(new SectionTitle(QStringLiteral("Eventos de hoy"), QStringLiteral("Ver todos")));
    v->addWidget(
        new SectionTitle(QStringLiteral("Películas recién agregadas con un título que no cabe en el ancho disponible"),
                         QStringLiteral("Ver todas")));
    row->addWidget(titles, 0, Qt::AlignTop);

    auto* empty = new EmptyState(Icon::star, QStringLiteral("Marca canales con la estrella\npara tenerlos aquí"));
    empty->setFixedSize(320, 200);
    row->addWidget(empty, 0, Qt::AlignTop);
    row->addStretch();
}

void browserSection(QVBoxLayout* page, ImageCache* cache)
{
    page->addWidget(new SectionTitle(QStringLiteral("Categorías y cuadrícula")));
    auto* row = strip(page);
    // No gap, so the list and the grid touch; both get the same height of 560 to line up.
    row->setSpacing(0);
    auto* list = new CategoryList;
    // Each entry has an id, a name and a count. 0 and -1 are different cases: an empty category
    // and one with no number to show.
    list->setEntries({
        {QStringLiteral("__all"), QStringLiteral("Todas las películas"), 1500},
        {QStringLiteral("__resume"), QStringLiteral("Seguir viendo"), 3},
        {QStringLiteral("__fav"), QStringLiteral("Mis películas"), 0},
        {QStringLiteral("__recent"), QStringLiteral("Recién agregadas"), 40},
        {QStringLiteral("1001"), QStringLiteral("Acción"), 212},
        {QStringLiteral("1002"), QStringLiteral("Documentales de naturaleza, viajes y aventuras extremas"), 87},
        {QStringLiteral("1003"), QStringLiteral("Sin número"), -1},
        {QStringLiteral("1004"), QStringLiteral("Comedia"), 301},
        {QStringLiteral("1005"), QStringLiteral("Terror"), 64},
        {QStringLiteral("1006"), QStringLiteral("Infantil"), 120},
    });
    list->setSelected(QStringLiteral("1001"));
    // The chosen id is handed back to setSelected, which looks entries up by id and not by
    // position, as in the initial selection above.
    QObject::connect(list, &CategoryList::chosen, list, [list](const QString& id) { list->setSelected(id); });
    list->setFixedHeight(560);
    row->addWidget(list);

    auto* grid = new PosterGrid(cache);
    grid->setFixedHeight(560);
    grid->setMinimumWidth(860);
    // Items are computed from their index, so 120000 of them need no stored list. Poster ids
    // repeat every 400 items, from 100200 to 100599. Index 3 gives 3 × 37 = 111, 111 % 95 = 16 and
    // so a rating of 1.6; the highest possible is 9.4. The product stays far below the limit of
    // int.
    grid->setItems(120000, [](int i) {
        return PosterData{QStringLiteral("Título %1 de la colección").arg(i + 1), poster(100200 + i % 400),
                          QString::number((i * 37 % 95) / 10.0), i % 5 == 2 ? std::optional<qreal>(0.5) : std::nullopt,
                          i % 6 == 0};
    });
    row->addWidget(grid, 1);
    // Delayed like the hover in posterSection: the list can take keyboard focus only once its
    // window is shown. The tab reason makes it look like focus reached from the keyboard.
    QTimer::singleShot(0, list, [list] {
        list->setFocus(Qt::TabFocusReason);
        list->tracker().setCurrent(7);
    });
}

void arrowSection(QVBoxLayout* page)
{
    page->addWidget(new SectionTitle(QStringLiteral("Flechas, fichas y colores")));
    auto* row = strip(page);
    row->addWidget(column(new ArrowSpecimen(Icon::chevronLeft, 38, 0), QStringLiteral("Flecha (38)")));
    row->addWidget(column(new ArrowSpecimen(Icon::chevronRight, 38, 1), QStringLiteral("Resaltada")));
    row->addWidget(column(new ArrowSpecimen(Icon::chevronRight, 34, 0), QStringLiteral("Fichas (34)")));

    // The 14 passed here matches the length of names, which is indexed without a check. Adding or
    // removing a name means changing both.
    auto* chips = new HRow(HRow::leagueChips(), 14, [](int i) -> QWidget* {
        static const char* const names[] = {"Todas",
                                            "Liga MX",
                                            "Premier League",
                                            "LaLiga",
                                            "Serie A",
                                            "Bundesliga",
                                            "Ligue 1",
                                            "Copa Libertadores",
                                            "Champions League",
                                            "MLS",
                                            "Liga Argentina",
                                            "Brasileirão",
                                            "NBA",
                                            "NFL"};
        auto* chip = new Hoverable;
        const QString name = QString::fromUtf8(names[i]);
        // Measured with the same font the painter sets below, plus 18 pixels on each side. If one
        // font changes without the other, names may be cut or sit in too much space.
        const int w = QFontMetrics(brandFont(Brand::TextPx::body, QFont::DemiBold)).horizontalAdvance(name) + 36;
        chip->setFixedSize(w, 38);
        QObject::connect(chip, &Hoverable::tapped, chip, [] {});
        // name and i are captured by value because the painter is called after this function has
        // returned. Chip 0 plays the selected one and ignores h; the others use h to blend their
        // border and fill towards the highlighted colours.
        chip->setContent([name, i](QPainter& p, const QRectF& box, qreal h) {
            const bool selected = i == 0;
            p.setPen(QPen(selected ? Brand::color(Brand::accent)
                                   : mixColor(Brand::color(Brand::line), Brand::color(Brand::accent), h),
                          1));
            p.setBrush(selected ? Brand::color(Brand::accent, 0.22)
                                : mixColor(QColor(0, 0, 0, 0), Brand::color(Brand::surface), h));
            // A one-pixel pen is centred on its path, so moving in by half a pixel keeps the whole
            // line inside the box. The radius is half the height of 38, which gives round ends.
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 19, 19);
            p.setFont(brandFont(Brand::TextPx::body, QFont::DemiBold));
            p.setPen(Brand::color(Brand::text));
            p.drawText(box, Qt::AlignCenter, name);
        });
        return chip;
    });
    chips->setFixedWidth(640);
    row->addWidget(column(chips, QStringLiteral("Fila con rueda del ratón")), 0, Qt::AlignTop);
    // Different spellings for hexColor: six digits, eight digits, three digits, a colour name and
    // surrounding spaces. The swatch prints the input beside the value it became.
    for (const char* text : {"#2f7bff", "80FF0000", "#FFF", "blue", " #E53935 "})
        row->addWidget(new Swatch(QString::fromUtf8(text)), 0, Qt::AlignTop);
    row->addStretch();
}

} // namespace

int main(int argc, char** argv)
{
    QString screenshot;
    // Runs before QApplication is created, since that may remove arguments it recognises from
    // argv. `++i` skips the file name. Without a name after it, the option is ignored and the
    // window opens normally; if it is given twice, the last one counts.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--screenshot" && i + 1 < argc)
            screenshot = QString::fromLocal8Bit(argv[++i]);

    QApplication app(argc, argv);
    applyBrandTheme(app);

    fakeline::Server server;
    if (!server.start(0)) {
        std::fputs("gallery: no se pudo iniciar el servidor de imágenes\n", stderr);
        return 1;
    }
    // The address is read only after start has succeeded.
    base = QString::fromStdString(server.baseUrl());
    Http http;
    // Deleted with its contents at the end, so each run begins with an empty disk cache and its
    // counts don't depend on the last run.
    QTemporaryDir disk;
    ImageCache cache(http, disk.path());

    // Declared after the cache so that it is destroyed first: the window owns the page, whose
    // widgets hold a pointer to the cache. The cache in turn goes before the directory, Http and
    // the server it was built on. Keep this order.
    QScrollArea window;
    window.setWindowTitle(QStringLiteral("Miral TV · componentes"));
    window.setFrameShape(QFrame::NoFrame);
    window.setWidgetResizable(true);
    auto* page = new QWidget;
    // A plain child widget doesn't paint its palette's background unless this is set, so the brand
    // colour below depends on it.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Brand::color(Brand::background));
    page->setPalette(palette);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(28, 8, 28, 28);
    layout->setSpacing(6);
    posterSection(layout, &cache);
    logoSection(layout, &cache);
    imageSection(layout, &cache);
    smallPiecesSection(layout);
    browserSection(layout, &cache);
    arrowSection(layout);
    layout->addStretch();
    window.setWidget(page);
    window.resize(1880, 1000);

    if (screenshot.isEmpty()) {
        window.show();
        const int code = app.exec();
        // Done on both ways out while the server and the application still exist, ahead of the
        // destructors.
        http.clearConnectionCache();
        return code;
    }

    // Tall enough for the whole page, because sections scrolled out of view wouldn't be painted
    // and specimens request their images when painted.
    window.resize(1880, page->sizeHint().height());
    window.show();
    // Wait until every image has come in (or failed) and stayed so for a moment.
    QElapsedTimer waited, quiet;
    waited.start();
    quiet.start();
    // quiet restarts while the cache is busy, so the loop ends after 400 ms without work: if the
    // last image arrives at 1300 ms, it stops near 1700. The pause matters because a paint can
    // request further images. After 20 seconds the picture is taken with whatever has arrived.
    while (waited.elapsed() < 20'000 && quiet.elapsed() < 400) {
        app.processEvents(QEventLoop::AllEvents, 20);
        if (!cache.idle())
            quiet.restart();
    }
    // Grabs the page and not the window, so the scroll area can't crop it. The size counts device
    // pixels: on a screen with a scale factor of 2, it is double the layout size.
    const QImage shot = page->grab().toImage();
    // With no format given, Qt picks it from the file's extension, so the name should end in .png.
    // A failed save is reported below and gives exit code 1.
    const bool saved = shot.save(screenshot);
    const ImageCache::Stats stats = cache.stats();
    std::printf("%s %dx%d; imágenes: %d descargas, %d del disco, %d decodificadas, %d fallas\n",
                saved ? "guardado" : "no se pudo guardar", shot.width(), shot.height(), stats.downloads, stats.diskHits,
                stats.decodes, stats.failures);
    http.clearConnectionCache();
    return saved ? 0 : 1;
}
