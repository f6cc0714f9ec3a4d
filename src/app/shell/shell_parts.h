#pragma once
// The pieces of the shell: the sidebar with its entries and profile box, and
// the catalogue's loading and error views.
#include "ui/hoverable.h"

#include <QList>
#include <QWidget>

#include <functional>

class CircularSpinner;
class FilledButton;
class ImageCache;
class ProfileAvatar;
class ProfileStore;
class QLabel;
class QVariantAnimation;
struct Services;

namespace shell {

struct SectionEntry;

// A sidebar entry: icon and label in a rounded row. The current entry has the
// accent gradient and white text; the others turn to the surface colour while
// highlighted. Both looks animate over 140 ms.
class NavItem final : public Hoverable {
    Q_OBJECT
public:
    static constexpr int animMs = 140;
    static constexpr int rowHeight = 48;

    NavItem(char16_t icon, const QString& label, QWidget* parent = nullptr);

    void setCurrent(bool current);
    [[nodiscard]] bool isCurrent() const { return _current; }
    [[nodiscard]] const QString& label() const { return _label; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintContent(QPainter& painter, qreal highlight) override;
    void changeEvent(QEvent*) override;

private:
    char16_t _icon;
    QString _label;
    bool _current = false;
    qreal _currentProgress = 0;
    QVariantAnimation* _anim;
};

// The current profile: its picture, name and, under it, the kids badge or
// "Cambiar perfil". Activating it opens the profiles page.
class ProfileBox final : public Hoverable {
    Q_OBJECT
public:
    ProfileBox(ImageCache* images, QWidget* parent = nullptr);
    void set(const ProfileStore& store);
    [[nodiscard]] QString name() const { return _fullName; }
    [[nodiscard]] bool kid() const { return _kid; }

protected:
    void paintContent(QPainter& painter, qreal highlight) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _elide();

    ProfileAvatar* _avatar;
    QLabel* _name;
    QWidget* _badge;
    QLabel* _hint;
    QString _fullName;
    bool _kid = false;
};

class Sidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 232;

    explicit Sidebar(Services& services, QWidget* parent = nullptr);

    // Redraws from the current section, the profile store and the catalogue.
    void refresh(int current);
    [[nodiscard]] NavItem* item(int index) const { return _items.value(index); }
    [[nodiscard]] NavItem* multiScreenItem() const { return _multi; }
    [[nodiscard]] ProfileBox* profileBox() const { return _profile; }
    [[nodiscard]] QWidget* refreshNotice() const { return _refreshNotice; }
    // The entries the keyboard moves through, in order, shown ones only.
    [[nodiscard]] QList<QWidget*> focusOrder() const;

signals:
    void sectionChosen(int index);
    void profileChosen();
    void multiScreenChosen();
    // Right from an entry: the keyboard goes into the section beside.
    void contentWanted();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    Services& _services;
    QList<NavItem*> _items;
    NavItem* _multi;
    QWidget* _refreshNotice;
    ProfileBox* _profile;
};

// The catalogue on its way: a spinner, the current step and a note.
class CatalogLoading final : public QWidget {
    Q_OBJECT
public:
    explicit CatalogLoading(QWidget* parent = nullptr);
    void setStep(const QString& step); // "" for the general text
    [[nodiscard]] QString step() const;

private:
    QLabel* _step;
};

// The first load failed: what happened and "Reintentar".
class CatalogError final : public QWidget {
    Q_OBJECT
public:
    explicit CatalogError(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    [[nodiscard]] QString message() const;
    [[nodiscard]] FilledButton* retryButton() const { return _retry; }

signals:
    void retry();

private:
    QLabel* _message;
    FilledButton* _retry;
};

} // namespace shell
