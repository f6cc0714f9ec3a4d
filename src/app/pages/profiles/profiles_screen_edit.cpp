// The profile editor: name, colour, picture and the kids flag, with a live
// preview of the result.
#include "pages/profiles/profiles_screen_parts.h"

#include "ui/brand_theme.h"
#include "ui/buttons.h"
#include "ui/common.h"
#include "ui/confirm_dialog.h"
#include "ui/dialog.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/net_image.h"
#include "ui/profile_avatar.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace profiles_screen {
namespace {

// Used three times, which must agree: the field's maximum, the cut of an existing name and the
// counter's "/20".
constexpr int nameLimit = 20;
constexpr int swatchSize = 34;
constexpr int choiceSize = 60;

QLabel* sectionLabel(const QString& s)
{
    return brandLabel(s, brandFont(Brand::TextPx::small, QFont::Bold), Brand::muted);
}

// A round colour choice; the selected one wears a white ring.
class Swatch final : public Hoverable {
public:
    // The widget is 14 pixels larger than the resting circle; the growth under the pointer and the
    // ring are drawn into that margin.
    explicit Swatch(QString color) : _color(std::move(color))
    {
        setObjectName(QStringLiteral("colorSwatch"));
        setFixedSize(swatchSize + 14, swatchSize + 14);
        setHighlightDuration(100);
        setAccessibleName(_color);
        setToolTip(_color);
    }
    [[nodiscard]] const QString& color() const { return _color; }
    void setSelected(bool on)
    {
        _selected = on;
        update();
    }
    [[nodiscard]] bool selected() const { return _selected; }

protected:
    void paintContent(QPainter& p, qreal h) override
    {
        p.setRenderHint(QPainter::Antialiasing);
        // h is the strength of the highlight: the circle is 34 pixels wide at 0 and 39.1 at 1, and
        // stays centred because its corner is worked out from d.
        const qreal d = swatchSize * (1 + 0.15 * h);
        const QRectF circle(QPointF(width() / 2.0 - d / 2, height() / 2.0 - d / 2), QSizeF(d, d));
        p.setPen(Qt::NoPen);
        p.setBrush(hexColor(_color));
        p.drawEllipse(circle);
        if (_selected) {
            p.setPen(QPen(Brand::color(Brand::text), 2.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle.adjusted(-4, -4, 4, 4));
            // The tick marks the choice inside the circle as well, in addition to the ring around
            // it.
            Icon::paint(p, circle, Icon::check, Brand::color(Brand::text), d * 0.55);
        }
    }

private:
    QString _color;
    bool _selected = false;
};

// A picture choice: "Aa" on the profile's colour, or an avatar's image.
class AvatarChoice final : public Hoverable {
public:
    // Without a URL the choice draws "Aa" and needs no image. The callback given to the slot
    // repaints the choice.
    AvatarChoice(ImageCache* images, QString id, std::optional<QString> url)
        : _id(std::move(id)), _url(std::move(url)), _slot(images, [this] { update(); })
    {
        setObjectName(QStringLiteral("avatarChoice"));
        setFixedSize(choiceSize + 12, choiceSize + 12);
        setHighlightDuration(100);
    }
    [[nodiscard]] const QString& id() const { return _id; }
    // The colour goes to each choice, though only one without a URL draws with it, so _sync() need
    // not tell them apart.
    void setState(bool selected, const QString& color)
    {
        _selected = selected;
        _color = color;
        update();
    }
    [[nodiscard]] bool selected() const { return _selected; }

protected:
    void paintContent(QPainter& p, qreal h) override
    {
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        const qreal d = choiceSize * (1 + 0.1 * h);
        const QRectF box(QPointF(width() / 2.0 - d / 2, height() / 2.0 - d / 2), QSizeF(d, d));
        const qreal radius = ProfileAvatar::radiusFor(d);
        if (_url) {
            // The image is asked for at the resting size of 60, not at d, which changes with each
            // step of the highlight up to 66. The request thus stays the same during the
            // animation, and paintImage() fits the picture to the box.
            _slot.show(imageSpecFor(*_url, 128, QSizeF(choiceSize, choiceSize), devicePixelRatioF(),
                                    ImageSpec::Fit::Cover, ProfileAvatar::radiusFor(choiceSize)));
            // Until there is an image a plain rounded box holds its place, so the choice can be
            // seen and tapped already.
            if (_slot.image().isNull()) {
                p.setPen(Qt::NoPen);
                p.setBrush(Brand::color(Brand::surface));
                p.drawRoundedRect(box, radius, radius);
            } else {
                paintImage(p, box, _slot.image(), ImageSpec::Fit::Cover, radius);
            }
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(hexColor(_color));
            p.drawRoundedRect(box, radius, radius);
            p.setPen(Brand::color(Brand::text));
            p.setFont(brandFont(d * 0.36, QFont::Black));
            p.drawText(box, Qt::AlignCenter, QStringLiteral("Aa"));
        }
        if (_selected || h > 0) {
            // A selected choice has a full accent ring. Under the pointer alone it is white and
            // faint: at h 0.5 the opacity is 0.175, an alpha of 44 out of 255.
            const qreal a = _selected ? 1.0 : 0.35 * h;
            p.setBrush(Qt::NoBrush);
            p.setPen(
                QPen(_selected ? Brand::color(Brand::accent, a) : Brand::withAlpha(Brand::white, int(255 * a)), 3));
            p.drawRoundedRect(box.adjusted(-3, -3, 3, 3), radius + 3, radius + 3);
        }
    }

private:
    QString _id;
    std::optional<QString> _url;
    ImageSlot _slot;
    bool _selected = false;
    QString _color;
};

// The kids flag: a check box with its explanation underneath.
class KidCheck final : public QAbstractButton {
public:
    // The label is set as the button's text, which paintEvent() draws and the accessible name
    // repeats. The whole area toggles the flag, not just the box.
    KidCheck()
    {
        setObjectName(QStringLiteral("kidCheck"));
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setText(QStringLiteral("Perfil infantil (solo contenido para niños)"));
        setAccessibleName(text());
    }
    [[nodiscard]] static QString detail()
    {
        return QStringLiteral("Muestra solo las categorías para niños y pide PIN para salir.");
    }
    // Tall enough for both lines of text: the label takes 2 to 26 and the explanation 26 to 46.
    [[nodiscard]] QSize sizeHint() const override { return {440, 48}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QRectF box(1, 3, 22, 22);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Brand::color(Brand::accent));
            p.drawRoundedRect(box, 6, 6);
            Icon::paint(p, box, Icon::check, Brand::color(Brand::text), 18);
        } else {
            // Unchecked, the border is lighter or darker depending on the pointer, which is why
            // the enter and leave handlers ask for a repaint.
            p.setPen(QPen(Brand::color(underMouse() ? Brand::muted : Brand::line), 2));
            p.setBrush(Brand::color(Brand::surface));
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
        }
        if (hasFocus()) {
            p.setPen(QPen(Brand::color(Brand::accent, 0.8), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-3, -3, 3, 3), 8, 8);
        }
        p.setPen(Brand::color(Brand::text));
        p.setFont(brandFont(Brand::TextPx::field, QFont::DemiBold));
        p.drawText(QRectF(36, 2, width() - 36, 24), Qt::AlignLeft | Qt::AlignVCenter, text());
        p.setPen(Brand::color(Brand::muted));
        p.setFont(brandFont(Brand::TextPx::small));
        p.drawText(QRectF(36, 26, width() - 36, 20), Qt::AlignLeft | Qt::AlignVCenter, detail());
    }
    // paintEvent() reads underMouse(), so the box has to be drawn again when the pointer comes,
    // and likewise when it leaves.
    void enterEvent(QEnterEvent* e) override
    {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }
};

// Edits a draft and never writes to the store. The draft is _color, _avatar, _kidValue and the
// text of _name; a control changes its part and calls _sync(), which brings the preview and the
// marks in line. The outcome leaves through onResult, and only for saving or deleting.
class EditDialog final : public Dialog {
public:
    EditDialog(QWidget* anchor, EditInputs inputs, const ProfileStore& store)
        : Dialog(anchor), _inputs(std::move(inputs)), _store(store)
    {
        setObjectName(QStringLiteral("editProfileDialog"));
        setBoxWidth(600);
        const std::optional<Profile>& profile = _inputs.profile;
        // An existing profile starts with its own values, a new one with the suggested colour, no
        // picture and the kids flag off.
        _color = profile ? profile->color : _inputs.defaultColor;
        _avatar = profile ? profile->avatar : QString();
        _kidValue = profile && profile->kid;

        auto* title = brandLabel(profile ? QStringLiteral("Editar perfil") : QStringLiteral("Nuevo perfil"),
                                 brandFont(Brand::TextPx::pageTitle, QFont::ExtraBold), Brand::text);
        title->setObjectName(QStringLiteral("dialogTitle"));
        body()->addWidget(title);

        auto* top = new QHBoxLayout;
        top->setSpacing(20);
        _name = new TextField(QStringLiteral("Nombre del perfil"));
        _name->setObjectName(QStringLiteral("nameField"));
        _name->lineEdit()->setMaxLength(nameLimit);
        // A longer name from elsewhere is cut to 20 characters here, so saving it writes the short
        // form even if the user did not touch it.
        _name->setText(profile ? profile->name.left(nameLimit) : QString());
        _preview = new ProfileAvatar(_inputs.images, 92);
        _preview->setObjectName(QStringLiteral("preview"));
        top->addWidget(_preview, 0, Qt::AlignTop);
        auto* nameColumn = new QVBoxLayout;
        nameColumn->setSpacing(4);
        nameColumn->addSpacing(10);
        nameColumn->addWidget(_name);
        _counter = brandLabel(QString(), brandFont(Brand::TextPx::caption), Brand::muted);
        _counter->setObjectName(QStringLiteral("nameCounter"));
        _counter->setAlignment(Qt::AlignRight);
        nameColumn->addWidget(_counter);
        nameColumn->addStretch(1);
        top->addLayout(nameColumn, 1);
        body()->addLayout(top);

        body()->addWidget(sectionLabel(QStringLiteral("Color")));
        auto* swatches = new QWidget;
        auto* swatchFlow = new FlowLayout(swatches, 4, 4);
        swatchFlow->setContentsMargins(0, 0, 0, 0);
        for (const QString& c : _inputs.colors) {
            auto* swatch = new Swatch(c);
            // The swatch pointer is captured, not the loop's c, which is a reference that ends
            // with the loop's step.
            connect(swatch, &Hoverable::tapped, this, [this, swatch] {
                _color = swatch->color();
                _sync();
            });
            swatchFlow->addWidget(swatch);
            _swatches << swatch;
        }
        body()->addWidget(swatches);

        body()->addWidget(sectionLabel(QStringLiteral("Imagen")));
        _choices = new QWidget;
        _choiceFlow = new FlowLayout(_choices, 6, 6);
        _choiceFlow->setContentsMargins(0, 0, 0, 0);
        body()->addWidget(_choices);

        _kid = new KidCheck;
        // Set before toggled is connected further down, so it does not run _sync() while the
        // dialog is half built. The name's text above is set early for the same reason.
        _kid->setChecked(_kidValue);
        body()->addWidget(_kid);

        auto* actions = new QHBoxLayout;
        actions->setSpacing(12);
        if (_inputs.canDelete) {
            auto* remove = new TextButton(QStringLiteral("Eliminar"));
            remove->setObjectName(QStringLiteral("deleteButton"));
            remove->setForeground(Brand::color(Brand::error));
            connect(remove, &QAbstractButton::clicked, this, [this, remove] { _confirmRemove(remove); });
            fitLabel(remove);
            actions->addWidget(remove);
        }
        actions->addStretch(1);
        auto* cancel = new OutlinedButton(QStringLiteral("Cancelar"));
        cancel->setObjectName(QStringLiteral("cancelButton"));
        auto* save = new FilledButton(QStringLiteral("Guardar"));
        save->setObjectName(QStringLiteral("saveButton"));
        fitLabel(cancel);
        fitLabel(save);
        actions->addWidget(cancel);
        actions->addWidget(save);
        body()->addSpacing(4);
        body()->addLayout(actions);

        // Cancelling does not go through _finish(), so onResult is not called and editProfile()
        // returns an empty result.
        connect(cancel, &QAbstractButton::clicked, this, &Dialog::reject);
        connect(save, &QAbstractButton::clicked, this, [this] { _save(); });
        connect(_name, &TextField::submitted, this, [this] { _save(); });
        connect(_name, &TextField::textChanged, this, [this] { _sync(); });
        connect(_kid, &QAbstractButton::toggled, this, [this](bool on) {
            _kidValue = on;
            _sync();
        });
        // The avatar catalogue may arrive while the dialog is open; the choices are then filled in
        // without losing what was typed or picked.
        connect(&_store, &ProfileStore::profilesListed, this, [this] { _fillChoices(); });
        // Has to come after the counter, preview and flow layout are made: it ends in _sync(),
        // which uses them without null tests.
        _fillChoices();
        _sync();
    }

    // Called at most once per outcome, before the dialog is accepted. It has to be set before
    // open(), or a quick save would be lost.
    std::function<void(const EditResult&)> onResult;

    void open()
    {
        Dialog::open();
        // The keyboard goes to the name once the box is open, so the user can type at once.
        _name->lineEdit()->setFocus(Qt::OtherFocusReason);
    }

private:
    void _save()
    {
        const QString name = _name->text().trimmed();
        // A name of nothing but spaces is not saved and the dialog stays open; "  Ana " is saved
        // as "Ana".
        if (name.isEmpty())
            return;
        _finish(EditResult{name, _color, _kidValue, _avatar, false});
    }

    // A profile goes with its favourites and what it was watching: asked first.
    void _confirmRemove(QWidget* remove)
    {
        const QString name = _inputs.profile ? _inputs.profile->name : QString();
        auto* confirm = new ConfirmDialog(this, QStringLiteral("¿Eliminar el perfil «%1»?").arg(name),
                                          QStringLiteral("Se borrarán sus favoritos y lo que estaba viendo en todos "
                                                         "los dispositivos. No se puede deshacer."),
                                          QStringLiteral("Eliminar"));
        // Kept: the keyboard is back on "Eliminar", where the question came from.
        connect(confirm, &Dialog::finished, this, [this, remove](int result) {
            // Confirming ends the editor too. The result carries only the remove flag, its other
            // fields being empty, so the caller has to test that flag first.
            if (result == Dialog::Accepted)
                _finish(EditResult{{}, {}, false, {}, true});
            else
                remove->setFocus(Qt::TabFocusReason);
        });
        confirm->open();
    }

    // The result is handed over before accept(), because the end of the dialog resumes
    // editProfile(), which reads the result straight away.
    void _finish(const EditResult& result)
    {
        if (onResult)
            onResult(result);
        accept();
    }

    // One choice per avatar of the catalogue, after "no picture"; a spinner
    // stands in for them until the catalogue has arrived.
    void _fillChoices()
    {
        QList<AvatarInfo> avatars = _store.avatars();
        // profilesListed may come with the same catalogue, and making the choices again would drop
        // their images and the keyboard's place. The second test lets the very first call through,
        // when both lists are still empty.
        if (_choiceList == avatars && !_choiceWidgets.isEmpty())
            return;
        _choiceList = avatars;
        // takeAt() hands over the layout item, which is deleted here, and returns null once the
        // layout is empty, ending the loop. The widget is separate from its item and goes later,
        // from the event loop.
        while (QLayoutItem* item = _choiceFlow->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        // Emptied before _sync() runs below, which would otherwise reach choices that are about to
        // be deleted.
        _choiceWidgets.clear();
        auto add = [this](const QString& id, const std::optional<QString>& url, const QString& tip) {
            auto* choice = new AvatarChoice(_inputs.images, id, url);
            choice->setToolTip(tip);
            choice->setAccessibleName(tip);
            // The id is captured by value, as the lambda outlives this call and the list it came
            // from.
            connect(choice, &Hoverable::tapped, this, [this, id] {
                _avatar = id;
                _sync();
            });
            _choiceFlow->addWidget(choice);
            _choiceWidgets << choice;
        };
        // This choice has an empty id, which is also what a new profile starts with, so it is the
        // one marked at first. It is there even before the catalogue arrives.
        add(QString(), std::nullopt, QStringLiteral("Sin imagen (inicial con color)"));
        if (avatars.isEmpty()) {
            auto* spinner = new CircularSpinner(22, 3);
            spinner->setObjectName(QStringLiteral("avatarSpinner"));
            // The holder has the size of a choice, 72 by 72, so the spinner sits in the row like
            // one. It is not added to _choiceWidgets, so _sync() passes it by, but the loop above
            // removes it with the rest of the layout.
            auto* holder = new QWidget;
            holder->setFixedSize(choiceSize + 12, choiceSize + 12);
            auto* l = new QVBoxLayout(holder);
            l->addWidget(spinner, 0, Qt::AlignCenter);
            _choiceFlow->addWidget(holder);
        }
        for (const AvatarInfo& a : avatars)
            add(a.id, _inputs.avatarUrl ? _inputs.avatarUrl(a.id) : std::nullopt, a.name);
        // New choices carry no mark and no colour until this call, and the picked avatar has to be
        // marked again after a refill.
        _sync();
    }

    // The one place where the draft reaches the widgets. It sets everything anew each time, so it
    // can follow any change and be called twice without harm.
    void _sync()
    {
        // Counts the text as typed, spaces included: "Ana" shows 3/20 and "Ana " shows 4/20,
        // though saving trims it.
        _counter->setText(QStringLiteral("%1/%2").arg(_name->text().size()).arg(nameLimit));
        // Colours are compared as text. A profile whose colour is not on offer has no swatch
        // marked, and keeps its colour until one is tapped.
        for (Swatch* s : std::as_const(_swatches))
            s->setSelected(s->color() == _color);
        for (AvatarChoice* c : std::as_const(_choiceWidgets))
            c->setState(c->id() == _avatar, _color);
        // Without a URL function the preview gets no picture, only the name, the colour and the
        // kids flag.
        const std::optional<QString> url = _inputs.avatarUrl ? _inputs.avatarUrl(_avatar) : std::nullopt;
        _preview->set(AvatarLook{_name->text(), _color, _kidValue}, url);
    }

    EditInputs _inputs;
    // A reference, not a copy: the store has to outlive the dialog, which reads the avatars again
    // at each profilesListed.
    const ProfileStore& _store;
    QString _color;
    QString _avatar;
    bool _kidValue = false;
    TextField* _name = nullptr;
    QLabel* _counter = nullptr;
    ProfileAvatar* _preview = nullptr;
    QList<Swatch*> _swatches;
    QWidget* _choices = nullptr;
    FlowLayout* _choiceFlow = nullptr;
    QList<AvatarChoice*> _choiceWidgets;
    // The catalogue the present choices were made from, compared by _fillChoices() to tell whether
    // there is anything new.
    QList<AvatarInfo> _choiceList;
    KidCheck* _kid = nullptr;
};

} // namespace

// Opens the editor and waits for it to end. The result is empty unless the user saved or confirmed
// a deletion.
QCoro::Task<std::optional<EditResult>> editProfile(QWidget* anchor, EditInputs inputs, const ProfileStore& store)
{
    // Shared between this coroutine and the callback stored in the dialog, so it stays valid for
    // whichever of the two lasts longer.
    auto result = std::make_shared<std::optional<EditResult>>();
    auto* dialog = new EditDialog(anchor, std::move(inputs), store);
    // Set before open(), so that no outcome can come before there is a place for it.
    dialog->onResult = [result](const EditResult& r) { *result = r; };
    dialog->open();
    co_await qCoro(dialog, &Dialog::finished);
    co_return *result;
}

} // namespace profiles_screen
