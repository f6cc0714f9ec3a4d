#pragma once
// The multi-screen's chooser of a live channel: the catalogue's live
// categories on the left, their channels on the right, and a search over
// every channel's name (lower case, accents as typed) that replaces the
// category while it has text. Picking a row ends it with that channel.
#include "ui/channel_list_filter.h"
#include "ui/dialog.h"

class Catalog;
class CategoryList;
class ChannelList;
class EmptyState;
class ImageCache;
class NowNext;
class QStackedWidget;
class TextField;

namespace multi_screen {

class ChannelPicker final : public Dialog {
    Q_OBJECT
public:
    static constexpr int boxWidth = 820, boxHeight = 580;

    // With `nowNext`, each row shows the programme on now.
    ChannelPicker(QWidget* anchor, const Catalog& catalog, ImageCache* images, NowNext* nowNext = nullptr);
    ~ChannelPicker() override;

    [[nodiscard]] TextField* searchField() const { return _search; }
    [[nodiscard]] CategoryList* categories() const { return _categories; }
    [[nodiscard]] ChannelList* list() const { return _list; }
    [[nodiscard]] const ChannelListFilter& rows() const { return _rows; }
    // The chosen category's id ("" when the catalogue has none).
    [[nodiscard]] const QString& category() const { return _category; }
    [[nodiscard]] bool emptyShown() const;

signals:
    // Emitted once, just before the dialog closes.
    void picked(const LiveChannel& channel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _reload();
    void _choose(const QString& categoryId);
    void _setQuery(const QString& text);
    void _show();

    const Catalog& _catalog;
    QString _category;
    ChannelListFilter _rows;
    TextField* _search;
    CategoryList* _categories;
    QStackedWidget* _right;
    ChannelList* _list;
    EmptyState* _empty;
};

} // namespace multi_screen
